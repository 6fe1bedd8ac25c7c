// Layout names, order maps and the translation between libsndfile's channel
// maps and the library's eight channel positions.
//
// Positions: 0 FL and 1 FR (front pair), 2 FC (centre), 3 LFE, 4 BL and 5 BR
// (the surround or back pair), 6 SL and 7 SR (the side pair of 7.1). These
// are also the first six bits of a WAVE_FORMAT_EXTENSIBLE mask, so WAV files
// map one to one; the side speakers of WAV (bits 9, 10) take positions 6/7
// when the file also has back speakers, and the surround pair 4/5 when it has
// none (the common "5.1 with side surrounds" layout is then the library's
// 5.1).
#include "layouts.h"

#include <sndfile.h>

#include <bit>
#include <charconv>
#include <cstdio>

#include "errors.h"

namespace audioconvert {
namespace {

// Several names may share a mask, and a mask may have no name. Parsing searches by name, display
// by mask.
struct named_layout {
    const char *name;
    uint32_t mask;
};

// The first entry for a mask is the name it is shown with.
constexpr named_layout named_layouts[] = {
    {"mono", 0x01}, {"centre", 0x04}, {"center", 0x04}, {"stereo", 0x03}, {"2.0", 0x03},
    {"2.1", 0x0B},  {"3.0", 0x07},    {"3.1", 0x0F},    {"quad", 0x33},   {"4.1", 0x3B},
    {"5.0", 0x37},  {"5.1", 0x3F},    {"6.1", 0x7F},    {"7.0", 0xF7},    {"7.1", 0xFF},
};

// Indexed by position, like channel_values below: entry p belongs to mask bit p, so both arrays
// must keep the same order.
constexpr const char *labels[max_channels] = {"FL", "FR", "FC", "LFE", "BL", "BR", "SL", "SR"};

// What a file's channel is written as, per position.
constexpr int channel_values[max_channels] = {
    SF_CHANNEL_MAP_LEFT,      SF_CHANNEL_MAP_RIGHT,      SF_CHANNEL_MAP_CENTER,
    SF_CHANNEL_MAP_LFE,       SF_CHANNEL_MAP_REAR_LEFT,  SF_CHANNEL_MAP_REAR_RIGHT,
    SF_CHANNEL_MAP_SIDE_LEFT, SF_CHANNEL_MAP_SIDE_RIGHT,
};

bool contains(const std::vector<int> &map, int value) {
    for (int v : map)
        if (v == value) return true;
    return false;
}

}  // namespace

// Entry n has exactly n bits set, which keeps mask and channel count in agreement. Seven channels
// get 0xF7, the 7.0 layout without LFE, and not the 6.1 mask 0x7F.
uint32_t default_channel_mask(unsigned channels) {
    static constexpr uint32_t masks[9] = {0, 0x01, 0x03, 0x07, 0x33, 0x37, 0x3F, 0xF7, 0xFF};
    return channels <= 8 ? masks[channels] : 0;
}

// Bits above 7 are dropped because the loops over positions look at the same eight bits; 0x13F
// counts as 6.
unsigned channels_in_mask(uint32_t mask) { return unsigned(std::popcount(mask & 0xFFu)); }

// Absent positions keep 0 and do not use up a place: mask 0x33 gives {1, 2, 0, 0, 3, 4, 0, 0}.
order_map default_order(uint32_t mask) {
    order_map order{};
    int8_t place = 0;
    for (unsigned p = 0; p < max_channels; ++p)
        if (mask >> p & 1u) order[p] = ++place;
    return order;
}

// Names are tried first and must match exactly, case included, so "2.0" is a layout and not a
// malformed number. The number is returned as it stands, with no check that its bits lie within
// 0..7.
std::optional<uint32_t> parse_layout(std::string_view text) {
    for (const named_layout &layout : named_layouts)
        if (text == layout.name) return layout.mask;
    int base = 10;
    // std::from_chars does not accept a "0x" prefix, so it is cut off here. A bare "0x" is too
    // short for this branch and fails below, where the decimal parse stops at the x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    uint32_t mask = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), mask, base);
    // The whole text must be used up: "63a" is refused, and so are a sign and a value too large
    // for 32 bits.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return {};
    return mask;
}

// Takes the first match in table order, so 0x03 is shown as "stereo" although "2.0" parses to the
// same mask.
std::string layout_name(uint32_t mask) {
    for (const named_layout &layout : named_layouts)
        if (layout.mask == mask) return layout.name;
    return {};
}

// Unlike the loops here, which stay below max_channels, a caller may pass any number; one outside
// the table gives "?".
const char *position_label(unsigned position) {
    return position < max_channels ? labels[position] : "?";
}

// The name is left out when the mask has none: 0x05 gives "0x05 (FL FC)", and 0 gives "0x00 (no
// positions)".
std::string describe_mask(uint32_t mask) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%02X", unsigned(mask));
    std::string text = hex;
    std::string positions;
    for (unsigned p = 0; p < max_channels; ++p) {
        if (!(mask >> p & 1u)) continue;
        if (!positions.empty()) positions += ' ';
        positions += labels[p];
    }
    std::string name = layout_name(mask);
    text += " (";
    if (!name.empty()) text += name + ": ";
    text += positions.empty() ? "no positions" : positions;
    return text + ")";
}

