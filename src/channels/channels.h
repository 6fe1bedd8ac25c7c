// Channel mapping: order maps, reordering and the mixing matrix.
//
// setup_channels decides once, at creation, what every batch of decoded
// frames needs: nothing, a reordering of planes (equal masks) or a mix
// through a matrix (different masks). channel_stage then applies that
// decision in place to each new batch.
#pragma once

#include <cstdint>

#include "audio_converter.h"
#include "formats/formats.h"
#include "kernels/kernels.h"

struct audio_converter;

namespace audioconverter {

// Completes the converter's order maps and sets mix_needed / reorder_needed,
// mix_matrix and mix_kernel (of the converter's kernel family). Always
// returns 0.
int setup_channels(audio_converter *converter);

// Transforms frames fill .. fill + n - 1 of in_planes in place, then adds n
// to the fill (also on failure). Returns 0, or 1 when reordering finds an
// output plane without a source.
int channel_stage(audio_converter *converter, uint32_t n);

// The default order map of a mask: the present positions numbered 1, 2, ...
// from bit 0 upward, absent positions 0.
void default_order_map(uint32_t mask, int8_t map[8]);

// Moves the channel of every present position b from plane in_map[b] - 1 to
// plane out_map[b] - 1, for n frames. Returns 1, changing nothing, when an
// output plane has no source.
int reorder_channels(int32_t *const planes[8], uint32_t n, const int8_t in_map[8],
                     const int8_t out_map[8], uint8_t channels);

// Fills the 64 weights (entry 8 * input position + output position) from the
// two masks and the input channel count. Always returns 0.
int build_mix_matrix(double matrix[64], const audio_converter_settings *settings);

// Rearranges the weights from channel positions into plane order.
void permute_mix_matrix(double matrix[64], const int8_t in_order[8], const int8_t out_order[8]);

// The plain kernel: mixes n frames in place, one at a time (counts beyond 8
// are read as 8). The definition every other mixing kernel is held to.
void mix_reference(const double matrix[64], int32_t *const planes[8], uint32_t n, unsigned ci, unsigned co);

// Frame f, the plain way: every output of the frame is summed before any is
// stored.
inline void mix_one_frame(const double matrix[64], int32_t *const planes[8], uint32_t f, unsigned ci,
                          unsigned co) {
    double mixed[8];
    for (unsigned j = 0; j < co; ++j) {
        double a = 0.0;
        for (unsigned i = 0; i < ci; ++i) a = a + static_cast<double>(planes[i][f]) * matrix[8 * i + j];
        mixed[j] = a;
    }
    for (unsigned j = 0; j < co; ++j) planes[j][f] = saturated_sample(mixed[j]);
}

// Mixes n frames in place: planes 0 .. in_channels - 1 in, planes
// 0 .. out_channels - 1 out, through the kernel of the family that
// choose_kernel_family picks (kernels/kernels.h).
// Values beyond the 32-bit range saturate; a value that is not a number
// gives 0. Always returns 0.
int apply_mix_matrix(const double matrix[64], int32_t *const planes[8], uint32_t n,
                     uint8_t in_channels, uint8_t out_channels);

// The plain one-frame-at-a-time version of apply_mix_matrix, kept as the
// definition the fast kernel must equal bit for bit (and used instead of it
// when built with AUDIOCONVERTER_REFERENCE_KERNELS).
int apply_mix_matrix_reference(const double matrix[64], int32_t *const planes[8], uint32_t n,
                               uint8_t in_channels, uint8_t out_channels);

}  // namespace audioconverter
