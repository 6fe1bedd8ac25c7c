// Growing a plane set: each plane gets a block of exactly fill + frames
// frames and keeps its first `fill` frames; blocks come from and go back to
// the host's allocator.
#include "base/plane_set.h"

#include <cstring>

namespace audioconverter {

status plane_set_reserve(const host_services &host, plane_set *set, uint32_t frames,
                         uint32_t plane_count) {
    if (frames <= set->capacity && set->fill <= set->capacity - frames) return status::ok;
    const uint64_t total = uint64_t{set->fill} + frames;
    if (total > max_plane_frames) return status::out_of_memory;
    // Every plane that has a block grows with the first plane_count, also
    // those of channels the caller will not write now: one capacity serves
    // the whole set, so a later writer of all planes (the decoder, after a
    // flush that grew only the filtered ones) never runs past a buffer.
    for (unsigned c = 0; c < max_channels; ++c) {
        if (c >= plane_count && set->planes[c] == nullptr) continue;
        auto *block = static_cast<int32_t *>(host_alloc(host, total * sizeof(int32_t)));
        if (block == nullptr) return status::out_of_memory;
        if (set->planes[c] != nullptr) {
            if (set->fill > 0)
                std::memcpy(block, set->planes[c], size_t{set->fill} * sizeof(int32_t));
            host_release(host, set->planes[c]);
        }
        set->planes[c] = block;
    }
    set->capacity = static_cast<uint32_t>(total);
    return status::ok;
}

status plane_set_reserve_wide(const host_services &host, plane_set *set, uint64_t frames,
                              uint32_t plane_count) {
    if (frames > UINT32_MAX) return status::out_of_memory;
    return plane_set_reserve(host, set, static_cast<uint32_t>(frames), plane_count);
}

void plane_set_release(const host_services &host, plane_set *set) {
    for (auto &plane : set->planes) {
        host_release(host, plane);  // ignores null
        plane = nullptr;
    }
    set->capacity = 0;
    set->fill = 0;
}

}  // namespace audioconverter
