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

// Two sizes are kept apart. `capacity` is the set's logical size: the
// largest fill + frames it has been asked for, exactly, which separate input
// compares the channels with to decide when a run happens. `allocated` is
// what each of its blocks holds; blocks grow geometrically, so that a set
// that keeps growing (frames waiting behind a stalled output) costs linear
// time, each frame copied a bounded number of times.
struct plane_set {
    int32_t *planes[max_channels];  // frame i of channel c at planes[c][i]; null until grown
    uint32_t capacity;              // logical size in frames (see above)
    uint32_t fill;                  // frames held, 0 .. fill - 1
    uint32_t allocated;             // frames every block of the set holds
    // Frames between the start of each block and its plane pointer: frames
    // already written out are passed over by advancing the pointers
    // (plane_set_advance), not by moving what still waits; the space is won
    // back when the set next grows.
    uint32_t head;
};

// Makes planes 0 .. plane_count - 1, and every other plane that already has
// a block, able to hold `frames` frames beyond the fill, and raises the
// capacity to fill + frames when it is below. Blocks that must grow get at
// least twice their size (at most the 2^30 - 1 frames of a plane); only the
// frames held are copied. Keeping every existing block in step means every
// plane anyone writes holds what the set was grown for, whichever
// plane_count the caller grew for. Returns ok, or out_of_memory when memory
// cannot be obtained or fill + frames exceeds a plane; planes already
// replaced keep their frames, and the capacity is then unchanged.
status plane_set_reserve(const host_services &host, plane_set *set, uint32_t frames,
                         uint32_t plane_count);

// plane_set_reserve for a count formed in 64 bits: one beyond 32 bits is a
// set that cannot grow, never a wrapped count.
status plane_set_reserve_wide(const host_services &host, plane_set *set, uint64_t frames,
                              uint32_t plane_count);

// Raises the capacity to fill + frames when it is below, obtaining nothing:
// for a caller that will reserve the blocks portion by portion.
void plane_set_expect(plane_set *set, uint32_t frames);

// Passes over the first `frames` frames of every plane, which are done with:
// the frame that was `frames` becomes frame 0. Moves no samples.
void plane_set_advance(plane_set *set, uint32_t frames);

// A set that holds nothing starts again at the start of its blocks, so
// that the next frames placed in it go where the first ones went (and are
// likely still in the cache). Nothing happens to a set that holds frames.
void plane_set_rewind(plane_set *set);

// Releases every block of the set (each once) and empties it.
void plane_set_release(const host_services &host, plane_set *set);

// Pointers to frame `offset` of every plane (null for planes without a block).
inline void plane_pointers_at(const plane_set &set, uint32_t offset, int32_t *out[max_channels]) {
    for (unsigned k = 0; k < max_channels; ++k)
        out[k] = set.planes[k] != nullptr ? set.planes[k] + offset : nullptr;
}

}  // namespace audioconverter
