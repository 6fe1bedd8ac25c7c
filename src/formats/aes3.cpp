// AES3 data packets (format 4): a 4-byte header, then frames of channel
// pairs, each sample sent least significant bit first and followed by four
// auxiliary bits.
//
// Header: one big-endian word, bits 31-16 the payload size in bytes, 15-14
// the channel code (2, 4, 6, 8 channels -> 0..3), 13-6 a channel
// identification, 5-4 the bits code (16, 20, 24 bits -> 0..2), 3-0
// alignment bits that must be 0.
//
// Pairs: a pair of n-bit samples A, B takes 2 x (n + 4) bits. Read in stream
// order (each byte from its top bit down) they are A's bits from the least
// significant up, A's auxiliary bits 1 0 0 0, then the same for B. Gathering
// those stream bits into a word, first stream bit as bit 0, gives
//     A | 1 << n | B << (n + 4) | 1 << (2n + 4),
// and each stream byte is one byte of that word with its bit order reversed.
// So both directions work on one 64-bit word per pair and reverse the bits
// of all its bytes at once; the depth is a compile-time constant of the loop.
//
// Decoding reads a continuous stream of packets that the caller may split
// anywhere: the packet reader's counter (packet_reader::remaining) keeps the payload
// bytes left in the current packet, bytes that do not complete a header or a
// frame are left unconsumed for the caller to offer again, and a header is
// expected at every frame boundary where the counter is 0 or below. The
// counter is tested only between frames, as the encoder writes whole frames
// per packet; a header is always followed by at least one frame, and is
// consumed only together with that frame.
#include <bit>
#include <cstddef>
#include <cstring>

#include "formats/aes3_avx512.h"
#include "formats/formats.h"
#include "formats/sample_pairs.h"

#if defined(AUDIOCONVERTER_X86)
#include <immintrin.h>
#endif

namespace audioconverter {
namespace {

// Reverses the bit order within each of the 8 bytes of x.
constexpr uint64_t reverse_bits_in_bytes(uint64_t x) {
    x = (x >> 1 & 0x5555555555555555u) | (x & 0x5555555555555555u) << 1;
    x = (x >> 2 & 0x3333333333333333u) | (x & 0x3333333333333333u) << 2;
    x = (x >> 4 & 0x0F0F0F0F0F0F0F0Fu) | (x & 0x0F0F0F0F0F0F0F0Fu) << 4;
    return x;
}

// -1 for a count or depth the header has no code for.
constexpr int32_t channel_code_of(uint8_t channels) {
    return channels == 2 ? 0 : channels == 4 ? 1 : channels == 6 ? 2 : channels == 8 ? 3 : -1;
}
constexpr int32_t bits_code_of(uint8_t bits) {
    return bits == 16 ? 0 : bits == 20 ? 1 : bits == 24 ? 2 : -1;
}

template <unsigned Bits>
struct aes3_pair {
    static constexpr unsigned bytes = (Bits + 4) / 4;  // 5, 6 or 7
    static constexpr uint64_t mask = (uint64_t{1} << Bits) - 1;
    static constexpr uint64_t aux = uint64_t{1} << Bits | uint64_t{1} << (2 * Bits + 4);

