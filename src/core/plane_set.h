// Planar sample buffers: eight planes of internal samples that share one
// capacity and one fill, counted in frames.
#pragma once

#include <cstdint>

struct audio_converter;

namespace audioconverter {

inline constexpr unsigned max_channels = 8;

// Two sizes are kept apart. `capacity` is the set's logical size: the
// largest fill + n it has been asked for, exactly, which the one-channel
// input compares the channels with to decide when a run happens. `allocated`
// is what each of its blocks holds; blocks grow geometrically, so that a set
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

// Makes the first `k` planes, and every other plane that already has a block,
// able to hold `n` frames beyond the fill, and raises the capacity to
// fill + n when it is below. Blocks that must grow get at least twice their
// size (at most the 2^30 - 1 frames of a plane); only the frames held are
// copied. Keeping every existing block in step means every plane anyone
// writes holds what the set was grown for, whichever k the caller grew for.
// Returns 0, or 1 when memory cannot be obtained or fill + n exceeds a
// plane; planes already replaced keep their frames, and the capacity is
// then unchanged.
int plane_set_reserve(audio_converter *converter, plane_set *set, uint32_t n, uint32_t k);

// Raises the capacity to fill + n when it is below, obtaining nothing: for a
// caller that will reserve the blocks portion by portion.
void plane_set_expect(plane_set *set, uint32_t n);

// Passes over the first `frames` frames of every plane, which are done with:
// the frame that was `frames` becomes frame 0. Moves no samples.
void plane_set_advance(plane_set *set, uint32_t frames);

// Releases every block of the set (each once) and empties it.
void plane_set_release(audio_converter *converter, plane_set *set);

// Pointers to frame `offset` of every plane (null for planes without a block).
inline void plane_pointers_at(const plane_set &set, uint32_t offset, int32_t *out[max_channels]) {
    for (unsigned k = 0; k < max_channels; ++k)
        out[k] = set.planes[k] != nullptr ? set.planes[k] + offset : nullptr;
}

}  // namespace audioconverter
