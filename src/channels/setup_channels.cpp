// Deciding, once per converter, what the channel stage does: complete the
// order maps the host left out, then choose mixing (the masks differ),
// reordering (equal masks, different maps) or nothing. A mix also fixes its
// kernel here: one of the kernels it is handed, for the channel counts.
#include <bit>
#include <cstddef>
#include <cstring>

#include "channels/channels.h"

namespace audioconverter {

void default_order_map(uint32_t mask, int8_t map[8]) {
    int8_t counter = 0;
    for (unsigned i = 0; i < 8; ++i) map[i] = (mask >> i & 1u) ? ++counter : 0;
}

void channel_stage_setup(channel_stage *stage, const audio_converter_settings &s,
                         const mix_kernels &kernels) {
    stage->in_channels = s.in_channels;
    stage->out_channels = s.out_channels;
    stage->mix_needed = false;
    stage->reorder_needed = false;
    stage->mix_kernel = nullptr;
    stage->mix_words_kernel = nullptr;
    std::memcpy(stage->in_order, s.in_order, sizeof stage->in_order);
    std::memcpy(stage->out_order, s.out_order, sizeof stage->out_order);
    if (!s.in_order_set) default_order_map(s.in_channel_mask, stage->in_order);
    if (!s.out_order_set) default_order_map(s.out_channel_mask, stage->out_order);

    if (s.in_channel_mask != s.out_channel_mask) {
        stage->mix_needed = true;
        if (s.use_custom_matrix)
            std::memcpy(stage->mix_matrix,
                        reinterpret_cast<const unsigned char *>(&s) +
                            offsetof(audio_converter_settings, custom_matrix),
                        sizeof stage->mix_matrix);
        else
            build_mix_matrix(stage->mix_matrix, &s);
        permute_mix_matrix(stage->mix_matrix, stage->in_order, stage->out_order);
        const mix_weights weights =
            mix_weights_of(stage->mix_matrix, s.in_channels, s.out_channels);
        stage->mix_kernel = mix_kernel_of(kernels, s.in_channels, s.out_channels, weights);
        // Interleaved 32-bit little-endian PCM on a little-endian processor
        // is its samples' own words.
        const bool input_is_words = s.in_format == FORMAT_PCM && s.in_bits == 32 &&
                                    s.separate_in_channels == 0 &&
                                    std::endian::native == std::endian::little;
        if (input_is_words)
            stage->mix_words_kernel =
                mix_words_kernel_of(kernels, s.in_channels, s.out_channels, weights);
    } else {
        stage->reorder_needed =
            std::memcmp(stage->in_order, stage->out_order, sizeof stage->in_order) != 0;
    }
}

}  // namespace audioconverter