    static void write(uint8_t *p, int32_t a, int32_t b) {
        const uint64_t word = uint64_t(uint32_t(a) >> (32 - Bits)) |
                              uint64_t(uint32_t(b) >> (32 - Bits)) << (Bits + 4) | aux;
        const uint64_t stream = reverse_bits_in_bytes(word);
        for (unsigned j = 0; j < bytes; ++j) p[j] = uint8_t(stream >> (8 * j));
    }
    static void read(const uint8_t *p, int32_t *a, int32_t *b) {
        uint64_t stream = 0;
        for (unsigned j = 0; j < bytes; ++j) stream |= uint64_t(p[j]) << (8 * j);
        samples_of(reverse_bits_in_bytes(stream), a, b);
    }
    // `word`: the pair's bytes with their bits already reversed, first
    // byte lowest; bytes beyond the pair are ignored.
    static void samples_of(uint64_t word, int32_t *a, int32_t *b) {
        *a = int32_t(uint32_t(word & mask) << (32 - Bits));
        *b = int32_t(uint32_t(word >> (Bits + 4) & mask) << (32 - Bits));
    }
};

template <unsigned Bits, unsigned Channels>
void encode_frames_aes3(const int32_t *const planes[8], uint8_t *destination, uint32_t frames) {
    const int32_t *in[Channels];
    for (unsigned c = 0; c < Channels; ++c) in[c] = planes[c];
    for (uint32_t i = 0; i < frames; ++i) {
        for (unsigned k = 0; k < Channels; k += 2) {
            aes3_pair<Bits>::write(destination, in[k][i], in[k + 1][i]);
            destination += aes3_pair<Bits>::bytes;
        }
    }
}

// Decodes `frames` whole frames into frames first .. first + frames - 1,
// pair by pair, byte by byte: the reference.
template <unsigned Bits, unsigned Channels>
void decode_frames_aes3(int32_t *const planes[8], uint32_t first, const uint8_t *source,
                        uint32_t frames) {
    int32_t *out[Channels];
    for (unsigned c = 0; c < Channels; ++c) out[c] = planes[c] + first;
    for (uint32_t i = 0; i < frames; ++i) {
        for (unsigned k = 0; k < Channels; k += 2) {
            aes3_pair<Bits>::read(source, &out[k][i], &out[k + 1][i]);
            source += aes3_pair<Bits>::bytes;
        }
    }
}

// The same in blocks (little-endian hosts): the bits of a block's bytes are
// reversed eight bytes at a time into a buffer with room to spare after
// them (a loop the compiler vectorises), and each pair is then one 8-byte
// load from the buffer.
constexpr uint32_t block_words = 512;  // 4096 bytes

template <unsigned Bits, unsigned Channels>
void decode_frames_aes3_blocks(int32_t *const planes[8], uint32_t first, const uint8_t *source,
                               uint32_t frames) {
    using pair = aes3_pair<Bits>;
    constexpr uint32_t frame_bytes = pair::bytes * Channels / 2;
    constexpr uint32_t block_frames = (block_words - 1) * 8 / frame_bytes;
    uint64_t reversed[block_words];
    int32_t *out[Channels];
    for (unsigned c = 0; c < Channels; ++c) out[c] = planes[c] + first;
    for (uint32_t start = 0; start < frames; start += block_frames) {
        const uint32_t n = frames - start < block_frames ? frames - start : block_frames;
        const uint32_t bytes = n * frame_bytes;
        const uint32_t words = (bytes + 7) / 8;
        reversed[words - 1] = 0;
        std::memcpy(reversed, source + size_t{start} * frame_bytes, bytes);
        for (uint32_t w = 0; w < words; ++w) reversed[w] = reverse_bits_in_bytes(reversed[w]);
        reversed[words] = 0;
        const auto *at = reinterpret_cast<const uint8_t *>(reversed);
        for (uint32_t i = 0; i < n; ++i) {
            for (unsigned k = 0; k < Channels; k += 2) {
                uint64_t word;
                std::memcpy(&word, at + (size_t{i} * Channels + k) / 2 * pair::bytes, sizeof word);
                pair::samples_of(word, &out[k][start + i], &out[k + 1][start + i]);
            }
        }
    }
}

#if defined(AUDIOCONVERTER_X86)
// The block decoder with AVX2. The bits of each byte are reversed 32 bytes
// at a time by two table lookups of a nibble each. Then, for four frames
// and one channel pair, the four pairs' first 8 bytes go into one vector
// (two to each 128-bit lane); one byte shuffle gathers in each lane the
// 32-bit words that start at A (byte 0) and at B (byte (n + 4) / 8) of
// both pairs, B's word is shifted right by (n + 4) % 8 bits, and a shift
// left by 32 - n leaves each sample's n bits at the top with zeros below
// (the bits above the sample fall off): four samples of each channel.
__attribute__((target("avx2"))) void reverse_bits_avx2(uint64_t *words, uint32_t count) {
    // Indexed by a nibble: its four bits reversed, in the byte's upper half
    // (for the low nibble) or lower half (for the high nibble).
    const __m256i reversed_low = _mm256_setr_epi32(
        int32_t(0xC0408000u), int32_t(0xE060A020u), int32_t(0xD0509010u), int32_t(0xF070B030u),
        int32_t(0xC0408000u), int32_t(0xE060A020u), int32_t(0xD0509010u), int32_t(0xF070B030u));
    const __m256i reversed_high = _mm256_setr_epi32(
        int32_t(0x0C040800u), int32_t(0x0E060A02u), int32_t(0x0D050901u), int32_t(0x0F070B03u),
        int32_t(0x0C040800u), int32_t(0x0E060A02u), int32_t(0x0D050901u), int32_t(0x0F070B03u));
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    uint32_t w = 0;
    for (; count - w >= 4; w += 4) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(words + w));
        const __m256i low = _mm256_shuffle_epi8(reversed_low, _mm256_and_si256(x, nibble));
        const __m256i high =
            _mm256_shuffle_epi8(reversed_high, _mm256_and_si256(_mm256_srli_epi16(x, 4), nibble));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(words + w), _mm256_or_si256(low, high));
    }
    for (; w < count; ++w) words[w] = reverse_bits_in_bytes(words[w]);
}

