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

// automatic: the ITU fold where there is one (a fold into a layout up to
// 5.1), else the library's matrix.
enum class downmix { automatic, library, itu };

// "library" or "itu" (also "lo-ro", "bs775"), "" for the default; nothing
// for another name.
std::optional<downmix> parse_downmix(const std::string &name);
const char *downmix_label(downmix d);

// The ITU-R BS.775 fold into a layout up to 5.1 (its positions among FL FR
// FC LFE BL BR, with the front pair, or mono: 0x01 or the centre 0x04).
// Each input position that the output has keeps weight 1; the centre goes
// into the front pair at -3 dB where the output has no centre, the LFE is
// dropped where it has no LFE. Surrounds: into an output without surrounds,
// each member into its front side at -3 dB (Lo/Ro; a lone member into both
// sides at -3 dB); into the surround pair, a whole pair as it is, two whole
// pairs (7.1's back and side pairs) at -3 dB each, a lone member (a back
// centre) at -3 dB into both. Mono adds the two front sides. A fold into
// the fronts alone is scaled so that no output's weights add up to more
// than 1 (a full-scale input cannot clip); a fold that keeps surrounds
// keeps every level (7.1 to 5.1 lowers nothing). Nothing for other
// output layouts.
std::optional<position_matrix> itu_fold(uint32_t in_mask, uint32_t out_mask);

// The weights the library mixes with for these settings (after defaults),
// in plane order: element i * 8 + j is input plane i into output plane j.
// Measured by converting one full-scale impulse per input channel at 32
// bits; nothing when the library refuses the settings.
std::optional<std::vector<double>> measured_weights(const audio_converter_settings &effective);

}  // namespace audioconvert
