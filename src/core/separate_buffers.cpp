// The separate input part: one buffer of decoded frames per channel
// position, and the runs taken from them.
//
// For a run the decoded planes refer to the channel buffers themselves when
// nothing else is waiting in the decoded set (the caller says so), so the
// channel stage works on the channel frames in place. Otherwise the run's
// frames are copied behind the frames already waiting, so the pipeline sees
// exactly the frame sequence interleaved input would give. A channel holding
// fewer frames than the run (only a finished one can) is always copied and
// padded with silence, so nothing is read past its frames.
#include <cstring>

#include "core/separate_input.h"

namespace audioconverter {
namespace {

void silence_after_fill(separate_input *separate, unsigned position) {
    int32_t *buffer = separate->buffers[position];
    if (buffer == nullptr) return;
    const uint32_t fill = separate->fill[position];
    std::memset(buffer + fill, 0, size_t{separate->capacity[position] - fill} * sizeof(int32_t));
}

}  // namespace

void separate_input_setup(separate_input *separate, const int8_t in_order[max_channels]) {
    for (unsigned position = 0; position < max_channels; ++position) {
        const int entry = in_order[position];
        separate->plane_of[position] =
            int8_t(entry >= 1 && entry <= int(max_channels) ? entry - 1 : -1);
    }
}

void separate_input_release(separate_input *separate, const host_services &host) {
    for (int32_t *&buffer : separate->buffers) {
        host_release(host, buffer);
        buffer = nullptr;
    }
}

void separate_input_activate(separate_input *separate) {
    for (unsigned position = 0; position < max_channels; ++position)
        if (separate->plane_of[position] >= 0) separate->active[position] = true;
}

bool separate_input_waits(const separate_input &separate, uint32_t run_frames) {
    for (unsigned position = 0; position < max_channels; ++position)
        if (separate.active[position] && separate.fill[position] < run_frames) return true;
    return false;
}

status separate_input_grow(separate_input *separate, const host_services &host, unsigned position,
                           uint32_t frames) {
    const uint64_t needed = uint64_t{separate->fill[position]} + frames;
    if (needed <= separate->capacity[position]) return status::ok;
    if (needed > max_plane_frames) return status::out_of_memory;
    auto *buffer = static_cast<int32_t *>(host_alloc(host, needed * sizeof(int32_t)));
    if (buffer == nullptr) return status::out_of_memory;
    if (separate->fill[position] > 0)
        std::memcpy(buffer, separate->buffers[position],
                    size_t{separate->fill[position]} * sizeof(int32_t));
    host_release(host, separate->buffers[position]);
    separate->buffers[position] = buffer;
    separate->capacity[position] = uint32_t(needed);
    return status::ok;
}

int32_t *separate_input_end(const separate_input &separate, unsigned position) {
    int32_t *buffer = separate.buffers[position];
    return buffer != nullptr ? buffer + separate.fill[position] : nullptr;
}

void separate_input_append(separate_input *separate, unsigned position, uint32_t frames) {
    separate->fill[position] += frames;
}

void separate_input_finish(separate_input *separate, unsigned position) {
    separate->active[position] = false;
    silence_after_fill(separate, position);
}

void separate_input_place_run(const separate_input &separate, plane_set *decoded, uint32_t offset,
                              uint32_t n, bool in_place, int32_t *owned[max_channels]) {
    for (unsigned k = 0; k < max_channels; ++k) owned[k] = decoded->planes[k];
    if (n == 0) return;  // a run of 0 frames places nothing (the planes may have no block)
    for (unsigned position = 0; position < max_channels; ++position) {
        const int plane = separate.plane_of[position];
        if (plane < 0) continue;
        const uint32_t fill = separate.fill[position];
        const uint32_t beyond = fill > offset ? fill - offset : 0;
        const uint32_t held = beyond < n ? beyond : n;
        if (in_place && held == n) {
            decoded->planes[plane] = separate.buffers[position] + offset;
            continue;
        }
        int32_t *destination = owned[plane] + decoded->fill;
        if (held > 0)
            std::memcpy(destination, separate.buffers[position] + offset,
                        size_t{held} * sizeof(int32_t));
        std::memset(destination + held, 0, size_t{n - held} * sizeof(int32_t));
    }
}

void separate_input_restore(plane_set *decoded, int32_t *const owned[max_channels],
                            uint32_t head_before) {
    const uint32_t passed = decoded->head - head_before;
    for (unsigned k = 0; k < max_channels; ++k) {
        int32_t *const own = owned[k] != nullptr ? owned[k] + passed : nullptr;
        if (decoded->planes[k] == own) continue;
        if (decoded->fill > 0)
            std::memcpy(own, decoded->planes[k], size_t{decoded->fill} * sizeof(int32_t));
        decoded->planes[k] = own;
    }
}

void separate_input_drop_run(separate_input *separate, uint32_t n) {
    for (unsigned position = 0; position < max_channels; ++position) {
        int32_t *buffer = separate->buffers[position];
        if (!separate->active[position] && buffer == nullptr) continue;
        uint32_t &fill = separate->fill[position];
        const uint32_t dropped = fill < n ? fill : n;
        fill -= dropped;
        if (fill > 0) std::memmove(buffer, buffer + n, size_t{fill} * sizeof(int32_t));
        if (!separate->active[position]) silence_after_fill(separate, position);
    }
}

bool separate_input_next_drain_run(separate_input *separate, uint32_t *n) {
    bool holding = false;
    uint64_t frames = UINT64_MAX;
    for (unsigned position = 0; position < max_channels; ++position) {
        if (separate->capacity[position] == 0) continue;
        const uint32_t fill = separate->fill[position];
        separate->active[position] = fill > 0;
        if (fill > 0) {
            holding = true;
            if (fill < frames) frames = fill;
        }
    }
    if (!holding) return false;
    for (unsigned position = 0; position < max_channels; ++position) {
        const uint32_t capacity = separate->capacity[position];
        if (capacity > 0 && capacity < frames) frames = capacity;
    }
    *n = uint32_t(frames);
    return true;
}

}  // namespace audioconverter
