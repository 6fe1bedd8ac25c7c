// Downmix matrices the tool offers besides the library's own, and the
// weights a converter actually mixes with, measured through the library so
// that --info shows what the conversion will do.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "audio_converter.h"

namespace audioconvert {

// 8 x 8 weights, row r the input position, column c the output position.
using position_matrix = std::array<double, 64>;

enum class downmix { library, itu };

// "library" or "itu" (also "lo-ro", "bs775"); nothing for another name.
std::optional<downmix> parse_downmix(const std::string &name);
const char *downmix_label(downmix d);

// The ITU-R BS.775 Lo/Ro fold: Lo = FL + h FC + h (left surrounds),
// Ro = FR + h FC + h (right surrounds), h = -3 dB, the LFE dropped; a lone
// member of a surround pair goes into both sides at -3 dB. For a mono
// output (the centre position, 0x04) the two sides are added. Scaled down
// so that no output's weights add up to more than 1, so a full-scale input
// cannot clip. Nothing when the output is neither stereo nor one channel.
std::optional<position_matrix> itu_lo_ro(uint32_t in_mask, uint32_t out_mask);

// The weights the library mixes with for these settings (after defaults),
// in plane order: element i * 8 + j is input plane i into output plane j.
// Measured by converting one full-scale impulse per input channel at 32
// bits; nothing when the library refuses the settings.
std::optional<std::vector<double>> measured_weights(const audio_converter_settings &effective);

}  // namespace audioconvert