template <unsigned Bits, unsigned Channels>
__attribute__((target("avx2"))) void decode_frames_aes3_avx2(int32_t *const planes[8],
                                                             uint32_t first, const uint8_t *source,
                                                             uint32_t frames) {
    using pair = aes3_pair<Bits>;
    constexpr uint32_t frame_bytes = pair::bytes * Channels / 2;
    constexpr uint32_t block_frames = (block_words - 1) * 8 / frame_bytes;
    constexpr int b = (Bits + 4) / 8;
    constexpr int shift = (Bits + 4) % 8;
    const __m256i gather = _mm256_setr_epi8(0, 1, 2, 3, 8, 9, 10, 11, b, b + 1, b + 2, b + 3, 8 + b,
                                            9 + b, 10 + b, 11 + b, 0, 1, 2, 3, 8, 9, 10, 11, b,
                                            b + 1, b + 2, b + 3, 8 + b, 9 + b, 10 + b, 11 + b);
    const __m256i shifts = _mm256_setr_epi32(0, 0, shift, shift, 0, 0, shift, shift);
    uint64_t reversed[block_words];
    int32_t *out[Channels];
    for (unsigned c = 0; c < Channels; ++c) out[c] = planes[c] + first;
    for (uint32_t start = 0; start < frames; start += block_frames) {
        const uint32_t n = frames - start < block_frames ? frames - start : block_frames;
        const uint32_t bytes = n * frame_bytes;
        const uint32_t words = (bytes + 7) / 8;
        reversed[words - 1] = 0;
        std::memcpy(reversed, source + size_t{start} * frame_bytes, bytes);
        reverse_bits_avx2(reversed, words);
        reversed[words] = 0;
        const auto *at = reinterpret_cast<const uint8_t *>(reversed);
        const auto piece = [&](uint32_t frame, unsigned k) {
            return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(
                at + (size_t{frame} * Channels + k) / 2 * pair::bytes));
        };
        uint32_t i = 0;
        for (; n - i >= 4; i += 4) {
            for (unsigned k = 0; k < Channels; k += 2) {
                const __m128i lane0 = _mm_unpacklo_epi64(piece(i, k), piece(i + 1, k));
                const __m128i lane1 = _mm_unpacklo_epi64(piece(i + 2, k), piece(i + 3, k));
                __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(lane0), lane1, 1);
                v = _mm256_shuffle_epi8(v, gather);
                v = _mm256_slli_epi32(_mm256_srlv_epi32(v, shifts), 32 - Bits);
                v = _mm256_permute4x64_epi64(v, _MM_SHUFFLE(3, 1, 2, 0));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(out[k] + start + i),
                                 _mm256_castsi256_si128(v));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(out[k + 1] + start + i),
                                 _mm256_extracti128_si256(v, 1));
            }
        }
        for (; i < n; ++i) {
            for (unsigned k = 0; k < Channels; k += 2) {
                uint64_t word;
                std::memcpy(&word, at + (size_t{i} * Channels + k) / 2 * pair::bytes, sizeof word);
                pair::samples_of(word, &out[k][start + i], &out[k + 1][start + i]);
            }
        }
    }
}
#endif

