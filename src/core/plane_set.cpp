// Growing a plane set: each plane gets a block of exactly fill + n frames and
// keeps its first `fill` frames; blocks come from and go back to the
// converter's host allocator.
#include "core/plane_set.h"

#include <cstring>

#include "core/converter.h"

namespace audioconverter {

int plane_set_reserve(audio_converter *converter, plane_set *set, uint32_t n, uint32_t k) {
    if (n <= set->capacity && set->fill <= set->capacity - n) return 0;
    const uint64_t frames = uint64_t{set->fill} + n;
    if (frames > max_plane_frames) return 1;
    // Every plane that has a block grows with the first k, also those of
    // channels the caller will not write now: one capacity serves the whole
    // set, so a later writer of all planes (the decoder, after a flush that
    // grew only the filtered ones) never runs past a buffer.
    for (unsigned c = 0; c < max_channels; ++c) {
        if (c >= k && set->planes[c] == nullptr) continue;
        auto *block = static_cast<int32_t *>(converter_alloc(converter, frames * sizeof(int32_t)));
        if (block == nullptr) return 1;
        if (set->planes[c] != nullptr) {
            if (set->fill > 0) std::memcpy(block, set->planes[c], size_t{set->fill} * sizeof(int32_t));
            converter_release(converter, set->planes[c]);
        }
        set->planes[c] = block;
    }
    set->capacity = static_cast<uint32_t>(frames);
    return 0;
}

void plane_set_release(audio_converter *converter, plane_set *set) {
    for (auto &plane : set->planes) {
        converter_release(converter, plane);  // ignores null
        plane = nullptr;
    }
    set->capacity = 0;
    set->fill = 0;
}

}  // namespace audioconverter
