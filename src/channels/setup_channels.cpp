// Deciding, once per converter, what the channel stage does: complete the
// order maps the host left out, then choose mixing (the masks differ),
// reordering (equal masks, different maps) or nothing. A mix also fixes its
// kernel here: the converter's kernel family's, for the channel counts.
#include <cstring>

#include "channels/channels.h"
#include "core/converter.h"

namespace audioconverter {

void default_order_map(uint32_t mask, int8_t map[8]) {
    int8_t counter = 0;
    for (unsigned i = 0; i < 8; ++i) map[i] = (mask >> i & 1u) ? ++counter : 0;
}

int setup_channels(audio_converter *converter) {
    audio_converter_settings &s = converter->settings;
    converter->mix_needed = 0;
    converter->reorder_needed = 0;
    converter->mix_kernel = nullptr;
    if (!s.in_order_set) default_order_map(s.in_channel_mask, s.in_order);
    if (!s.out_order_set) default_order_map(s.out_channel_mask, s.out_order);

    if (s.in_channel_mask != s.out_channel_mask) {
        converter->mix_needed = 1;
        if (s.use_custom_matrix)
            std::memcpy(converter->mix_matrix, reinterpret_cast<const unsigned char *>(&s) +
                                                   offsetof(audio_converter_settings, custom_matrix),
                        sizeof converter->mix_matrix);
        else
            build_mix_matrix(converter->mix_matrix, &s);
        permute_mix_matrix(converter->mix_matrix, s.in_order, s.out_order);
        converter->mix_kernel = mix_kernel_of(*converter->kernels, s.in_channels, s.out_channels);
    } else {
        converter->reorder_needed = std::memcmp(s.in_order, s.out_order, sizeof s.in_order) != 0;
    }
    return 0;
}

}  // namespace audioconverter