using encode_run_fn = void (*)(const int32_t *const planes[8], uint8_t *destination,
                               uint32_t frames);
using decode_run_fn = void (*)(int32_t *const planes[8], uint32_t first, const uint8_t *source,
                               uint32_t frames);

template <unsigned Bits>
encode_run_fn encoder_for(uint8_t channels) {
    switch (channels) {
        case 2:
            return encode_frames_aes3<Bits, 2>;
        case 4:
            return encode_frames_aes3<Bits, 4>;
        case 6:
            return encode_frames_aes3<Bits, 6>;
        case 8:
            return encode_frames_aes3<Bits, 8>;
        default:
            return nullptr;
    }
}

encode_run_fn encoder_for(uint8_t channels, uint8_t bits) {
    switch (bits) {
        case 16:
            return encoder_for<16>(channels);
        case 20:
            return encoder_for<20>(channels);
        case 24:
            return encoder_for<24>(channels);
        default:
            return nullptr;
    }
}

#if defined(AUDIOCONVERTER_X86)
template <unsigned Bits, unsigned Channels>
void decode_frames_aes3_avx512(int32_t *const planes[8], uint32_t first, const uint8_t *source,
                               uint32_t frames) {
    int32_t *out[8] = {};
    for (unsigned c = 0; c < Channels; ++c) out[c] = planes[c] + first;
    aes3_to_planes_avx512(out, source, frames, Channels, Bits);
}
#endif

enum class run_kind { reference, blocks, avx2, avx512 };

template <unsigned Bits, unsigned Channels, run_kind Kind>
constexpr decode_run_fn run_of() {
#if defined(AUDIOCONVERTER_X86)
    if constexpr (Kind == run_kind::avx2) return decode_frames_aes3_avx2<Bits, Channels>;
#endif
#if defined(AUDIOCONVERTER_X86)
    if constexpr (Kind == run_kind::avx512) return decode_frames_aes3_avx512<Bits, Channels>;
#endif
    if constexpr (Kind != run_kind::reference && std::endian::native == std::endian::little)
        return decode_frames_aes3_blocks<Bits, Channels>;
    return decode_frames_aes3<Bits, Channels>;
}

template <unsigned Bits, run_kind Kind>
decode_run_fn decoder_for(uint8_t channels) {
    switch (channels) {
        case 2:
            return run_of<Bits, 2, Kind>();
        case 4:
            return run_of<Bits, 4, Kind>();
        case 6:
            return run_of<Bits, 6, Kind>();
        case 8:
            return run_of<Bits, 8, Kind>();
        default:
            return nullptr;
    }
}

template <run_kind Kind>
decode_run_fn decoder_for(uint8_t channels, uint8_t bits) {
    switch (bits) {
        case 16:
            return decoder_for<16, Kind>(channels);
        case 20:
            return decoder_for<20, Kind>(channels);
        case 24:
            return decoder_for<24, Kind>(channels);
        default:
            return nullptr;
    }
}

}  // namespace

uint32_t aes3_write_header(uint8_t *destination, uint8_t bits, uint8_t channels,
                           uint32_t packet_size) {
    const uint32_t word = packet_size * 65536u + uint32_t(channel_code_of(channels) & 3) * 16384u +
                          uint32_t(bits_code_of(bits) & 3) * 16u;
    destination[0] = uint8_t(word >> 24);
    destination[1] = uint8_t(word >> 16);
    destination[2] = uint8_t(word >> 8);
    destination[3] = uint8_t(word);
    return 4;
}

uint32_t aes3_read_header(const uint8_t *source, aes3_header *header, uint8_t bits,
                          uint8_t channels) {
    const uint32_t word = uint32_t(source[0]) << 24 | uint32_t(source[1]) << 16 |
                          uint32_t(source[2]) << 8 | uint32_t(source[3]);
    header->packet_size = int32_t(word >> 16);
    header->channel_code = int32_t(word >> 14 & 0x3u);
    header->channel_id = int32_t(word >> 6 & 0xFFu);
    header->bits_code = int32_t(word >> 4 & 0x3u);
    header->alignment = int32_t(word & 0xFu);
    const bool pass = header->alignment == 0 && header->bits_code == bits_code_of(bits) &&
                      header->channel_code == channel_code_of(channels);
    return pass ? 4 : 0;
}

