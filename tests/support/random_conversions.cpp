/*
 * Builds random conversion cases and turns their byte streams into forms that can be compared.
 * Settings come first, since the input bytes, the feed steps and the description are all derived
 * from them. The randomness comes from the caller's generator, so a seed repeats its case only
 * while the draws keep their number and order; one extra draw changes what follows it. Samples
 * pass through as eight planes, with those beyond the channel count present but idle.
 */
#include "random_conversions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "formats/formats.h"
#include "packets.h"

namespace test_host {
namespace {

struct format_choice {
    uint8_t format, bits;
};
// Rows are drawn about evenly, so a format with more bit depths comes up more often: FORMAT_PCM in
// 4 draws of 14, FORMAT_FLOAT in 1.
constexpr format_choice formats[] = {
    {FORMAT_PCM, 8},          {FORMAT_PCM, 16},         {FORMAT_PCM, 24},
    {FORMAT_PCM, 32},         {FORMAT_PCM_GROUPED, 16}, {FORMAT_PCM_GROUPED, 20},
    {FORMAT_PCM_GROUPED, 24}, {FORMAT_PCM_BE, 16},      {FORMAT_PCM_BE, 20},
    {FORMAT_PCM_BE, 24},      {FORMAT_AES3, 16},        {FORMAT_AES3, 20},
    {FORMAT_AES3, 24},        {FORMAT_FLOAT, 32},
};
constexpr uint32_t rate_pairs[][2] = {
    {48000, 48000}, {48000, 44100}, {44100, 48000}, {32000, 48000}, {96000, 48000}};

// Inputs are encoded and outputs decoded by the reference codecs, which
// define the bytes of every format.
constexpr audioconverter::codec_set reference = audioconverter::codec_set::reference;

}  // namespace

// AES3 gets only even counts, 2, 4, 6 or 8; other formats get 1 to 8.
uint8_t channel_count_for(uint8_t format, std::mt19937 &random) {
    if (format == FORMAT_AES3) return uint8_t(2 * (1 + random() % 4));
    return uint8_t(1 + random() % 8);
}

// Deals the places 1 to popcount(mask), shuffled, to the channels whose bits are set and gives the
// others 0. Mask 0b1011 spreads 1, 2 and 3 over entries 0, 1 and 3 and leaves entry 2 at 0. Bits
// above 7 would be counted but never dealt a place.
void random_order(int8_t order[8], uint32_t mask, std::mt19937 &random) {
    std::vector<int8_t> places;
    for (int8_t p = 1; p <= int8_t(__builtin_popcount(mask)); ++p) places.push_back(p);
    std::shuffle(places.begin(), places.end(), random);
    size_t next = 0;
    for (unsigned i = 0; i < 8; ++i) order[i] = (mask >> i & 1u) ? places[next++] : 0;
}

audio_converter_settings random_settings(std::mt19937 &random) {
    const format_choice in = formats[random() % std::size(formats)];
    const format_choice out = formats[random() % std::size(formats)];
    const uint8_t in_channels = channel_count_for(in.format, random);
    uint8_t out_channels = random() % 3 == 0 ? in_channels : channel_count_for(out.format, random);
    // A count copied from the input may be odd, which AES3 output can't take: 5 PCM channels in
    // are redrawn here as 2, 4, 6 or 8 out.
    if (out.format == FORMAT_AES3 && out_channels % 2 != 0)
        out_channels = channel_count_for(out.format, random);
    const auto &rates = rate_pairs[random() % std::size(rate_pairs)];
    auto s = make_settings(in_channels, in.bits, in.format, rates[0], 64 + random() % 5000);
    s.out_format = out.format;
    s.out_bits = out.bits;
    s.out_channels = out_channels;
    s.out_channel_mask = default_masks[out_channels];
    s.out_sample_rate = rates[1];
    s.in_channel_mask = default_masks[in_channels];
    if (random() % 3 == 0) {
        s.in_order_set = 1;
        random_order(s.in_order, s.in_channel_mask, random);
    }
    if (random() % 3 == 0) {
        s.out_order_set = 1;
        random_order(s.out_order, s.out_channel_mask, random);
    }
    if (random() % 4 == 0) {
        s.use_custom_matrix = 1;
        std::uniform_real_distribution<double> weight(-0.5, 0.5);
        for (int k = 0; k < 64; ++k) {
            const double w = weight(random);
            // Copying bytes to a computed offset makes no assumption that the matrix is aligned
            // for double within the settings.
            std::memcpy(reinterpret_cast<unsigned char *>(&s) +
                            offsetof(audio_converter_settings, custom_matrix) + 8 * k,
                        &w, sizeof w);
        }
    }
    return s;
}

std::vector<uint8_t> random_input(const audio_converter_settings &s, uint32_t frames,
                                  std::mt19937 &random) {
    planar samples(8, std::vector<int32_t>(frames));
    for (unsigned c = 0; c < s.in_channels; ++c)
        for (auto &v : samples[c]) v = int32_t(random());
    const int32_t *planes[8];
    for (unsigned c = 0; c < 8; ++c) planes[c] = samples[c].data();
    const auto *codec = audioconverter::format_codec_for(s.in_format, reference);
    std::vector<uint8_t> encoded;
    uint32_t done = 0;
    while (done < frames) {
        uint32_t n = frames - done;
        // AES3 is encoded in pieces of 1 to 300 frames, so 700 frames take at least three encode
        // calls; other formats go through in one.
        if (s.in_format == FORMAT_AES3) n = std::min<uint32_t>(n, 1 + random() % 300);
        const size_t at = encoded.size();
        // The buffer may move when it grows, so the write position is kept as an offset and the
        // pointer taken afterwards.
        encoded.resize(at +
                       audioconverter::bytes_of_frames(n, s.in_format, s.in_channels, s.in_bits));
        const int32_t *from[8];
        for (unsigned c = 0; c < 8; ++c) from[c] = planes[c] + done;
        codec->encode(from, encoded.data() + at, n, s.in_channels, s.in_bits);
        done += n;
    }
    return encoded;
}

planar decoded(const std::vector<uint8_t> &encoded, uint8_t format, uint8_t channels,
               uint8_t bits) {
    const auto *codec = audioconverter::format_codec_for(format, reference);
    const uint64_t capacity =
        audioconverter::frames_in_bytes(encoded.size(), format, channels, bits);
    // The spare sample keeps each plane pointer valid even when the input holds no frames; the
    // final resize drops it.
    planar out(8, std::vector<int32_t>(capacity + 1));
    int32_t *planes[8];
    for (unsigned c = 0; c < 8; ++c) planes[c] = out[c].data();
    uint64_t frames = capacity;
    // For packets the decoder's own frame count replaces the capacity, and the stream must be
    // consumed to its last byte.
    if (codec->decode_packets != nullptr) {
        uint32_t left = uint32_t(encoded.size());
        int32_t remaining = 0;
        bool bad = false;
        frames = test_host::decode_packets(codec->decode_packets, planes, encoded.data(), &left,
                                           channels, bits, &remaining, &bad);
        EXPECT_FALSE(bad);
        EXPECT_EQ(left, 0u);
    } else if (capacity > 0) {
        codec->decode(planes, encoded.data(), uint32_t(capacity), channels, bits);
    }
    out.resize(channels);
    for (auto &plane : out) plane.resize(frames);
    return out;
}

// Interleaved samples are cut straight from the input: at width 2 with two channels, plane 1 of
// frame 3 starts at byte (3 * 2 + 1) * 2 = 14. Grouped PCM is instead encoded again as one channel
// from the decoded planes, so only that case reads `all`.
std::vector<uint8_t> channel_bytes(const audio_converter_settings &s,
                                   const std::vector<uint8_t> &input, const planar &all,
                                   unsigned plane, uint32_t from, uint32_t n) {
    if (s.in_format != FORMAT_PCM_GROUPED) {
        const size_t width = audioconverter::bytes_of_frames(1, s.in_format, 1, s.in_bits);
        std::vector<uint8_t> encoded;
        for (uint32_t f = from; f < from + n; ++f) {
            const auto *sample = input.data() + (size_t{f} * s.in_channels + plane) * width;
            encoded.insert(encoded.end(), sample, sample + width);
        }
        return encoded;
    }
    const int32_t *one[8] = {all[plane].data() + from};
    std::vector<uint8_t> encoded(audioconverter::bytes_of_frames(n, s.in_format, 1, s.in_bits));
    if (n > 0)
        audioconverter::format_codec_for(s.in_format, reference)
            ->encode(one, encoded.data(), n, 1, s.in_bits);
    return encoded;
}

std::string describe(const audio_converter_settings &s) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "format %d/%d bits %d/%d channels %d/%d rate %u/%u frame size %u%s%s%s",
                  s.in_format, s.out_format, s.in_bits, s.out_bits, s.in_channels, s.out_channels,
                  unsigned(s.in_sample_rate), unsigned(s.out_sample_rate),
                  unsigned(s.out_frame_size), s.in_order_set ? " in-order" : "",
                  s.out_order_set ? " out-order" : "", s.use_custom_matrix ? " custom-matrix" : "");
    return text;
}

