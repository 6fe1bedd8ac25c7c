// Planar sample buffers: eight planes of internal samples that share one
// capacity and one fill, counted in frames.
#pragma once

#include <cstdint>

struct audio_converter;

namespace audioconverter {

inline constexpr unsigned max_channels = 8;

struct plane_set {
    int32_t *planes[max_channels];  // frame i of channel c at planes[c][i]; null until grown
    uint32_t capacity;              // frames every plane that has a block can hold
    uint32_t fill;                  // frames held, 0 .. fill - 1
};

// Makes the first `k` planes, and every other plane that already has a block,
// able to hold `n` frames beyond the fill. The new capacity is exactly fill + n
// (no spare room); only the frames held are copied. Keeping every existing
// block in step means the one capacity is true for every plane anyone
// writes, whichever k the caller grew for.
// Returns 0, or 1 when memory cannot be obtained; planes already replaced keep
// their frames, and the capacity is then unchanged.
int plane_set_reserve(audio_converter *converter, plane_set *set, uint32_t n, uint32_t k);

// Releases every block of the set (each once) and empties it.
void plane_set_release(audio_converter *converter, plane_set *set);

// Pointers to frame `offset` of every plane (null for planes without a block).
inline void plane_pointers_at(const plane_set &set, uint32_t offset, int32_t *out[max_channels]) {
    for (unsigned k = 0; k < max_channels; ++k)
        out[k] = set.planes[k] != nullptr ? set.planes[k] + offset : nullptr;
}

}  // namespace audioconverter