void encode_aes3(const int32_t *const planes[8], uint8_t *destination, uint32_t frames,
                 uint8_t channels, uint8_t bits) {
    const uint32_t payload = (uint32_t(bits + 4) * channels * frames) >> 3;
    destination += aes3_write_header(destination, bits, channels, payload);
    const encode_run_fn encode = encoder_for(channels, bits);
    if (encode != nullptr) {
        encode(planes, destination, frames);
    } else {
        // No pair layout for this channel count or depth: the packet keeps
        // its size but carries silence rather than whatever the buffer held.
        std::memset(destination, 0, payload);
    }
}

namespace {

// The walk through the packets: hands each run of whole frames to `run`
// (first frame of the walk, its bytes, frames) and stops after max_frames
// frames, as if the stream had been split there.
template <typename Run>
status walk_packets(Run run, const uint8_t *source, uint32_t *byte_count, uint8_t channels,
                    uint8_t bits, packet_reader *reader, uint32_t max_frames, uint32_t *frames) {
    const uint32_t frame_bytes = uint32_t(bits + 4) * channels / 8;

    uint32_t count = *byte_count;
    int32_t left = reader->remaining;
    uint32_t decoded = 0;
    status outcome = status::ok;
    while (count > 0 && decoded < max_frames) {
        if (left <= 0) {
            if (count < 4) break;
            aes3_header header;
            if (aes3_read_header(source, &header, bits, channels) == 0) {
                outcome = status::bad_packet_header;  // the header stays unconsumed
                break;
            }
            // A header is taken only together with its packet's first whole
            // frame: cut between them, both stay unconsumed and are read
            // again next time, as the counter alone could not tell that a
            // packet announcing less than a frame still owes one.
            if (count - 4 < frame_bytes) break;
            left = header.packet_size;
            source += 4;
            count -= 4;
        }
        // The frames up to the next header: those that start while the
        // packet still has payload, and at least one after a header.
        const uint32_t whole = count / frame_bytes;
        if (whole == 0) break;
        uint32_t frames_run = left <= 0 ? 1 : (uint32_t(left) + frame_bytes - 1) / frame_bytes;
        if (frames_run > whole) frames_run = whole;
        if (frames_run > max_frames - decoded) frames_run = max_frames - decoded;
        run(decoded, source, frames_run);
        decoded += frames_run;
        source += frames_run * frame_bytes;
        count -= frames_run * frame_bytes;
        left -= int32_t(frames_run * frame_bytes);
    }
    *byte_count = count;
    reader->remaining = left;
    *frames = decoded;
    return outcome;
}

status decode_packets(decode_run_fn decode, int32_t *const planes[8], const uint8_t *source,
                      uint32_t *byte_count, uint8_t channels, uint8_t bits, packet_reader *reader,
                      uint32_t *frames) {
    *frames = 0;
    if (decode == nullptr) return status::ok;  // nothing this decoder can read; nothing consumed
    const auto into_planes = [&](uint32_t first, const uint8_t *from, uint32_t n) {
        decode(planes, first, from, n);
    };
    return walk_packets(into_planes, source, byte_count, channels, bits, reader, UINT32_MAX,
                        frames);
}

}  // namespace

status decode_aes3(int32_t *const planes[8], const uint8_t *source, uint32_t *byte_count,
                   uint8_t channels, uint8_t bits, packet_reader *reader, uint32_t *frames) {
    return decode_packets(decoder_for<run_kind::blocks>(channels, bits), planes, source, byte_count,
                          channels, bits, reader, frames);
}

status decode_aes3_reference(int32_t *const planes[8], const uint8_t *source, uint32_t *byte_count,
                             uint8_t channels, uint8_t bits, packet_reader *reader,
                             uint32_t *frames) {
    return decode_packets(decoder_for<run_kind::reference>(channels, bits), planes, source,
                          byte_count, channels, bits, reader, frames);
}

