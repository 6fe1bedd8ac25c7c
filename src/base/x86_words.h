// The x86 helpers that move 32-bit words between interleaved frames and
// planes in vector registers, shared by the codecs of formats/ and the lane
// files of kernels/. The words only move.
//
// SSE2 (frame_words_by_pairs): the channels of four frames apart, for the
// lane types whose ints are four words (kernels/sse2.cpp,
// kernels/avx2.cpp). Compiled for the baseline and always inlined, so that
// it becomes part of the caller's code for the caller's instruction set.
//
// AVX-512 (the word permutes), for 6 and 8 channels: the word loops of the
// AVX-512 codecs (formats/interleave_words.cpp) and the mixing kernels that
// read 32-bit PCM as it lies (kernels/avx512.cpp). Eight frames at a time:
// the words of eight frames fill Channels / 2 registers of 16 words, and so
// do eight words of every plane (two planes to a register). Each output
// register takes its 16 words from at most four of those registers, by two
// two-register permutes and a blend.
#pragma once

#include "base/architecture.h"

#if defined(AUDIOCONVERTER_X86)

#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace audioconverter {

// The 64-bit piece of channel pair q of frame f, `frame` bytes a frame.
__attribute__((always_inline)) inline __m128i pair_piece(const uint8_t *p, size_t frame, size_t f,
                                                         unsigned q) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p + f * frame + 8 * q));
}

// Channels travel in pairs: the 64-bit piece of pair q of each of the four
// frames, two pieces to a register, then one shuffle gives the four words
// of channel 2q and another those of 2q + 1. Any even count. x[c] lane i is
// word c of frame i.
template <unsigned Channels>
__attribute__((always_inline)) inline void frame_words_by_pairs(const uint8_t *p,
                                                                __m128i x[Channels]) {
    static_assert(Channels % 2 == 0 && Channels <= 8);
    constexpr size_t frame = 4 * Channels;
    for (unsigned q = 0; q < Channels / 2; ++q) {
        const __m128 a = _mm_castsi128_ps(
            _mm_unpacklo_epi64(pair_piece(p, frame, 0, q), pair_piece(p, frame, 1, q)));
        const __m128 b = _mm_castsi128_ps(
            _mm_unpacklo_epi64(pair_piece(p, frame, 2, q), pair_piece(p, frame, 3, q)));
        x[2 * q] = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
        x[2 * q + 1] = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
    }
}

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

#endif
