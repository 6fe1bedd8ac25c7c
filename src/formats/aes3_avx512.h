// AES3 payload decoded eight channel pairs at a time with AVX-512 byte
// permutes (VBMI), for the codec set of the registry's avx512vbmi family.
// Only for processors with AVX-512 F, BW and VBMI; the registry makes sure
// nothing else reaches these.
#pragma once

#include <cstdint>

#include "base/architecture.h"
#include "formats/sample_pairs.h"

namespace audioconverter {

#if defined(AUDIOCONVERTER_X86)

// The converter of AES3 payload with `in_bits`-bit samples (16, 20, 24) to
// little-endian PCM of `out_bits` (16, 24, 32), samples of whole channel
// pairs, with the bytes of the reference decoder followed by the reference
// PCM encoder; null for other depths. Reads and writes nothing beyond the
// samples it is given.
sample_pair_fn aes3_to_pcm_avx512(uint8_t in_bits, uint8_t out_bits);

// Decodes `frames` whole frames of AES3 payload (no headers) into
// planes[0 .. channels - 1] (2, 4, 6 or 8 channels; 16, 20 or 24 bits).
void aes3_to_planes_avx512(int32_t *const planes[8], const uint8_t *source, uint32_t frames,
                           uint8_t channels, uint8_t bits);
#endif

}  // namespace audioconverter
