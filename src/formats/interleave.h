// Frame-major loops shared by the interleaved codecs (one sample per channel
// per frame, channel order 0 .. channels - 1). A codec supplies a sample type
// with a byte size and two ways to reach one sample:
//
// - read / write, byte by byte: the definition of the format, used by the
//   reference loops;
// - load / store, through whole machine words (little-endian hosts only),
//   which the compiler turns into plain moves and vector code. A sample of
//   3 bytes is loaded and stored as a 4-byte word (`word` = 4): the load
//   also reads the first byte of the next sample and ignores it, the store
//   also writes one byte that the next sample's store then overwrites, so
//   the frames are stored in ascending order and the last frame, whose word
//   would reach past the buffer, goes byte by byte.
//
// Both give the same bytes and samples; the tests hold the wide loops to
// the reference loops. The loops pick the channel count once per call and
// walk the frames once.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace audioconverter {

// Whether the word-access loops apply on this host (they assume
// little-endian words).
inline constexpr bool wide_codecs = std::endian::native == std::endian::little;

// Unaligned little-endian word access, for the sample types' load/store.
inline uint32_t load_u32(const uint8_t *p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void store_u16(uint8_t *p, uint16_t v) { std::memcpy(p, &v, sizeof v); }
inline void store_u32(uint8_t *p, uint32_t v) { std::memcpy(p, &v, sizeof v); }

enum class loop_kind { reference, wide };

// Always inlined, so that a caller compiled for a wider instruction set (see
// pcm.cpp) gets the loop compiled for it too.
template <typename Sample, unsigned Channels, loop_kind Kind>
[[gnu::always_inline]] inline void decode_frames(int32_t *const planes[8], const uint8_t *source,
                                                 uint32_t frames) {
    int32_t *out[Channels];
    for (unsigned c = 0; c < Channels; ++c) out[c] = planes[c];
    uint32_t i = 0;
    if constexpr (Kind == loop_kind::wide) {
        const uint32_t by_words = Sample::word > Sample::bytes && frames > 0 ? frames - 1 : frames;
        for (; i < by_words; ++i)
            for (unsigned c = 0; c < Channels; ++c)
                out[c][i] = Sample::load(source + (size_t{i} * Channels + c) * Sample::bytes);
    }
    for (; i < frames; ++i)
        for (unsigned c = 0; c < Channels; ++c)
            out[c][i] = Sample::read(source + (size_t{i} * Channels + c) * Sample::bytes);
}

template <typename Sample, unsigned Channels, loop_kind Kind>
[[gnu::always_inline]] inline void encode_frames(const int32_t *const planes[8],
                                                 uint8_t *destination, uint32_t frames) {
    const int32_t *in[Channels];
    for (unsigned c = 0; c < Channels; ++c) in[c] = planes[c];
    uint32_t i = 0;
    if constexpr (Kind == loop_kind::wide) {
        const uint32_t by_words = Sample::word > Sample::bytes && frames > 0 ? frames - 1 : frames;
        for (; i < by_words; ++i)
            for (unsigned c = 0; c < Channels; ++c)
                Sample::store(destination + (size_t{i} * Channels + c) * Sample::bytes, in[c][i]);
    }
    for (; i < frames; ++i)
        for (unsigned c = 0; c < Channels; ++c)
            Sample::write(destination + (size_t{i} * Channels + c) * Sample::bytes, in[c][i]);
}

template <typename Sample, loop_kind Kind = loop_kind::wide>
void decode_interleaved_samples(int32_t *const planes[8], const uint8_t *source, uint32_t frames,
                                uint8_t channels) {
    constexpr loop_kind k = wide_codecs ? Kind : loop_kind::reference;
    switch (channels) {
        case 1:
            return decode_frames<Sample, 1, k>(planes, source, frames);
        case 2:
            return decode_frames<Sample, 2, k>(planes, source, frames);
        case 3:
            return decode_frames<Sample, 3, k>(planes, source, frames);
        case 4:
            return decode_frames<Sample, 4, k>(planes, source, frames);
        case 5:
            return decode_frames<Sample, 5, k>(planes, source, frames);
        case 6:
            return decode_frames<Sample, 6, k>(planes, source, frames);
        case 7:
            return decode_frames<Sample, 7, k>(planes, source, frames);
        case 8:
            return decode_frames<Sample, 8, k>(planes, source, frames);
        default:
            return;
    }
}

template <typename Sample, loop_kind Kind = loop_kind::wide>
void encode_interleaved_samples(const int32_t *const planes[8], uint8_t *destination,
                                uint32_t frames, uint8_t channels) {
    constexpr loop_kind k = wide_codecs ? Kind : loop_kind::reference;
    switch (channels) {
        case 1:
            return encode_frames<Sample, 1, k>(planes, destination, frames);
        case 2:
            return encode_frames<Sample, 2, k>(planes, destination, frames);
        case 3:
            return encode_frames<Sample, 3, k>(planes, destination, frames);
        case 4:
            return encode_frames<Sample, 4, k>(planes, destination, frames);
        case 5:
            return encode_frames<Sample, 5, k>(planes, destination, frames);
        case 6:
            return encode_frames<Sample, 6, k>(planes, destination, frames);
        case 7:
            return encode_frames<Sample, 7, k>(planes, destination, frames);
        case 8:
            return encode_frames<Sample, 8, k>(planes, destination, frames);
        default:
            return;
    }
}

}  // namespace audioconverter
