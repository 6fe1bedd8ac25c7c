// AES3 payload with AVX-512 byte permutes (formats/aes3_avx512.h).
//
// A pair of n-bit samples takes P = (n + 4) / 4 bytes; eight pairs (40, 48
// or 56 bytes) go through one 512-bit register in five steps:
//
// 1. The bits of every byte are reversed by two 64-entry byte permutes
//    indexed by the data itself: one looks up the low nibble (the index
//    uses the low six bits, and the table repeats every 16 entries), the
//    other the high nibble after a 16-bit shift right by 4. Byte j of a pair
//    is then byte j of the word A | 1 << n | B << (n + 4) | 1 << (2n + 4)
//    (see aes3.cpp).
// 2. One byte permute spreads the pairs into 32-bit lanes, two per pair:
//    A's lane takes the pair's bytes 0 to 3, B's lane the four bytes from
//    byte (n + 4) / 8, where B starts at bit (n + 4) % 8.
// 3. A variable shift left moves each sample to the top of its lane (the
//    bits above it fall off), and a mask clears what is left below it (the
//    auxiliary bits): the internal samples, A then B, pair after pair.
// 4. One byte permute keeps the top m bytes of each lane: the samples as
//    m-byte little-endian PCM (m = 4: the internal samples themselves).
// 5. One store of the 16 samples: a whole 64-byte store while the output
//    has room for it (its bytes past the group's are the next group's, and
//    that group's store overwrites them).
//
// The last groups, where a whole load or store would reach past the bytes
// given, go the same way through masked loads and stores, so nothing
// beyond them is read or written.
#include "formats/aes3_avx512.h"

#if defined(AUDIOCONVERTER_X86)

#include <immintrin.h>

#include <array>
#include <cstddef>

#include "formats/interleave_words.h"

