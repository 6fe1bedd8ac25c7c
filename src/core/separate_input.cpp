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
#include <cstring>

#include "channels/channels.h"
#include "core/converter.h"
#include "core/pipeline.h"

namespace audioconverter {
namespace {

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

// Points the planes that channels feed at the run's n frames: the channel
// buffers themselves where that is safe, else copies behind the fill.
// `owned` receives the set's own blocks, to be put back after the run.
void place_run_frames(audio_converter *c, uint32_t n, int32_t *owned[max_channels]) {
    plane_set &in = c->in_planes;
    const bool in_place = c->resampler_state.in_rate == c->resampler_state.out_rate && in.fill == 0;
    for (unsigned k = 0; k < max_channels; ++k) owned[k] = in.planes[k];
    for (unsigned j = 0; j < max_channels; ++j) {
        const int p = plane_of_position(c, j);
        if (p < 0) continue;
        const uint32_t held = c->channel_fill[j] < n ? c->channel_fill[j] : n;
        if (in_place && held == n) {
            in.planes[p] = c->channel_buffers[j];
            continue;
        }
        int32_t *destination = owned[p] + in.fill;
        if (held > 0) std::memcpy(destination, c->channel_buffers[j], size_t{held} * sizeof(int32_t));
        std::memset(destination + held, 0, size_t{n - held} * sizeof(int32_t));
    }
}

// Gives in_planes its own blocks back; frames that the output stage left in a
// channel buffer move into the set's own block first.
void restore_owned_planes(audio_converter *c, int32_t *const owned[max_channels]) {
    plane_set &in = c->in_planes;
    for (unsigned k = 0; k < max_channels; ++k) {
        if (in.planes[k] == owned[k]) continue;
        if (in.fill > 0) std::memcpy(owned[k], in.planes[k], size_t{in.fill} * sizeof(int32_t));
        in.planes[k] = owned[k];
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
    if (plane_set_reserve(c, &c->in_planes, frames, max_channels) != 0) return 0;
    if (resample_reserve(c, frames) != 0) return 0;
    if (grow_channel_buffer(c, channel, frames) != 0) return 0;
    int32_t *planes[max_channels] = {};
    planes[0] = c->channel_buffers[channel] != nullptr ? c->channel_buffers[channel] + c->channel_fill[channel] : nullptr;
    if (frames > 0) c->in_codec->decode(planes, data, frames, 1, s.in_bits);
    c->channel_fill[channel] += frames;
    *status = 0;
    return frames;
}

int channel_mode_step(audio_converter *c, uint32_t n) {
    // Every plane the channel stage or the resampler writes (an upmix writes
    // planes no channel feeds) must hold the run's frames, also when a pass
    // of the drain runs more frames than any one call brought. Obtained
    // before the frames are placed, so a failure here leaves all as it was.
    if (plane_set_reserve(c, &c->in_planes, n, max_channels) != 0) return 1;
    if (resample_reserve(c, n) != 0) return 1;
    const uint32_t fill_before = c->in_planes.fill;
    int32_t *owned[max_channels];
    place_run_frames(c, n, owned);

    int status = channel_stage(c, n);
    plane_set *ready = nullptr;
    if (status == 0) status = resample_step(c, &ready);
    if (status != 0) {
        // The channel buffers keep the run's frames for a later run, so the
        // input planes must not count them too.
        c->in_planes.fill = fill_before;
        restore_owned_planes(c, owned);
        return status;
    }
    status = output_stage(c, ready);
    restore_owned_planes(c, owned);
    drop_run_frames(c, n);
    return status;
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
    int status = 0;
    const uint32_t frames =
        decode_one_channel(converter, static_cast<const uint8_t *>(data), byte_count, channel, &status);
    if (status != 0) return status;
    if (waits_for_more(converter)) return 0;
    return channel_mode_step(converter, frames);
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