std::vector<feed_step> random_steps(const audio_converter_settings &s, std::mt19937 &random) {
    const auto frame =
        int64_t(audioconverter::bytes_of_frames(1, s.out_format, s.out_channels, s.out_bits));
    std::vector<feed_step> steps(1 + random() % 12);
    for (auto &step : steps) {
        step.bytes = random() % 4 == 0 ? random() % 8 : random() % 9000;
        // Two draws in five leave room at -1. Case 1 stays near the size of a frame: with 4-byte
        // frames it gives 0 to 17 bytes, often ending inside one.
        switch (random() % 5) {
            case 0:
                step.room = 0;
                break;
            case 1:
                step.room = int64_t(random() % uint32_t(3 * frame + 6));
                break;
            case 2:
                step.room = int64_t(random() % 20000);
                break;
            default:
                step.room = -1;
                break;
        }
        step.refuse = random() % 8 == 0;
    }
    return steps;
}

// Hops from header to header using the big-endian payload length in the first two bytes: 0x01 0x40
// is 320, so the next header lies 324 bytes on. The stream must hold at least one whole header, as
// the pick divides by their number.
void spoil_a_header(std::vector<uint8_t> *stream, std::mt19937 &random) {
    std::vector<size_t> headers;
    for (size_t at = 0; at + 4 <= stream->size();
         at += 4 + (size_t((*stream)[at]) << 8 | (*stream)[at + 1]))
        headers.push_back(at);
    (*stream)[headers[random() % headers.size()] + 3] |= 1;
}

stream_record record_of(const recording_stream &r) {
    // The values are matched to fields by position, with the empty braces standing for the signals
    // filled in below.
    stream_record one{r.data, r.acquires, r.commits, {}, r.events};
    for (const auto &signal : r.signals)
        one.signals.push_back({signal.bytes, signal.id, signal.size});
    return one;
}

}  // namespace test_host
