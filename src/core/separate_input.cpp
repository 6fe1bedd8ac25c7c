// Input one channel at a time.
//
// Each channel position has its own buffer of decoded frames. A call of
// audioConverterPutBytesOneChannel appends to one buffer; once every channel
// still expected holds at least the capacity of in_planes, the usual
// pipeline (channel stage, resampler, output stage) runs over the frames
// that call brought, and those frames are dropped from every buffer. A
// finished channel supplies what it still holds and then silence; the drain
// at the start of audioConverterDone runs what the buffers still hold.
//
// For a run the input planes refer to the channel buffers themselves when
// nothing else is waiting in in_planes (equal rates, every frame written),
// so the channel stage works on the channel frames in place. Otherwise (the
// resampler keeps frames at the front of in_planes, or frames that could not
// be written wait there) the run's frames are copied behind those frames, so
// the pipeline sees exactly the frame sequence interleaved input would give.
// A channel holding fewer frames than the run (only a finished one can) is
// always copied and padded with silence, so nothing is read past its frames.
//
// Large amounts are taken in bounded pieces, so that what a call needs stays
// a small multiple of its own size: a run goes through the pipeline in
// portions of at most 2^22 frames, reserving the input planes in use for one
// portion only, while the capacity that decides when runs happen grows by
// the whole call as the rule has it; and a call of more than 2^26 frames is
// taken as consecutive calls of at most 2^26 frames each, so a channel
// buffer never needs more than a plane can hold.
#include <cstring>

#include "channels/channels.h"
#include "core/converter.h"
#include "core/pipeline.h"

