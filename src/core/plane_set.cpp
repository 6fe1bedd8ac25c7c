// Growing a plane set. A block that is too small is replaced by one of at
// least twice its size, keeping its first `fill` frames, so that frames
// waiting in a set (output that cannot be written for a while) cost linear
// time however long they wait, and only the planes in use get blocks. Blocks
// come from and go back to the converter's host allocator.
#include "core/plane_set.h"

#include <cstring>

#include "core/converter.h"

namespace audioconverter {
namespace {

// The size a block grows to when it must hold `frames`.
uint32_t grown_size(uint32_t allocated, uint64_t frames) {
    uint64_t size = uint64_t{allocated} * 2;
    if (size < frames) size = frames;
    if (size > max_plane_frames) size = max_plane_frames;
    return uint32_t(size);
}

int32_t *new_block(audio_converter *converter, uint32_t frames) {
    return static_cast<int32_t *>(converter_alloc(converter, uint64_t{frames} * sizeof(int32_t)));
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
// first k, also those of channels the caller will not write now: the set's
// blocks stay the one size `allocated`. Needs a head of 0. On failure the
// planes already replaced keep their frames in their new blocks, the others
// stay as they were, and `allocated` (the smaller size) is unchanged.
int grow_blocks(audio_converter *converter, plane_set *set, uint64_t frames, uint32_t k) {
    const uint32_t size = grown_size(set->allocated, frames);
    for (unsigned c = 0; c < max_channels; ++c) {
        if (c >= k && set->planes[c] == nullptr) continue;
        int32_t *block = new_block(converter, size);
        if (block == nullptr) return 1;
        if (set->planes[c] != nullptr) {
            if (set->fill > 0) std::memcpy(block, set->planes[c], size_t{set->fill} * sizeof(int32_t));
            converter_release(converter, set->planes[c]);
        }
        set->planes[c] = block;
    }
    set->allocated = size;
    return 0;
}

}  // namespace

int plane_set_reserve(audio_converter *converter, plane_set *set, uint32_t n, uint32_t k) {
    const uint64_t frames = uint64_t{set->fill} + n;
    if (frames > max_plane_frames) return 1;
    if (uint64_t{set->head} + frames > set->allocated) {
        // Frames passed over at the front are won back first, by moving what
        // waits to the start of the blocks. The blocks grow also when that
        // would leave less than half of them free, so that each frame is
        // moved a bounded number of times however long it waits.
        const bool passed_over = set->head > 0 && set->fill > 0;
        if (set->head > 0) rewind_planes(set);
        if (frames > set->allocated || (passed_over && frames > set->allocated / 2))
            if (grow_blocks(converter, set, frames, k) != 0) return 1;
    }
    // Planes below k that have no block yet get one of the set's size.
    for (unsigned c = 0; c < k && c < max_channels && set->allocated > 0; ++c) {
        if (set->planes[c] != nullptr) continue;
        int32_t *block = new_block(converter, set->allocated);
        if (block == nullptr) return 1;
        set->planes[c] = block + set->head;
    }
    if (frames > set->capacity) set->capacity = uint32_t(frames);
    return 0;
}

void plane_set_expect(plane_set *set, uint32_t n) {
    uint64_t frames = uint64_t{set->fill} + n;
    if (frames > UINT32_MAX) frames = UINT32_MAX;
    if (frames > set->capacity) set->capacity = uint32_t(frames);
}

void plane_set_advance(plane_set *set, uint32_t frames) {
    for (int32_t *&plane : set->planes)
        if (plane != nullptr) plane += frames;
    set->head += frames;
}

void plane_set_release(audio_converter *converter, plane_set *set) {
    for (auto &plane : set->planes) {
        if (plane != nullptr) converter_release(converter, plane - set->head);
        plane = nullptr;
    }
    set->capacity = 0;
    set->fill = 0;
    set->allocated = 0;
    set->head = 0;
}

}  // namespace audioconverter