namespace audioconverter {
namespace {

using byte_table = std::array<uint8_t, 64>;

constexpr uint8_t reversed_nibble(unsigned v) {
    return uint8_t((v & 1) << 3 | (v & 2) << 1 | (v & 4) >> 1 | (v & 8) >> 3);
}

// Indexed by a byte's low six bits: its low nibble reversed, in the upper
// half of the byte ...
constexpr byte_table low_nibble_reversed = [] {
    byte_table t{};
    for (unsigned j = 0; j < 64; ++j) t[j] = uint8_t(reversed_nibble(j & 15) << 4);
    return t;
}();
// ... and by a byte's high nibble (in the index's low four bits): that
// nibble reversed, in the lower half.
constexpr byte_table high_nibble_reversed = [] {
    byte_table t{};
    for (unsigned j = 0; j < 64; ++j) t[j] = reversed_nibble(j & 15);
    return t;
}();

template <unsigned Bits>
struct pair_layout {
    static constexpr unsigned bytes = (Bits + 4) / 4;  // of a pair: 5, 6 or 7
    static constexpr unsigned b_byte = (Bits + 4) / 8;
    static constexpr unsigned b_bit = (Bits + 4) % 8;
};

// Step 2: byte j of lane d comes from byte j of the pair (A) or from byte
// b_byte + j (B) of pair d / 2.
template <unsigned Bits>
constexpr byte_table spread_table = [] {
    using layout = pair_layout<Bits>;
    byte_table t{};
    for (unsigned d = 0; d < 16; ++d)
        for (unsigned j = 0; j < 4; ++j)
            t[4 * d + j] = uint8_t(d / 2 * layout::bytes + (d % 2 == 1 ? layout::b_byte : 0) + j);
    return t;
}();

// Step 4: the top OutBytes bytes of each lane, packed; the bytes past the
// 16 samples are never stored.
template <unsigned OutBytes>
constexpr byte_table top_bytes_table = [] {
    byte_table t{};
    for (unsigned k = 0; k < 16 * OutBytes && k < 64; ++k)
        t[k] = uint8_t(4 * (k / OutBytes) + 4 - OutBytes + k % OutBytes);
    return t;
}();

__attribute__((target("avx512f"))) inline __m512i table_of(const byte_table &t) {
    return _mm512_loadu_si512(t.data());
}

constexpr __mmask64 first_bytes(unsigned n) {
    return n >= 64 ? ~__mmask64{0} : (__mmask64{1} << n) - 1;
}

// Byte permute and variable shift with every lane kept: the same
// instructions as the unmasked intrinsics, whose undefined merge operand
// this compiler's headers warn about.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline __m512i permute_bytes(__m512i index,
                                                                                    __m512i table) {
    return _mm512_maskz_permutexvar_epi8(~__mmask64{0}, index, table);
}
__attribute__((target("avx512f"))) inline __m512i shift_left(__m512i x, __m512i counts) {
    return _mm512_maskz_sllv_epi32(__mmask16(0xFFFF), x, counts);
}

// Steps 1 to 4 on the (up to) eight pairs in x.
template <unsigned Bits, unsigned OutBytes>
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline __m512i convert_group(
    __m512i x, __m512i low_table, __m512i high_table, __m512i spread, __m512i shifts,
    __m512i top_bytes) {
    const __m512i reversed = _mm512_or_si512(permute_bytes(x, low_table),
                                             permute_bytes(_mm512_srli_epi16(x, 4), high_table));
    __m512i samples = shift_left(permute_bytes(spread, reversed), shifts);
    // The bits below the sample matter only where an output byte keeps them.
    if constexpr (8 * OutBytes > Bits)
        samples = _mm512_and_si512(samples, _mm512_set1_epi32(int32_t(~0u << (32 - Bits))));
    return permute_bytes(top_bytes, samples);
}

template <unsigned Bits, unsigned OutBytes>
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void aes3_to_pcm_vbmi(const uint8_t *source,
                                                                             uint8_t *destination,
                                                                             uint32_t samples) {
    using layout = pair_layout<Bits>;
    const __m512i low_table = table_of(low_nibble_reversed);
    const __m512i high_table = table_of(high_nibble_reversed);
    const __m512i spread = table_of(spread_table<Bits>);
    const __m512i top_bytes = table_of(top_bytes_table<OutBytes>);
    const __m512i shifts = _mm512_set_epi32(
        32 - Bits - layout::b_bit, 32 - Bits, 32 - Bits - layout::b_bit, 32 - Bits,
        32 - Bits - layout::b_bit, 32 - Bits, 32 - Bits - layout::b_bit, 32 - Bits,
        32 - Bits - layout::b_bit, 32 - Bits, 32 - Bits - layout::b_bit, 32 - Bits,
        32 - Bits - layout::b_bit, 32 - Bits, 32 - Bits - layout::b_bit, 32 - Bits);
    // Whole 64-byte loads and stores while they stay inside the input and
    // the output. A store of fewer than 64 output bytes also writes bytes
    // of the next group, which that group's store then overwrites.
    constexpr uint32_t whole_load_pairs = 64 / layout::bytes + 1;
    constexpr uint32_t whole_store_pairs = (64 + 2 * OutBytes - 1) / (2 * OutBytes);
    constexpr uint32_t whole_pairs =
        whole_load_pairs > whole_store_pairs ? whole_load_pairs : whole_store_pairs;
    const uint32_t pairs = samples / 2;
    uint32_t i = 0;
    for (; i + whole_pairs <= pairs; i += 8) {
        const __m512i x = _mm512_loadu_si512(source + size_t{i} * layout::bytes);
        _mm512_storeu_si512(
            destination + size_t{i} * 2 * OutBytes,
            convert_group<Bits, OutBytes>(x, low_table, high_table, spread, shifts, top_bytes));
    }
    for (; i < pairs; i += 8) {
        const unsigned n = pairs - i < 8 ? pairs - i : 8;
        const __m512i x = _mm512_maskz_loadu_epi8(first_bytes(n * layout::bytes),
                                                  source + size_t{i} * layout::bytes);
        const __m512i out =
            convert_group<Bits, OutBytes>(x, low_table, high_table, spread, shifts, top_bytes);
        _mm512_mask_storeu_epi8(destination + size_t{i} * 2 * OutBytes,
                                first_bytes(n * 2 * OutBytes), out);
    }
}

template <unsigned Bits>
sample_pair_fn to_pcm_of(uint8_t out_bits) {
    switch (out_bits) {
        case 16:
            return aes3_to_pcm_vbmi<Bits, 2>;
        case 24:
            return aes3_to_pcm_vbmi<Bits, 3>;
        case 32:
            return aes3_to_pcm_vbmi<Bits, 4>;
        default:
            return nullptr;
    }
}

// Planes by way of the interleaved internal samples of a block of frames,
// which stays in the first-level cache.
template <unsigned Bits>
void to_planes(int32_t *const planes[8], const uint8_t *source, uint32_t frames,
               unsigned channels) {
    constexpr uint32_t block_samples = 2048;  // 8 KiB
    const uint32_t block_frames = block_samples / channels;
    const uint32_t frame_bytes = pair_layout<Bits>::bytes * channels / 2;
    int32_t words[block_samples];
    int32_t *out[8] = {};
    for (unsigned c = 0; c < channels; ++c) out[c] = planes[c];
    for (uint32_t start = 0; start < frames; start += block_frames) {
        const uint32_t n = frames - start < block_frames ? frames - start : block_frames;
        aes3_to_pcm_vbmi<Bits, 4>(source + size_t{start} * frame_bytes,
                                  reinterpret_cast<uint8_t *>(words), n * channels);
        deinterleave_words_avx512(out, reinterpret_cast<const uint8_t *>(words), n, channels);
        for (unsigned c = 0; c < channels; ++c) out[c] += n;
    }
}

}  // namespace

sample_pair_fn aes3_to_pcm_avx512(uint8_t in_bits, uint8_t out_bits) {
    switch (in_bits) {
        case 16:
            return to_pcm_of<16>(out_bits);
        case 20:
            return to_pcm_of<20>(out_bits);
        case 24:
            return to_pcm_of<24>(out_bits);
        default:
            return nullptr;
    }
}

void aes3_to_planes_avx512(int32_t *const planes[8], const uint8_t *source, uint32_t frames,
                           uint8_t channels, uint8_t bits) {
    if (channels < 2 || channels > 8 || channels % 2 != 0) return;
    switch (bits) {
        case 16:
            return to_planes<16>(planes, source, frames, channels);
        case 20:
            return to_planes<20>(planes, source, frames, channels);
        case 24:
            return to_planes<24>(planes, source, frames, channels);
        default:
            return;
    }
}

}  // namespace audioconverter

#endif
