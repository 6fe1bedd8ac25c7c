// Planar sample buffers: eight planes of internal samples that share one
// capacity and one fill, counted in frames.
#pragma once

#include <cstdint>

#include "base/host.h"
#include "base/status.h"

namespace audioconverter {

inline constexpr unsigned max_channels = 8;

// A plane set never holds 2^30 frames or more, so a plane's byte size fits
// 32 bits.
inline constexpr uint32_t max_plane_frames = (1u << 30) - 1;

struct plane_set {
    int32_t *planes[max_channels];  // frame i of channel c at planes[c][i]; null until grown
    uint32_t capacity;              // frames every plane that has a block can hold
    uint32_t fill;                  // frames held, 0 .. fill - 1
};

// Makes planes 0 .. plane_count - 1, and every other plane that already has
// a block, able to hold `frames` frames beyond the fill. The new capacity is
// exactly fill + frames (no spare room); only the frames held are copied.
// Keeping every existing block in step means the one capacity is true for
// every plane anyone writes, whichever plane_count the caller grew for.
// On out_of_memory the planes already replaced keep their frames, and the
// capacity is unchanged.
status plane_set_reserve(const host_services &host, plane_set *set, uint32_t frames,
                         uint32_t plane_count);

// plane_set_reserve for a count formed in 64 bits: one beyond 32 bits is a
// set that cannot grow, never a wrapped count.
status plane_set_reserve_wide(const host_services &host, plane_set *set, uint64_t frames,
                              uint32_t plane_count);

// Releases every block of the set (each once) and empties it.
void plane_set_release(const host_services &host, plane_set *set);

// Pointers to frame `offset` of every plane (null for planes without a block).
inline void plane_pointers_at(const plane_set &set, uint32_t offset, int32_t *out[max_channels]) {
    for (unsigned k = 0; k < max_channels; ++k)
        out[k] = set.planes[k] != nullptr ? set.planes[k] + offset : nullptr;
}

}  // namespace audioconverter