// Runs in position order, not in frame order. For 5.1 stored as FL FC FR BL BR LFE the result is
// "1,3,2,6,4,5": FR travels third, FC second, LFE last. order_from_list takes places in this same
// sequence.
std::string describe_order(const order_map &order, uint32_t mask) {
    std::string text;
    for (unsigned p = 0; p < max_channels; ++p) {
        if (!(mask >> p & 1u)) continue;
        if (!text.empty()) text += ',';
        text += std::to_string(int(order[p]));
    }
    return text;
}

// Only the number of entries is checked here; the places are copied as given, so their range and
// any repeats are not judged.
order_map order_from_list(const std::vector<int> &places, uint32_t mask, const char *option) {
    order_map order{};
    // Eight entries are taken as the full map whatever the mask, zeros for absent positions
    // included. With mask 0xFF both forms mean the same.
    if (places.size() == max_channels) {
        for (unsigned p = 0; p < max_channels; ++p) order[p] = int8_t(places[p]);
        return order;
    }
    if (places.size() != channels_in_mask(mask))
        throw usage_error(std::string(option) + " gives " + std::to_string(places.size()) +
                          " places, but the layout " + describe_mask(mask) + " has " +
                          std::to_string(channels_in_mask(mask)) +
                          " positions (give one place per position, or all 8 entries)");
    // The counts agree at this point, so `next` cannot run past the list. Mask 0x33 with places
    // 2,1,3,4 gives {2, 1, 0, 0, 3, 4, 0, 0}.
    size_t next = 0;
    for (unsigned p = 0; p < max_channels; ++p)
        if (mask >> p & 1u) order[p] = int8_t(places[next++]);
    return order;
}

// Gives each channel a position and records its 1-based place there. It is all or nothing: one
// channel that cannot be placed discards the whole map, since a partial mask would no longer match
// the channel count.
std::optional<channel_layout> layout_from_channel_map(const std::vector<int> &map) {
    if (map.empty() || map.size() > max_channels) return {};
    // The side pair stands in for the surround pair when there is no back pair.
    const bool has_back_pair =
        contains(map, SF_CHANNEL_MAP_REAR_LEFT) || contains(map, SF_CHANNEL_MAP_REAR_RIGHT);
    // Left, right, centre, LFE, side left, side right has no back pair, so the sides take 4 and 5
    // and the mask is 0x3F. With a back pair present they take 6 and 7, and the eight channels
    // give 0xFF.
    const int side_first = has_back_pair ? 6 : 4;
    channel_layout layout;
    for (size_t place = 0; place < map.size(); ++place) {
        int position = -1;
        switch (map[place]) {
            case SF_CHANNEL_MAP_MONO:
                // Mono has a position only as the sole channel; within a larger map it makes the
                // map unusable.
                position = map.size() == 1 ? 0 : -1;
                break;
            case SF_CHANNEL_MAP_LEFT:
            case SF_CHANNEL_MAP_FRONT_LEFT:
                position = 0;
                break;
            case SF_CHANNEL_MAP_RIGHT:
            case SF_CHANNEL_MAP_FRONT_RIGHT:
                position = 1;
                break;
            case SF_CHANNEL_MAP_CENTER:
            case SF_CHANNEL_MAP_FRONT_CENTER:
                position = 2;
                break;
            case SF_CHANNEL_MAP_LFE:
                position = 3;
                break;
            case SF_CHANNEL_MAP_REAR_LEFT:
                position = 4;
                break;
            case SF_CHANNEL_MAP_REAR_RIGHT:
                position = 5;
                break;
            case SF_CHANNEL_MAP_SIDE_LEFT:
                position = side_first;
                break;
            case SF_CHANNEL_MAP_SIDE_RIGHT:
                position = side_first + 1;
                break;
            case SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER:
                // Shares 6 and 7 with the side pair of a file that has back speakers; if both
                // occur, the second one meets a taken bit and the map is dropped.
                position = 6;
                break;
            case SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER:
                position = 7;
                break;
            default:
                break;
        }
        // Handled after the switch because its position depends on the other channels, wherever
        // they stand in the map. Left, right, back centre gives position 4 and mask 0x13; 5.1 with
        // side surrounds plus a back centre gives position 6 and mask 0x7F.
        if (map[place] == SF_CHANNEL_MAP_REAR_CENTER) {
            // A single back speaker: the first free pair, taken by its first member.
            const bool pair_45_used =
                contains(map, SF_CHANNEL_MAP_REAR_LEFT) ||
                contains(map, SF_CHANNEL_MAP_REAR_RIGHT) ||
                (!has_back_pair && (contains(map, SF_CHANNEL_MAP_SIDE_LEFT) ||
                                    contains(map, SF_CHANNEL_MAP_SIDE_RIGHT)));
            position = pair_45_used ? 6 : 4;
        }
        // Must come before the shift below, which a negative position would make undefined. The
        // bit test catches two channels on one position.
        if (position < 0 || (layout.mask >> position & 1u)) return {};
        layout.mask |= 1u << position;
        layout.order[size_t(position)] = int8_t(place + 1);
    }
    return layout;
}

