// The converter object and the services every stage uses: the host's memory
// functions and error printer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "audio_converter.h"
#include "channels/channels.h"
#include "core/plane_set.h"
#include "formats/formats.h"
#include "kernels/kernels.h"
#include "resample/resampler.h"

using audio_converter_progress_printer = int (*)(int, int, const char *, ...);

// Fields in the order the design lists them; audioConverterNew zeroes the
// whole object before filling any.
struct audio_converter {
    audio_converter_settings settings;  // the host's record, defaults applied, order maps completed

    audioconverter::plane_set in_planes;  // decoded input; channel stage works in place
    audioconverter::plane_set rs_planes;  // resampled frames

    // Separate-input mode: one buffer per channel position.
    int32_t *channel_buffers[audioconverter::max_channels];
    uint32_t channel_capacity[audioconverter::max_channels];
    uint32_t channel_fill[audioconverter::max_channels];
    uint8_t channel_active[audioconverter::max_channels];

    uint8_t *carry_buf;  // input bytes that did not complete a frame
    uint32_t carry_capacity;
    uint32_t carry_len;

    audioconverter::resampler_state resampler_state;

    uint8_t mix_needed;
    uint8_t reorder_needed;
    double mix_matrix[64];  // plane order: entry 8 * input plane + output plane

    int32_t aes3_remaining;  // payload bytes left in the current AES3 input packet

    audio_converter_printer err_printf;
    audio_converter_progress_printer prg_printf;
    audio_converter_printer wrn_printf;
    audio_converter_printer inf_printf;
    audio_converter_malloc_fn malloc_fn;
    audio_converter_free_fn free_fn;

    bufstream *out_streams[audioconverter::max_channels];

    // Chosen once at creation from in_format / out_format.
    const audioconverter::format_codec *in_codec;
    const audioconverter::format_codec *out_codec;
    uint32_t max_portion_bytes;  // larger calls are fed in portions of this size
    // Input planes in use: the more of the input and output channel counts
    // (the decoder writes the first, the channel stage the second). The
    // others never get a block.
    uint32_t in_plane_count;

    // The kernel family, chosen once at creation; the stages take their
    // kernels from it at set-up.
    const audioconverter::kernel_family *kernels;
    audioconverter::mix_kernel_fn mix_kernel;  // chosen at creation when mix_needed, else null
};

namespace audioconverter {

// A plane set never holds 2^30 frames or more, so a plane's byte size fits
// 32 bits.
inline constexpr uint32_t max_plane_frames = (1u << 30) - 1;

// Obtains a block through the host's allocation function; null when it fails
// or when the size is beyond what the host function can be asked for.
void *converter_alloc(audio_converter *converter, uint64_t bytes);

// Gives a block back through the host's release function; null is ignored.
void converter_release(audio_converter *converter, void *block);

// Sends one complete message (no arguments) to the host's error printer.
void converter_error(audio_converter *converter, const char *message);

}  // namespace audioconverter
