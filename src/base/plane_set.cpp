// Growing a plane set. A block that is too small is replaced by one of at
// least twice its size, keeping its first `fill` frames, so that frames
// waiting in a set (output that cannot be written for a while) cost linear
// time however long they wait, and only the planes in use get blocks. Blocks
// come from and go back to the host's allocator.
#include "base/plane_set.h"

#include <cstring>

namespace audioconverter {
namespace {

// The size a block grows to when it must hold `frames`.
uint32_t grown_size(uint32_t allocated, uint64_t frames) {
    uint64_t size = uint64_t{allocated} * 2;
    if (size < frames) size = frames;
    if (size > max_plane_frames) size = max_plane_frames;
    return uint32_t(size);
}

int32_t *new_block(const host_services &host, uint32_t frames) {
    return static_cast<int32_t *>(host_alloc(host, uint64_t{frames} * sizeof(int32_t)));
}

// Moves the `fill` frames of every plane to the start of its block.
void rewind_planes(plane_set *set) {
    for (int32_t *&plane : set->planes) {
        if (plane == nullptr) continue;
        int32_t *block = plane - set->head;
        if (set->fill > 0) std::memmove(block, plane, size_t{set->fill} * sizeof(int32_t));
        plane = block;
    }
    set->head = 0;
}

// Replaces the blocks by blocks of at least twice their size that hold
// `frames`, keeping the fill. Every plane that has a block grows with the
// first plane_count, also those of channels the caller will not write now:
// the set's blocks stay the one size `allocated`. Needs a head of 0. On
// failure the planes already replaced keep their frames in their new
// blocks, the others stay as they were, and `allocated` (the smaller size)
// is unchanged.
status grow_blocks(const host_services &host, plane_set *set, uint64_t frames,
                   uint32_t plane_count) {
    const uint32_t size = grown_size(set->allocated, frames);
    for (unsigned c = 0; c < max_channels; ++c) {
        if (c >= plane_count && set->planes[c] == nullptr) continue;
        int32_t *block = new_block(host, size);
        if (block == nullptr) return status::out_of_memory;
        if (set->planes[c] != nullptr) {
            if (set->fill > 0)
                std::memcpy(block, set->planes[c], size_t{set->fill} * sizeof(int32_t));
            host_release(host, set->planes[c]);
        }
        set->planes[c] = block;
    }
    set->allocated = size;
    return status::ok;
}

}  // namespace

status plane_set_reserve(const host_services &host, plane_set *set, uint32_t frames,
                         uint32_t plane_count) {
    const uint64_t total = uint64_t{set->fill} + frames;
    if (total > max_plane_frames) return status::out_of_memory;
    if (uint64_t{set->head} + total > set->allocated) {
        // Frames passed over at the front are won back first, by moving what
        // waits to the start of the blocks. The blocks grow also when that
        // would leave less than half of them free, so that each frame is
        // moved a bounded number of times however long it waits.
        const bool passed_over = set->head > 0 && set->fill > 0;
        if (set->head > 0) rewind_planes(set);
        if (total > set->allocated || (passed_over && total > set->allocated / 2))
            if (grow_blocks(host, set, total, plane_count) != status::ok)
                return status::out_of_memory;
    }
    // Planes below plane_count that have no block yet get one of the set's
    // size.
    for (unsigned c = 0; c < plane_count && c < max_channels && set->allocated > 0; ++c) {
        if (set->planes[c] != nullptr) continue;
        int32_t *block = new_block(host, set->allocated);
        if (block == nullptr) return status::out_of_memory;
        set->planes[c] = block + set->head;
    }
    if (total > set->capacity) set->capacity = uint32_t(total);
    return status::ok;
}

status plane_set_reserve_wide(const host_services &host, plane_set *set, uint64_t frames,
                              uint32_t plane_count) {
    if (frames > UINT32_MAX) return status::out_of_memory;
    return plane_set_reserve(host, set, static_cast<uint32_t>(frames), plane_count);
}

void plane_set_expect(plane_set *set, uint32_t frames) {
    uint64_t total = uint64_t{set->fill} + frames;
    if (total > UINT32_MAX) total = UINT32_MAX;
    if (total > set->capacity) set->capacity = uint32_t(total);
}

void plane_set_advance(plane_set *set, uint32_t frames) {
    for (int32_t *&plane : set->planes)
        if (plane != nullptr) plane += frames;
    set->head += frames;
}

void plane_set_rewind(plane_set *set) {
    if (set->fill != 0) return;
    for (int32_t *&plane : set->planes)
        if (plane != nullptr) plane -= set->head;
    set->head = 0;
}

void plane_set_release(const host_services &host, plane_set *set) {
    for (auto &plane : set->planes) {
        if (plane != nullptr) host_release(host, plane - set->head);
        plane = nullptr;
    }
    set->capacity = 0;
    set->fill = 0;
    set->allocated = 0;
    set->head = 0;
}

}  // namespace audioconverter
