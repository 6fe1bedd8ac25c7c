// The defaults a settings record takes where a field is 0, shared by
// validation and converter creation.
#pragma once

#include <cstdint>

#include "audio_converter.h"

namespace audioconverter {

// The six default rules, in order, each seeing the results before it.
void apply_setting_defaults(audio_converter_settings *settings);

// The default input mask for a channel count of 1 to 8.
uint32_t default_channel_mask(uint8_t channels);

}  // namespace audioconverter