// The test for a positive entry keeps absent positions, stored as 0, from matching place 0. If two
// positions hold the same place, the lower one is returned.
int position_at_place(const order_map &order, unsigned place) {
    for (unsigned p = 0; p < max_channels; ++p)
        if (order[p] > 0 && unsigned(order[p]) == place) return int(p);
    return -1;
}

// The reverse of layout_from_channel_map, though not always value for value: side surrounds that
// were read into positions 4 and 5 come out as rear left and right. A place that no position
// claims stays SF_CHANNEL_MAP_INVALID.
std::vector<int> channel_map_for(const channel_layout &layout, unsigned channels) {
    std::vector<int> map(channels, SF_CHANNEL_MAP_INVALID);
    for (unsigned place = 1; place <= channels; ++place) {
        int position = position_at_place(layout.order, place);
        if (position >= 0) map[place - 1] = channel_values[position];
    }
    // Position 0 alone would be labelled as a left channel. A single centre channel, mask 0x04,
    // keeps its centre value.
    if (channels == 1 && layout.mask == 0x01) map[0] = SF_CHANNEL_MAP_MONO;
    return map;
}

// The name list is built from the table, but the default masks are plain text that must be kept in
// step with default_channel_mask.
std::string layout_help() {
    std::string names = "Layout names:";
    size_t line_length = names.size();
    for (const named_layout &layout : named_layouts) {
        char entry_text[32];
        std::snprintf(entry_text, sizeof entry_text, " %s 0x%02X,", layout.name,
                      unsigned(layout.mask));
        const std::string entry = entry_text;
        // Breaks before an entry that would pass column 79. Each entry starts with a space, which
        // indents the continuation lines.
        if (line_length + entry.size() > 79) {
            names += "\n";
            line_length = 0;
        }
        names += entry;
        line_length += entry.size();
    }
    // The cut removes the comma after the last entry so that the full stop can take its place.
    return "Channel positions (mask bits): 0 FL, 1 FR, 2 FC, 3 LFE, 4 BL, 5 BR, 6 SL, 7 SR.\n" +
           names.substr(0, names.size() - 1) +
           ".\n"
           "Default masks by channel count: 1 0x01, 2 0x03, 3 0x07, 4 0x33, 5 0x37, 6 0x3F,\n"
           "7 0xF7, 8 0xFF.\n"
           "File channel maps (WAVE_FORMAT_EXTENSIBLE masks, CAF and AIFF layouts, as\n"
           "libsndfile reports them): left/front left -> FL, right/front right -> FR,\n"
           "centre -> FC, LFE -> LFE, back left/right -> BL/BR, side left/right -> SL/SR\n"
           "(BL/BR when the file has no back pair), front left/right of centre -> SL/SR,\n"
           "back centre -> BL (SL when BL/BR are taken), mono -> FL. A map with any other\n"
           "channel, or two channels on one position, is ignored: the defaults apply.\n"
           "Output files carry their layout: WAV files with more than two channels or a\n"
           "non-default layout are written as WAVE_FORMAT_EXTENSIBLE with its mask\n"
           "(which implies the standard channel order), CAF and AIFF get a channel\n"
           "layout when libsndfile knows one for the map.\n";
}

}  // namespace audioconvert
