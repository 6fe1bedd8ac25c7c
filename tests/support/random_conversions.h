// Random conversions, shared by the tests that run them and the identity
// hash: random settings (formats, depths, layouts, order maps, matrices,
// rate pairs), random input in the input format, the samples of an output
// stream, and random call steps (splits, room, refused buffers).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "audio_converter.h"
#include "test_host.h"

namespace test_host {

using planar = std::vector<std::vector<int32_t>>;

// The default channel mask of each channel count.
inline constexpr uint32_t default_masks[9] = {0, 0x01, 0x03, 0x07, 0x33, 0x37, 0x3F, 0xF7, 0xFF};

// A random channel count the format admits.
uint8_t channel_count_for(uint8_t format, std::mt19937 &random);

// A random order map over the positions of `mask`.
void random_order(int8_t order[8], uint32_t mask, std::mt19937 &random);

// Random valid settings: a format and depth each way, channel counts with
// their default masks, sometimes order maps and a custom matrix, one of a
// few rate pairs, a random frame size.
audio_converter_settings random_settings(std::mt19937 &random);

// Random audio in the input format: random samples, encoded (AES3 in
// packets of random frame counts).
std::vector<uint8_t> random_input(const audio_converter_settings &s, uint32_t frames,
                                  std::mt19937 &random);

// The samples a stream of output bytes holds.
planar decoded(const std::vector<uint8_t> &bytes, uint8_t format, uint8_t channels, uint8_t bits);

// One channel of an interleaved input, in the same format with one channel:
// the sample bytes themselves where each sample has bytes of its own (a
// float does not survive decoding and encoding unchanged), else re-encoded.
std::vector<uint8_t> channel_bytes(const audio_converter_settings &s,
                                   const std::vector<uint8_t> &input, const planar &all,
                                   unsigned plane, uint32_t from, uint32_t n);

// The settings in one line, for failure messages.
std::string describe(const audio_converter_settings &s);

// One step of a run: a call of `bytes` input bytes while every stream
// reports `room` (-1: what it is asked for) or gives no buffer.
struct feed_step {
    size_t bytes;
    int64_t room;
    bool refuse;
};

// 1 to 12 random steps: small and large calls, room of none, below a frame,
// some or what is asked, now and then a refused buffer.
std::vector<feed_step> random_steps(const audio_converter_settings &s, std::mt19937 &random);

// Sets an alignment bit in one packet header of an AES3 stream, which
// makes that header fail its check.
void spoil_a_header(std::vector<uint8_t> *stream, std::mt19937 &random);

// What a host sees of one stream: the bytes it kept and every call it
// received, with its arguments.
struct stream_record {
    std::vector<uint8_t> data;
    std::vector<uint32_t> acquires, commits;
    std::vector<std::array<uint32_t, 3>> signals;  // bytes, id, size
    std::vector<char> events;
    bool operator==(const stream_record &) const = default;
};
stream_record record_of(const recording_stream &stream);

}  // namespace test_host