namespace audioconverter {
namespace {

constexpr uint32_t run_portion_frames = uint32_t{1} << 22;
constexpr uint32_t call_portion_frames = uint32_t{1} << 26;

// The input plane a channel position feeds, or -1 when it feeds none.
int plane_of_position(const audio_converter *c, unsigned position) {
    const int entry = c->settings.in_order[position];
    return entry >= 1 && entry <= int(max_channels) ? entry - 1 : -1;
}

bool waits_for_more(const audio_converter *c) {
    for (unsigned i = 0; i < max_channels; ++i)
        if (c->channel_active[i] && c->channel_fill[i] < c->in_planes.capacity) return true;
    return false;
}

// Makes channel j's buffer hold `frames` more than its fill, exactly.
int grow_channel_buffer(audio_converter *c, unsigned j, uint32_t frames) {
    const uint64_t needed = uint64_t{c->channel_fill[j]} + frames;
    if (needed <= c->channel_capacity[j]) return 0;
    if (needed > max_plane_frames) return 1;
    auto *buffer = static_cast<int32_t *>(converter_alloc(c, needed * sizeof(int32_t)));
    if (buffer == nullptr) return 1;
    if (c->channel_fill[j] > 0)
        std::memcpy(buffer, c->channel_buffers[j], size_t{c->channel_fill[j]} * sizeof(int32_t));
    converter_release(c, c->channel_buffers[j]);
    c->channel_buffers[j] = buffer;
    c->channel_capacity[j] = uint32_t(needed);
    return 0;
}

void silence_after_fill(audio_converter *c, unsigned j) {
    if (c->channel_buffers[j] == nullptr) return;
    std::memset(c->channel_buffers[j] + c->channel_fill[j], 0,
                size_t{c->channel_capacity[j] - c->channel_fill[j]} * sizeof(int32_t));
}

// Points the planes that channels feed at frames offset .. offset + n - 1 of
// the channel buffers: the buffers themselves where that is safe, else
// copies behind the fill. `owned` receives the set's own blocks, to be put
// back after the portion.
void place_run_frames(audio_converter *c, uint32_t offset, uint32_t n, int32_t *owned[max_channels]) {
    plane_set &in = c->in_planes;
    const bool in_place = c->resampler_state.in_rate == c->resampler_state.out_rate && in.fill == 0;
    for (unsigned k = 0; k < max_channels; ++k) owned[k] = in.planes[k];
    if (n == 0) return;  // a run of 0 frames places nothing (the planes may have no block)
    for (unsigned j = 0; j < max_channels; ++j) {
        const int p = plane_of_position(c, j);
        if (p < 0) continue;
        const uint32_t beyond = c->channel_fill[j] > offset ? c->channel_fill[j] - offset : 0;
        const uint32_t held = beyond < n ? beyond : n;
        if (in_place && held == n && n > 0) {
            in.planes[p] = c->channel_buffers[j] + offset;
            continue;
        }
        int32_t *destination = owned[p] + in.fill;
        if (held > 0) std::memcpy(destination, c->channel_buffers[j] + offset, size_t{held} * sizeof(int32_t));
        std::memset(destination + held, 0, size_t{n - held} * sizeof(int32_t));
    }
}

// Gives in_planes its own blocks back; frames that the output stage left in a
// channel buffer move into the set's own block first. `head_before` is the
// set's head when the blocks were put aside: the output stage may since have
// passed over written frames, in the set's own planes as in the others.
void restore_owned_planes(audio_converter *c, int32_t *const owned[max_channels], uint32_t head_before) {
    plane_set &in = c->in_planes;
    const uint32_t passed = in.head - head_before;
    for (unsigned k = 0; k < max_channels; ++k) {
        int32_t *const own = owned[k] != nullptr ? owned[k] + passed : nullptr;
        if (in.planes[k] == own) continue;
        if (in.fill > 0) std::memcpy(own, in.planes[k], size_t{in.fill} * sizeof(int32_t));
        in.planes[k] = own;
    }
}

// Drops the run's n frames from every channel that is active or has a buffer.
void drop_run_frames(audio_converter *c, uint32_t n) {
    for (unsigned j = 0; j < max_channels; ++j) {
        if (!c->channel_active[j] && c->channel_buffers[j] == nullptr) continue;
        const uint32_t dropped = c->channel_fill[j] < n ? c->channel_fill[j] : n;
        c->channel_fill[j] -= dropped;
        if (c->channel_fill[j] > 0)
            std::memmove(c->channel_buffers[j], c->channel_buffers[j] + n,
                         size_t{c->channel_fill[j]} * sizeof(int32_t));
        if (!c->channel_active[j]) silence_after_fill(c, j);
    }
}

}  // namespace

uint32_t decode_one_channel(audio_converter *c, const uint8_t *data, uint32_t byte_count,
                            unsigned channel, int *status) {
    *status = 1;
    if (channel >= max_channels) return 0;
    const audio_converter_settings &s = c->settings;
    const auto frames = uint32_t(frames_in_bytes(byte_count, s.in_format, 1, s.in_bits));
    // Every block a run of this call's frames can need, before anything is
    // decoded: a call that fails for memory takes nothing and may be retried.
    // The run goes in portions, each needing the blocks of the first.
    const uint32_t first = frames < run_portion_frames ? frames : run_portion_frames;
    if (plane_set_reserve(c, &c->in_planes, first, c->in_plane_count) != 0) return 0;
    if (resample_reserve(c, first) != 0) return 0;
    if (grow_channel_buffer(c, channel, frames) != 0) return 0;
    plane_set_expect(&c->in_planes, frames);
    int32_t *planes[max_channels] = {};
    planes[0] = c->channel_buffers[channel] != nullptr ? c->channel_buffers[channel] + c->channel_fill[channel] : nullptr;
    if (frames > 0) c->in_codec->decode(planes, data, frames, 1, s.in_bits);
    c->channel_fill[channel] += frames;
    *status = 0;
    return frames;
}

// Runs frames offset .. offset + n - 1 of every channel through the pipeline.
// Returns false, with *status set, when the portion could not run (memory,
// channel stage, resampler step): then nothing of it was taken. Otherwise
// true, with the output stage's status.
bool run_portion(audio_converter *c, uint32_t offset, uint32_t n, int *status) {
    // Every plane the channel stage or the resampler writes (an upmix writes
    // planes no channel feeds) must hold the portion's frames. Obtained
    // before the frames are placed, so a failure here leaves all as it was.
    *status = 1;
    if (plane_set_reserve(c, &c->in_planes, n, c->in_plane_count) != 0) return false;
    if (resample_reserve(c, n) != 0) return false;
    const uint32_t fill_before = c->in_planes.fill;
    const uint32_t head_before = c->in_planes.head;
    int32_t *owned[max_channels];
    place_run_frames(c, offset, n, owned);

    *status = channel_stage(c, n);
    plane_set *ready = nullptr;
    if (*status == 0) *status = resample_step(c, &ready);
    if (*status != 0) {
        // The channel buffers keep the portion's frames for a later run, so
        // the input planes must not count them too.
        c->in_planes.fill = fill_before;
        restore_owned_planes(c, owned, head_before);
        return false;
    }
    *status = output_stage(c, ready);
    restore_owned_planes(c, owned, head_before);
    return true;
}

// Takes one call's bytes of at most call_portion_frames frames: decodes
// them, then runs them when no channel waits for more.
int put_one_channel_portion(audio_converter *c, const uint8_t *data, uint32_t byte_count, unsigned channel) {
    int status = 0;
    const uint32_t frames = decode_one_channel(c, data, byte_count, channel, &status);
    if (status != 0) return status;
    if (waits_for_more(c)) return 0;
    return channel_mode_step(c, frames);
}

int channel_mode_step(audio_converter *c, uint32_t n) {
    // Portion by portion; the frames run are dropped from the buffers once,
    // at the end. A failed output stage does not stop the run (its frames
    // wait in the ready set, as with one portion); a portion that could not
    // run stops it, and its frames and those after it stay for a later run.
    uint32_t done = 0;
    int result = 0;
    do {
        const uint32_t portion = n - done < run_portion_frames ? n - done : run_portion_frames;
        int status = 0;
        if (!run_portion(c, done, portion, &status)) {
            if (done > 0) drop_run_frames(c, done);
            return status;
        }
        if (result == 0) result = status;
        done += portion;
    } while (done < n);
    drop_run_frames(c, n);
    return result;
}

int drain_channel_buffers(audio_converter *c) {
    for (;;) {
        bool holding = false;
        uint64_t n = UINT64_MAX;
        for (unsigned j = 0; j < max_channels; ++j) {
            if (c->channel_capacity[j] == 0) continue;
            c->channel_active[j] = c->channel_fill[j] > 0;
            if (c->channel_fill[j] > 0) {
                holding = true;
                if (c->channel_fill[j] < n) n = c->channel_fill[j];
            }
        }
        if (!holding) return 0;
        for (unsigned j = 0; j < max_channels; ++j)
            if (c->channel_capacity[j] > 0 && c->channel_capacity[j] < n) n = c->channel_capacity[j];
        const int status = channel_mode_step(c, uint32_t(n));
        if (status != 0) return status;
    }
}

}  // namespace audioconverter

