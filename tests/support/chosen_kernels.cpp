/*
 * Looks up a codec or runs a mix kernel through the family that choose_kernel_family returns,
 * asking for that family again on each call and keeping no state between calls.
 */
#include "chosen_kernels.h"

#include "kernels/kernels.h"

namespace test_host {

const audioconverter::format_codec *chosen_codec(uint8_t format) {
    return audioconverter::format_codec_for(format, audioconverter::choose_kernel_family().codecs);
}

void chosen_mix(const double matrix[64], int32_t *const planes[8], uint32_t n, uint8_t in_channels,
                uint8_t out_channels) {
    audioconverter::mix_kernel_of(audioconverter::choose_kernel_family(), in_channels,
                                  out_channels)(matrix, planes, n, in_channels, out_channels);
}

}  // namespace test_host