#if defined(AUDIOCONVERTER_X86)
status decode_aes3_avx2(int32_t *const planes[8], const uint8_t *source, uint32_t *byte_count,
                        uint8_t channels, uint8_t bits, packet_reader *reader, uint32_t *frames) {
    return decode_packets(decoder_for<run_kind::avx2>(channels, bits), planes, source, byte_count,
                          channels, bits, reader, frames);
}
#endif

#if defined(AUDIOCONVERTER_X86)
status decode_aes3_avx512(int32_t *const planes[8], const uint8_t *source, uint32_t *byte_count,
                          uint8_t channels, uint8_t bits, packet_reader *reader, uint32_t *frames) {
    return decode_packets(decoder_for<run_kind::avx512>(channels, bits), planes, source, byte_count,
                          channels, bits, reader, frames);
}
#endif

status walk_aes3(const uint8_t *source, uint32_t *byte_count, uint8_t channels, uint8_t bits,
                 packet_reader *reader, uint32_t max_frames, packet_run_fn run, void *context,
                 uint32_t *frames) {
    *frames = 0;
    if (decoder_for<run_kind::reference>(channels, bits) == nullptr) return status::ok;
    const auto hand_on = [&](uint32_t first, const uint8_t *from, uint32_t n) {
        if (run != nullptr) run(context, from, first, n);
    };
    return walk_packets(hand_on, source, byte_count, channels, bits, reader, max_frames, frames);
}

namespace {

// AES3 payload to little-endian PCM of OutBytes bytes, pair by pair: the
// bits of a block's bytes reversed eight at a time as the block decoder
// does, then each pair's two samples written straight from its word.
template <unsigned Bits, unsigned OutBytes>
void aes3_to_pcm(const uint8_t *source, uint8_t *destination, uint32_t samples) {
    using pair = aes3_pair<Bits>;
    constexpr uint32_t block_pairs = (block_words - 1) * 8 / pair::bytes;
    uint64_t reversed[block_words];
    const uint32_t pairs = samples / 2;
    for (uint32_t start = 0; start < pairs; start += block_pairs) {
        const uint32_t n = pairs - start < block_pairs ? pairs - start : block_pairs;
        const uint32_t bytes = n * pair::bytes;
        const uint32_t words = (bytes + 7) / 8;
        reversed[words - 1] = 0;
        std::memcpy(reversed, source + size_t{start} * pair::bytes, bytes);
        for (uint32_t w = 0; w < words; ++w) reversed[w] = reverse_bits_in_bytes(reversed[w]);
        reversed[words] = 0;
        const auto *at = reinterpret_cast<const uint8_t *>(reversed);
        uint8_t *out = destination + size_t{start} * 2 * OutBytes;
        for (uint32_t i = 0; i < n; ++i) {
            uint64_t word;
            std::memcpy(&word, at + size_t{i} * pair::bytes, sizeof word);
            int32_t a, b;
            pair::samples_of(word, &a, &b);
            const uint32_t ua = uint32_t(a) >> (32 - 8 * OutBytes),
                           ub = uint32_t(b) >> (32 - 8 * OutBytes);
            for (unsigned j = 0; j < OutBytes; ++j) out[j] = uint8_t(ua >> (8 * j));
            for (unsigned j = 0; j < OutBytes; ++j) out[OutBytes + j] = uint8_t(ub >> (8 * j));
            out += 2 * OutBytes;
        }
    }
}

#if defined(AUDIOCONVERTER_X86)
// 24-bit AES3 to 24-bit PCM with AVX2, two pairs in each 128-bit lane
// (14 bytes in, 12 out), four pairs per step. After the bits of every byte
// are reversed (as reverse_bits_avx2 does), A's three bytes are the pair's
// bytes 0 to 2, and byte j of B joins the high nibble of byte 3 + j with
// the low nibble of byte 4 + j. Each lane reads 16 bytes and writes 16, so
// a step runs while five pairs are left; the rest goes pair by pair.
__attribute__((target("avx2"))) void aes3_24_to_pcm_24_avx2(const uint8_t *source,
                                                            uint8_t *destination,
                                                            uint32_t samples) {
    const __m256i reversed_low = _mm256_setr_epi32(
        int32_t(0xC0408000u), int32_t(0xE060A020u), int32_t(0xD0509010u), int32_t(0xF070B030u),
        int32_t(0xC0408000u), int32_t(0xE060A020u), int32_t(0xD0509010u), int32_t(0xF070B030u));
    const __m256i reversed_high = _mm256_setr_epi32(
        int32_t(0x0C040800u), int32_t(0x0E060A02u), int32_t(0x0D050901u), int32_t(0x0F070B03u),
        int32_t(0x0C040800u), int32_t(0x0E060A02u), int32_t(0x0D050901u), int32_t(0x0F070B03u));
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    // Output byte k of a lane: from byte `at` (A) or from bytes `at` and at + 1 (B).
    const __m256i first =
        _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, -128, -128, -128, -128, 0, 1, 2, 3,
                         4, 5, 7, 8, 9, 10, 11, 12, -128, -128, -128, -128);
    const __m256i second = _mm256_setr_epi8(-128, -128, -128, 4, 5, 6, -128, -128, -128, 11, 12, 13,
                                            -128, -128, -128, -128, -128, -128, -128, 4, 5, 6, -128,
                                            -128, -128, 11, 12, 13, -128, -128, -128, -128);
    const __m256i is_a = _mm256_setr_epi8(-1, -1, -1, 0, 0, 0, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, -1,
                                          -1, -1, 0, 0, 0, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0);
    const __m256i high_nibble = _mm256_set1_epi8(int8_t(0xF0));
    const uint32_t pairs = samples / 2;
    uint32_t i = 0;
    for (; pairs - i >= 5; i += 4) {
        const uint8_t *s = source + size_t{i} * 7;
        const __m256i x = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(s))),
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + 14)), 1);
        const __m256i r = _mm256_or_si256(
            _mm256_shuffle_epi8(reversed_low, _mm256_and_si256(x, nibble)),
            _mm256_shuffle_epi8(reversed_high, _mm256_and_si256(_mm256_srli_epi16(x, 4), nibble)));
        const __m256i a = _mm256_shuffle_epi8(r, first);
        const __m256i b = _mm256_shuffle_epi8(r, second);
        const __m256i joined =
            _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(a, 4), nibble),
                            _mm256_and_si256(_mm256_slli_epi16(b, 4), high_nibble));
        const __m256i out = _mm256_blendv_epi8(joined, a, is_a);
        uint8_t *d = destination + size_t{i} * 6;
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d), _mm256_castsi256_si128(out));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d + 12), _mm256_extracti128_si256(out, 1));
    }
    if (i < pairs)
        aes3_to_pcm<24, 3>(source + size_t{i} * 7, destination + size_t{i} * 6, 2 * (pairs - i));
}
#endif

