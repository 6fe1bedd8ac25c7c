// Channel layouts as the library sees them (a mask of channel positions 0..7
// and an order map placing each position in the frame) and as files describe
// them (libsndfile's per-channel map values).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace audioconvert {

inline constexpr unsigned max_channels = 8;

// Entry p is the place (1..channels) of position p in each frame, 0 when the
// position is absent: the library's order map.
using order_map = std::array<int8_t, max_channels>;

struct channel_layout {
    uint32_t mask = 0;
    order_map order{};
};

// The library's default mask for a channel count (0 outside 1..8).
uint32_t default_channel_mask(unsigned channels);
// The positions a mask names: its set bits among bits 0..7.
unsigned channels_in_mask(uint32_t mask);
// Present positions numbered 1, 2, ... from bit 0 upward.
order_map default_order(uint32_t mask);

// A layout name (mono, stereo, 5.1, ...) or a number (0x3F, 63).
std::optional<uint32_t> parse_layout(std::string_view text);
// "5.1" for a named mask, empty otherwise.
std::string layout_name(uint32_t mask);
// "0x3F (5.1: FL FR FC LFE BL BR)".
std::string describe_mask(uint32_t mask);
// Short label of a channel position ("FL", "LFE", ...).
const char *position_label(unsigned position);
// The order map as the list of places of the present positions, "1,2,5,6,3,4".
std::string describe_order(const order_map &order, uint32_t mask);

// An order given on the command line: either one place per present position
// of the mask, from bit 0 upward, or all eight entries of the map. Throws a
// usage error naming `option` when the count fits neither.
order_map order_from_list(const std::vector<int> &places, uint32_t mask, const char *option);

// The layout of a file's channels from libsndfile's channel map (one
// SF_CHANNEL_MAP_* value per channel, in file order), or nothing when a
// channel has no position of its own (then the library's defaults apply).
std::optional<channel_layout> layout_from_channel_map(const std::vector<int> &map);
// The channel map a file carries for a layout: the value of the position in
// each place of the frame.
std::vector<int> channel_map_for(const channel_layout &layout, unsigned channels);
// The position that travels in place `place` (1-based) of the frame, or -1.
int position_at_place(const order_map &order, unsigned place);

// Help text describing the names and the file-map rules.
std::string layout_help();

}  // namespace audioconvert
