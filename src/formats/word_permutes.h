// The permutes that move 32-bit words between interleaved frames and planes
// in AVX-512 registers, for 6 and 8 channels: the word loops of the AVX-512
// codecs (interleave_words.cpp) and the mixing kernels that read 32-bit PCM
// as it lies (kernels/avx512.cpp) share them.
//
// Eight frames at a time: the words of eight frames fill Channels / 2
// registers of 16 words, and so do eight words of every plane (two planes to
// a register). Each output register takes its 16 words from at most four of
// those registers, by two two-register permutes and a blend.
#pragma once

#include <immintrin.h>

#include <array>
#include <cstdint>

namespace audioconverter {

// Where each of 16 output words comes from: register and word within it.
struct word_sources {
    std::array<int32_t, 16> first;   // index into registers 0 and 1 (32 words)
    std::array<int32_t, 16> second;  // index into registers 2 and 3
    uint16_t from_second;            // words taken from registers 2 and 3
};

constexpr word_sources sources_of(const std::array<int32_t, 16> &global) {
    word_sources w{};
    for (unsigned j = 0; j < 16; ++j) {
        const int32_t g = global[j];  // register g / 16, word g % 16
        if (g < 32) {
            w.first[j] = g;
        } else {
            w.second[j] = g - 32;
            w.from_second = uint16_t(w.from_second | 1u << j);
        }
    }
    return w;
}

// Deinterleaving: word k (k < 8) of plane c is word c + Channels k of the
// frames' registers.
template <unsigned Channels>
constexpr word_sources plane_sources(unsigned c) {
    std::array<int32_t, 16> g{};
    for (unsigned k = 0; k < 16; ++k) g[k] = k < 8 ? int32_t(c + Channels * k) : 0;
    return sources_of(g);
}

// Interleaving: word j of output register r is frame w / Channels, channel
// w % Channels (w = 16 r + j), held in plane register c / 2 at word
// (c % 2) * 8 + frame.
template <unsigned Channels>
constexpr word_sources frame_sources(unsigned r) {
    std::array<int32_t, 16> g{};
    for (unsigned j = 0; j < 16; ++j) {
        const unsigned w = 16 * r + j, frame = w / Channels, c = w % Channels;
        g[j] = int32_t(16 * (c / 2) + (c % 2) * 8 + frame);
    }
    return sources_of(g);
}

// The tables of plane_sources for every channel.
template <unsigned Channels>
inline constexpr std::array<word_sources, Channels> plane_source_tables = [] {
    std::array<word_sources, Channels> t{};
    for (unsigned c = 0; c < Channels; ++c) t[c] = plane_sources<Channels>(c);
    return t;
}();

// The tables of frame_sources for every output register.
template <unsigned Channels>
inline constexpr std::array<word_sources, Channels / 2> frame_source_tables = [] {
    std::array<word_sources, Channels / 2> t{};
    for (unsigned r = 0; r < Channels / 2; ++r) t[r] = frame_sources<Channels>(r);
    return t;
}();

// GCC 12's AVX-512 intrinsics start some results from an undefined vector,
// which its uninitialised-value warning reports; nothing is read from it.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

__attribute__((target("avx512f"))) inline __m512i gather_words(const __m512i regs[4],
                                                               const word_sources &w) {
    const __m512i low =
        _mm512_permutex2var_epi32(regs[0], _mm512_loadu_si512(w.first.data()), regs[1]);
    if (w.from_second == 0) return low;
    const __m512i high =
        _mm512_permutex2var_epi32(regs[2], _mm512_loadu_si512(w.second.data()), regs[3]);
    return _mm512_mask_blend_epi32(w.from_second, low, high);
}

// The registers of eight frames of Channels words at `source` (registers
// beyond Channels / 2 repeat the first, never read past the frames).
template <unsigned Channels>
__attribute__((target("avx512f"))) inline void load_eight_frames(const uint8_t *source,
                                                                 __m512i regs[4]) {
    constexpr unsigned registers = Channels / 2;
    for (unsigned r = 0; r < 4; ++r)
        regs[r] = _mm512_loadu_si512(source + 64 * (r < registers ? r : 0));
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace audioconverter