template <unsigned Bits>
sample_pair_fn aes3_to_pcm_of(uint8_t out_bits) {
    switch (out_bits) {
        case 16:
            return aes3_to_pcm<Bits, 2>;
        case 24:
            return aes3_to_pcm<Bits, 3>;
        case 32:
            return aes3_to_pcm<Bits, 4>;
        default:
            return nullptr;
    }
}

}  // namespace

sample_pair_fn aes3_pair_converter(uint8_t in_bits, uint8_t out_bits, codec_set set) {
    if (set == codec_set::reference || std::endian::native != std::endian::little) return nullptr;
#if defined(AUDIOCONVERTER_X86)
    // Every pair, eight channel pairs per step.
    if (set == codec_set::avx512_vbmi) return aes3_to_pcm_avx512(in_bits, out_bits);
#endif
    // With the vector sets, the other pairs go faster through their
    // vector decoder and encoder than pair by pair.
    if (set == codec_set::avx2 || set == codec_set::avx512) {
#if defined(AUDIOCONVERTER_X86)
        if (in_bits == 24 && out_bits == 24) return aes3_24_to_pcm_24_avx2;
#endif
        return nullptr;
    }
    switch (in_bits) {
        case 16:
            return aes3_to_pcm_of<16>(out_bits);
        case 20:
            return aes3_to_pcm_of<20>(out_bits);
        case 24:
            return aes3_to_pcm_of<24>(out_bits);
        default:
            return nullptr;
    }
}

}  // namespace audioconverter
