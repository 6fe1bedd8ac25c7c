// Channel positions: the table of channel_positions.h, both ways.
#include "channel_positions.h"

#include <gst/audio/audio.h>

#include <bit>

namespace audioconverter_gst {

namespace {

// GStreamer's position of each library position, in the library's bit order.
constexpr GstAudioChannelPosition gst_position_of_library_bit[8] = {
    GST_AUDIO_CHANNEL_POSITION_FRONT_LEFT,   GST_AUDIO_CHANNEL_POSITION_FRONT_RIGHT,
    GST_AUDIO_CHANNEL_POSITION_FRONT_CENTER, GST_AUDIO_CHANNEL_POSITION_LFE1,
    GST_AUDIO_CHANNEL_POSITION_REAR_LEFT,    GST_AUDIO_CHANNEL_POSITION_REAR_RIGHT,
    GST_AUDIO_CHANNEL_POSITION_SIDE_LEFT,    GST_AUDIO_CHANNEL_POSITION_SIDE_RIGHT,
};

// Indexed by channel count; each entry has that many bits set. Seven channels (0xF7) leave out
// only the LFE bit.
constexpr uint32_t default_masks[9] = {0, 0x01, 0x03, 0x07, 0x33, 0x37, 0x3F, 0xF7, 0xFF};
constexpr uint32_t centre_mask = 0x04;

// Falls back to the bit number when the enum has no such value. The nick is copied into the string
// before the class reference is dropped.
std::string position_name(int gst_bit) {
    GEnumClass *positions =
        static_cast<GEnumClass *>(g_type_class_ref(GST_TYPE_AUDIO_CHANNEL_POSITION));
    GEnumValue *value = g_enum_get_value(positions, gst_bit);
    std::string name = value != nullptr ? value->value_nick : "position " + std::to_string(gst_bit);
    g_type_class_unref(positions);
    return name;
}

}  // namespace

uint32_t library_default_mask(uint8_t channels) {
    // The bound keeps the index inside the nine entries; larger counts give 0, as does a count of
    // 0.
    return channels <= 8 ? default_masks[channels] : 0;
}

uint32_t library_mono_mask() { return centre_mask; }

// Each GStreamer bit is looked up in the position table and set at its library place: 0xC03 (front
// and side pairs, bits 0, 1, 10 and 11) becomes 0xC3. Returns either a mask with exactly
// `channels` bits or nullopt with `message` set.
std::optional<uint32_t> library_mask_from_gst(uint8_t channels, bool has_mask, uint64_t gst_mask,
                                              std::string &message) {
    if (channels < 1 || channels > 8) {
        message = "The converter takes 1 to 8 channels, not " + std::to_string(channels);
        return std::nullopt;
    }
    if (!has_mask || gst_mask == 0) {
        // Mono does not use default_masks[1], which is front left.
        return channels == 1 ? centre_mask : default_masks[channels];
    }
    uint32_t mask = 0;
    std::string refused;
    int refused_count = 0;
    for (int gst_bit = 0; gst_bit < 64; ++gst_bit) {
        if ((gst_mask >> gst_bit & 1) == 0) continue;
        int library_bit = -1;
        // The enum values are also the bit numbers of GStreamer's mask, so they compare directly
        // with gst_bit.
        for (int b = 0; b < 8; ++b) {
            if (gst_position_of_library_bit[b] == gst_bit) library_bit = b;
        }
        if (library_bit < 0) {
            // The loop goes on after a refusal so that the message can name every refused
            // position.
            refused += (refused.empty() ? "" : ", ") + position_name(gst_bit);
            ++refused_count;
        } else {
            mask |= 1u << library_bit;
        }
    }
    if (!refused.empty()) {
        message = (refused_count == 1 ? "The channel position " + refused + " has"
                                      : "The channel positions " + refused + " have") +
                  " no place in the converter's layouts, which hold front-left, front-right, "
                  "front-center, lfe1, rear-left, rear-right, side-left and side-right";
        return std::nullopt;
    }
    // Every bit of gst_mask has been mapped by now, each to its own library bit, so both masks
    // have the same count.
    if (std::popcount(mask) != channels) {
        message = "The channel-mask names " + std::to_string(std::popcount(gst_mask)) +
                  " positions for " + std::to_string(channels) + " channels";
        return std::nullopt;
    }
    return mask;
}

uint64_t gst_mask_from_library(uint32_t library_mask) {
    // Must come before the loop, which would turn the centre alone into a front-center mask
    // instead of mono.
    if ((library_mask & 0xFF) == centre_mask) return 0;
    uint64_t gst_mask = 0;
    for (int b = 0; b < 8; ++b) {
        if (library_mask >> b & 1) gst_mask |= uint64_t{1} << gst_position_of_library_bit[b];
    }
    return gst_mask;
}

// The index in the result is the channel's place in the frame, the value its library bit: 0x33
// gives 0, 1, 4, 5.
std::vector<int> positions_in_frame_order(uint32_t library_mask) {
    std::vector<int> positions;
    for (int b = 0; b < 8; ++b) {
        if (library_mask >> b & 1) positions.push_back(b);
    }
    return positions;
}

void place_mix_matrix(const std::vector<std::vector<double>> &rows, uint32_t in_mask,
                      uint32_t out_mask, double custom_matrix[64]) {
    // Cells of positions outside either mask stay 0.
    for (int i = 0; i < 64; ++i) custom_matrix[i] = 0.0;
    std::vector<int> in_positions = positions_in_frame_order(in_mask);
    std::vector<int> out_positions = positions_in_frame_order(out_mask);
    // The bounds on the position lists only keep the indexing in range; surplus rows or weights
    // would be dropped without a word.
    for (size_t o = 0; o < rows.size() && o < out_positions.size(); ++o) {
        for (size_t i = 0; i < rows[o].size() && i < in_positions.size(); ++i) {
            // Rows come output first, the library's matrix input first, so the indices swap. For
            // stereo (0x03) to mono (0x04), rows[0][1] is front right (1) into centre (2) and
            // lands in cell 8 * 1 + 2 = 10.
            custom_matrix[8 * in_positions[i] + out_positions[o]] = rows[o][i];
        }
    }
}

}  // namespace audioconverter_gst
