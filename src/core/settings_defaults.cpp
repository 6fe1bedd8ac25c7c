// The defaults a settings record takes where a field is 0. Validation and
// converter creation apply the same rules in the same order, so both see the
// same values.
#include "core/settings_defaults.h"

namespace audioconverter {

uint32_t default_channel_mask(uint8_t channels) {
    static constexpr uint32_t masks[9] = {0, 0x01, 0x03, 0x07, 0x33, 0x37, 0x3F, 0xF7, 0xFF};
    return channels <= 8 ? masks[channels] : 0;
}

void apply_setting_defaults(audio_converter_settings *s) {
    if (s->in_channel_mask == 0) s->in_channel_mask = default_channel_mask(s->in_channels);
    if (s->out_channel_mask == 0) s->out_channel_mask = s->in_channel_mask;
    if (s->out_bits == 0) s->out_bits = s->in_bits;
    if (s->out_channels == 0) s->out_channels = s->in_channels;
    if (s->out_format == 0) s->out_format = s->in_format;
    if (s->out_sample_rate == 0) s->out_sample_rate = s->in_sample_rate;
}

}  // namespace audioconverter