extern "C" AUDIOCONVERTER_API int audioConverterPutBytesOneChannel(audio_converter *converter,
                                                                   const void *data, uint32_t byte_count,
                                                                   uint8_t channel) {
    using namespace audioconverter;
    if (converter == nullptr || (data == nullptr && byte_count > 0)) return 1;
    if (!converter->settings.separate_in_channels) {
        converter_error(converter, mixed_input_modes_message);
        return 1;
    }
    if (converter->settings.in_format == FORMAT_AES3) {
        converter_error(converter, "Cannot convert data: AES3 input cannot be delivered one channel at a time");
        return 1;
    }
    if (channel >= max_channels) return 1;
    const audio_converter_settings &s = converter->settings;
    const auto limit = uint32_t(bytes_of_frames(call_portion_frames, s.in_format, 1, s.in_bits));
    if (limit == 0) return 1;  // no frame size: refused by validation
    const auto *bytes = static_cast<const uint8_t *>(data);
    do {
        const uint32_t portion = byte_count < limit ? byte_count : limit;
        const int status = put_one_channel_portion(converter, bytes, portion, channel);
        if (status != 0) return status;
        bytes += portion;
        byte_count -= portion;
    } while (byte_count > 0);
    return 0;
}

extern "C" AUDIOCONVERTER_API int audioConverterNoMoreDataInChannel(audio_converter *converter,
                                                                    int32_t channel) {
    using namespace audioconverter;
    if (converter == nullptr) return 1;
    if (!converter->settings.separate_in_channels) {
        converter_error(converter,
                        "Cannot finish converting data for a channel: mixing separate channels mode and "
                        "non-separate channels mode");
        return 1;
    }
    if (uint32_t(channel) >= max_channels) return 1;
    converter->channel_active[channel] = 0;
    silence_after_fill(converter, unsigned(channel));
    return 0;
}
