// Streams of more than 8 channels that are not mixed: the converter takes
// at most 8, so the channels go in groups of up to 8 (the first 8, the next
// 8, ..., the rest), one converter per group with the same settings, and the
// groups' output frames are interleaved again. Each group is converted
// exactly as it would be alone: its converter sees the group's channels,
// neither mixed nor reordered, and the same rate, depth and format.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "audio_converter.h"

namespace audioconvert {

class channel_groups {
public:
    // `settings`: those of one group (formats, bits, rates, frame size; the
    // channel fields are set per group here). `channels`: the whole
    // stream's. Throws a conversion error when the library refuses a group
    // (its message printed).
    channel_groups(const audio_converter_settings &settings, unsigned channels, uint32_t quality);
    ~channel_groups();
    channel_groups(const channel_groups &) = delete;
    channel_groups &operator=(const channel_groups &) = delete;

    // Like audioConverterPutBytes and audioConverterDone: 0, or the first
    // failing group's status.
    int put(const uint8_t *data, size_t bytes);
    int done(int discard);
    // The whole frames every group has written, interleaved, appended to
    // `out` and taken from the groups.
    void take(std::vector<uint8_t> &out);

    // Channels of each group.
    const std::vector<unsigned> &sizes() const { return sizes_; }

private:
    struct group;
    std::vector<std::unique_ptr<group>> groups_;
    std::vector<unsigned> sizes_;
    unsigned channels_;
    size_t in_sample_bytes_, out_sample_bytes_;
    std::vector<uint8_t> carry_;  // input bytes of a frame not yet whole
    std::vector<uint8_t> split_;  // one group's share of the input
};

}  // namespace audioconvert
