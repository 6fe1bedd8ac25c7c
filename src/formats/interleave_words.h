// Moving 32-bit words between interleaved frames (channel order 0 ..
// channels - 1, little-endian words) and planes, unchanged: the step that
// 32-bit PCM decoding and encoding are, and the one the float encoder's
// blocks end with. Any channel count from 1 to 8 (others: nothing moved).
#pragma once

#include <cstdint>

#include "base/architecture.h"

namespace audioconverter {

void deinterleave_words(int32_t *const planes[8], const uint8_t *source, uint32_t frames,
                        unsigned channels);
void interleave_words(const int32_t *const planes[8], uint8_t *destination, uint32_t frames,
                      unsigned channels);

#if defined(AUDIOCONVERTER_X86)
// The same with AVX-512 for 6 and 8 channels (the others as above), for the
// codecs of the registry's AVX-512 family.
void deinterleave_words_avx512(int32_t *const planes[8], const uint8_t *source, uint32_t frames,
                               unsigned channels);
void interleave_words_avx512(const int32_t *const planes[8], uint8_t *destination, uint32_t frames,
                             unsigned channels);
#endif

}  // namespace audioconverter
