// The mixing matrix: built from the masks, permuted into plane order, applied
// to each batch.
#include "channels/channels.h"

namespace audioconverter {

int build_mix_matrix(double matrix[64], const audio_converter_settings * /*settings*/) {
    for (int k = 0; k < 64; ++k) matrix[k] = 0.0;
    return 0;  // not built yet: audioConverterNew refuses settings that need it
}

void permute_mix_matrix(double /*matrix*/[64], const int8_t /*in_order*/[8],
                        const int8_t /*out_order*/[8]) {}

int apply_mix_matrix(const double /*matrix*/[64], int32_t *const /*planes*/[8], uint32_t /*n*/,
                     uint8_t /*in_channels*/, uint8_t /*out_channels*/) {
    return 1;  // not built yet: audioConverterNew refuses settings that need it
}

}  // namespace audioconverter
