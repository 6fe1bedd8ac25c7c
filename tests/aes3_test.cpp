// The AES3 packet codec: golden packets, the header check, decoding a stream
// of packets cut anywhere, recovery after a bad header, and the packets the
// output stage writes for a given frame size and stream room.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "formats/formats.h"
#include "packets.h"
#include "sample_planes.h"
#include "session.h"
#include "test_host.h"

using test_host::bytes;
using test_host::host;
using test_host::make_settings;
using test_host::recording_stream;
using test_host::sample_planes;
using test_host::session;
using test_host::operator+;

namespace {

// One packet of the given frames.
bytes packet_of(sample_planes &planes, uint8_t bits) {
    // The buffer takes in the 4-byte header as well as the frames: one stereo frame at 16 bits
    // needs 4 + 2 * (16 + 4) / 8 = 9 bytes. The golden packets are compared whole, so this size
    // must be exact.
    bytes out(audioConverterSamplesToBytes(planes.frames(), FORMAT_AES3, planes.channels(), bits));
    audioconverter::encode_aes3(planes.read(), out.data(), planes.frames(), planes.channels(),
                                bits);
    return out;
}

// Fixes the bit order on the wire. Each sample goes out lowest bit first, followed by the nibble
// 1000: at 16 bits, 0x1234 becomes 2C 48 and then 8, so the second sample starts in the middle of
// a byte. A round trip alone would miss an order that encoder and decoder both had wrong.
TEST(Aes3, GoldenPacketsAtEveryDepth) {
    const struct {
        uint8_t bits;
        int32_t a, b;
        // Header and payload together. The first two bytes count the payload only, so they read 5,
        // 6 and 7 for one stereo frame at 16, 20 and 24 bits.
        bytes packet;
    } cases[] = {
        // Stereo, one frame, A = 0x12345678, B = 0x9ABCDEF1.
        {16,
         0x12345678,
         int32_t(0x9ABCDEF1),
         {0x00, 0x05, 0x00, 0x00, 0x2C, 0x48, 0x83, 0xD5, 0x98}},
        {20,
         0x12345678,
         int32_t(0x9ABCDEF1),
         {0x00, 0x06, 0x00, 0x10, 0xA2, 0xC4, 0x88, 0xB3, 0xD5, 0x98}},
        {24,
         0x12345678,
         int32_t(0x9ABCDEF1),
         {0x00, 0x07, 0x00, 0x20, 0x6A, 0x2C, 0x48, 0x87, 0xB3, 0xD5, 0x98}},
        // Full scale: the auxiliary nibble is 1000 whatever the sign.
        {16, INT32_MAX, INT32_MIN, {0x00, 0x05, 0x00, 0x00, 0xFF, 0xFE, 0x80, 0x00, 0x18}},
        {20, INT32_MAX, INT32_MIN, {0x00, 0x06, 0x00, 0x10, 0xFF, 0xFF, 0xE8, 0x00, 0x00, 0x18}},
        {24,
         INT32_MAX,
         INT32_MIN,
         {0x00, 0x07, 0x00, 0x20, 0xFF, 0xFF, 0xFE, 0x80, 0x00, 0x00, 0x18}},
    };
    for (const auto &c : cases) {
        auto in = sample_planes::of(2, {c.a, c.b});
        EXPECT_EQ(packet_of(in, c.bits), c.packet) << int(c.bits) << " bits";

        sample_planes out(2, 1);
        // Goes in as the bytes on offer and comes back as the bytes left over, so 0 afterwards
        // means that header and frame were both consumed.
        uint32_t count = uint32_t(c.packet.size());
        int32_t remaining = 0;
        // Starts out true so that the check below proves a good packet clears the flag, and does
        // not merely leave it alone.
        bool bad = true;
        EXPECT_EQ(test_host::decode_packets(audioconverter::decode_aes3, out.write(),
                                            c.packet.data(), &count, 2, c.bits, &remaining, &bad),
                  1u);
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(remaining, 0);
        EXPECT_FALSE(bad);
        // The packet carries only the top bits of each sample (0x1234 of 0x12345678 at 16 bits),
        // so the input is cut to the same depth before comparing.
        EXPECT_EQ(out.interleaved(), in.interleaved_top(c.bits)) << int(c.bits) << " bits";
    }
}

// Checks the header's layout from both sides: the size in two bytes, high byte first, then two
// bits of channel code, eight of channel identification, two of bits code and four of alignment.
TEST(Aes3, HeaderFieldsAndCheck) {
    // 8 channels, 24 bits, 10 frames: 280 payload bytes.
    auto planes = sample_planes::random(8, 10, 5);
    const bytes packet = packet_of(planes, 24);
    ASSERT_EQ(packet.size(), 284u);
    // 0x0118 is 280, the payload of 10 frames of 28 bytes. The top two bits of 0xC0 are channel
    // code 3 (8 / 2 - 1), and 0x20 holds bits code 2 ((24 - 16) / 4).
    EXPECT_EQ(bytes(packet.begin(), packet.begin() + 4), (bytes{0x01, 0x18, 0xC0, 0x20}));

    uint8_t written[4];
    // The largest size the two-byte field can hold, with the middle codes: 6 channels give code 2
    // (0x80) and 20 bits give code 1 (0x10).
    EXPECT_EQ(audioconverter::aes3_write_header(written, 20, 6, 65535), 4u);
    EXPECT_EQ(bytes(written, written + 4), (bytes{0xFF, 0xFF, 0x80, 0x10}));

    const struct {
        bytes header;
        uint8_t bits, channels;
        // The header bytes accepted: 4 when the header fits the expected depth and channel count,
        // 0 when it is refused.
        uint32_t result;
        // In the order size, channel code, channel identification, bits code, alignment. The
        // identification straddles two bytes: 0x3F gives its upper six bits and 0xC0 its lower
        // two, together 0xFF.
        audioconverter::aes3_header fields;
    } cases[] = {
        {{0x01, 0x18, 0xC0, 0x20}, 24, 8, 4, {280, 3, 0, 2, 0}},
        {{0x00, 0x05, 0x3F, 0xC0}, 16, 2, 4, {5, 0, 0xFF, 0, 0}},  // channel identification ignored
        {{0x00, 0x05, 0x00, 0x10}, 16, 2, 0, {5, 0, 0, 1, 0}},     // bits code of 20 bits
        {{0x00, 0x05, 0x00, 0x01}, 16, 2, 0, {5, 0, 0, 0, 1}},     // alignment bits set
        {{0x00, 0x05, 0x40, 0x00}, 16, 2, 0, {5, 1, 0, 0, 0}},     // channel code of 4 channels
        {{0x00, 0x05, 0x40, 0x00}, 16, 4, 4, {5, 1, 0, 0, 0}},
        {{0x00, 0x05, 0x00, 0x30}, 16, 2, 0, {5, 0, 0, 3, 0}},  // bits code 3 matches nothing
        {{0x00, 0x05, 0x00, 0x00}, 16, 1, 0, {5, 0, 0, 0, 0}},  // no code for one channel
    };
    for (const auto &c : cases) {
        audioconverter::aes3_header h{};
        EXPECT_EQ(audioconverter::aes3_read_header(c.header.data(), &h, c.bits, c.channels),
                  c.result)
            << std::hex << int(c.header[2]) << int(c.header[3]) << " " << std::dec
            << int(c.channels);
        // The fields are compared for refused headers too: the reader fills them in even when it
        // returns 0, as with bits code 1 where 16 bits were expected.
        EXPECT_EQ(h.packet_size, c.fields.packet_size);
        EXPECT_EQ(h.channel_code, c.fields.channel_code);
        EXPECT_EQ(h.channel_id, c.fields.channel_id);
        EXPECT_EQ(h.bits_code, c.fields.bits_code);
        EXPECT_EQ(h.alignment, c.fields.alignment);
    }
}

// What one call of the decoder takes from a stereo 16-bit stream (5-byte
// frames) and where it leaves the packet counter.
TEST(Aes3, DecodingStopsAtWholeFramesAndHeaders) {
    // Announces 5 bytes, which is exactly one stereo 16-bit frame.
    const bytes header5 = {0x00, 0x05, 0x00, 0x00};
    const bytes frame(5, 0x11);
    const struct {
        const char *note;
        // Payload bytes still due from a packet begun earlier. Above zero the stream continues
        // with frames; at zero or below a header comes next.
        int32_t remaining_in;
        bytes stream;
        // Frames decoded, and bytes of the stream not consumed. A header whose first frame is
        // incomplete counts among the latter: 4 header bytes and 3 of the frame leave 7.
        uint32_t frames, left;
        // An overshoot is not carried into the next packet. With 3 bytes due, a 5-byte frame takes
        // the counter to -2; the next header then sets it to 5, and that packet's frame brings it
        // to 0, not to -2.
        int32_t remaining_out;
        bool bad;
    } cases[] = {
        {"nothing", 0, {}, 0, 0, 0, false},
        {"a packet of two frames, then 2 bytes", 0,
         bytes{0x00, 0x0A, 0x00, 0x00} + frame + frame + bytes{1, 2}, 2, 2, 0, false},
        {"a header alone waits for its frame", 0, header5, 0, 4, 0, false},
        {"a frame cut short after its header", 0, header5 + bytes{1, 2, 3}, 0, 7, 0, false},
        {"a packet of size 0 cut before its frame", 0, bytes{0, 0, 0, 0} + bytes{0, 0, 0, 0}, 0, 8,
         0, false},
        {"within a packet no header is read", 5, frame, 1, 0, 0, false},
        {"the counter may go below zero", 3, frame + header5 + frame, 2, 0, 0, false},
        {"fewer than 4 bytes of a header", 0, {0x00, 0x05, 0x00}, 0, 3, 0, false},
        {"a packet of size 0 still carries a frame", 0, bytes{0, 0, 0, 0} + frame + header5 + frame,
         2, 0, 0, false},
        {"a bad header is not consumed", 0, bytes{0x00, 0x05, 0x00, 0x10} + frame, 0, 9, 0, true},
        {"frames before a bad header count", 0,
         header5 + frame + bytes{0x00, 0x05, 0x00, 0x01} + frame, 1, 9, 0, true},
    };
    for (const auto &c : cases) {
        // Room for four frames, more than any case decodes.
        sample_planes out(2, 4);
        uint32_t count = uint32_t(c.stream.size());
        int32_t remaining = c.remaining_in;
        bool bad = false;
        EXPECT_EQ(test_host::decode_packets(audioconverter::decode_aes3, out.write(),
                                            c.stream.data(), &count, 2, 16, &remaining, &bad),
                  c.frames)
            << c.note;
        EXPECT_EQ(count, c.left) << c.note;
        EXPECT_EQ(remaining, c.remaining_out) << c.note;
        EXPECT_EQ(bad, c.bad) << c.note;
    }
}

// Goes through every pairing of depth and channel count the header can code. Channel counts are
// even, so a frame is a whole number of bytes even though one sample with its nibble may not be:
// 20 bits at depth 16, but 40 bits for a pair.
TEST(Aes3, RoundTripKeepsTheBitsOfTheDepth) {
    // Moves on with each pairing, so that no two of them use the same seed.
    uint32_t seed = 40;
    for (uint8_t bits : {16, 20, 24}) {
        for (uint8_t ch : {2, 4, 6, 8}) {
            auto in = sample_planes::random(ch, 33, seed++);
            const bytes packet = packet_of(in, bits);
            sample_planes out(ch, 33);
            uint32_t count = uint32_t(packet.size());
            int32_t remaining = 0;
            bool bad = false;
            EXPECT_EQ(test_host::decode_packets(audioconverter::decode_aes3, out.write(),
                                                packet.data(), &count, ch, bits, &remaining, &bad),
                      33u);
            EXPECT_EQ(count, 0u);
            EXPECT_EQ(out.interleaved(), in.interleaved_top(bits))
                << int(bits) << " bits, " << int(ch) << " ch";
        }
    }
}

// Settings from AES3 to 24-bit little-endian PCM, which keeps every bit of
// any AES3 depth.
audio_converter_settings aes3_to_pcm24(uint8_t channels, uint8_t bits) {
    // The settings begin with AES3 at the packet's depth; only the output's format and depth are
    // then replaced.
    audio_converter_settings s = make_settings(channels, bits, FORMAT_AES3, 48000);
    s.out_format = FORMAT_PCM;
    s.out_bits = 24;
    return s;
}

// The 24-bit PCM bytes that runs of AES3 frames of the given depth become.
bytes pcm24_of(std::vector<sample_planes *> parts, uint8_t bits) {
    bytes out;
    for (auto *p : parts) {
        // The samples are cut to the AES3 depth first, since the bits below it never reach the
        // converter. Encoding the originals at 24 bits would expect bits that a 16-bit or 20-bit
        // packet has lost.
        auto top = sample_planes::of(p->channels(), p->interleaved_top(bits));
        bytes b(top.frames() * top.channels() * 3u);
        audioconverter::encode_pcm(top.read(), b.data(), top.frames(), top.channels(), 24);
        out = out + b;
    }
    return out;
}

// A converter that carries no bytes and waits for a header reads one more
// whole packet as exactly its frames: each tail of the output is checked
// against such a probe packet.
void expect_at_packet_boundary(session &t, uint8_t channels, uint8_t bits, const std::string &how) {
    auto probe = sample_planes::random(channels, 5, 77);
    // Only what the probe adds is compared. The probe's frames stay in the session's output, so a
    // caller must compare its own output first, or put the old contents back afterwards.
    const size_t before = t.out.data.size();
    // Leftover bytes in the converter would come before the probe's header and shift it, and a
    // packet still unfinished would have the header read as samples. Either way the tail would
    // differ.
    ASSERT_EQ(t.put(packet_of(probe, bits)), 0) << how;
    EXPECT_EQ(bytes(t.out.data.begin() + std::ptrdiff_t(before), t.out.data.end()),
              pcm24_of({&probe}, bits))
        << how;
}

TEST(Aes3Stream, AnySplitOfTheStreamGivesTheSameFrames) {
    host h;
    // Frames of 4 * 28 / 8 = 14 bytes. The five packets hold 25 frames, so the stream is 25 * 14 +
    // 5 * 4 = 370 bytes long.
    const uint8_t channels = 4, bits = 24;
    std::vector<sample_planes> packets;
    for (uint32_t frames : {1u, 7u, 3u, 12u, 2u})
        packets.push_back(sample_planes::random(channels, frames, frames));
    bytes stream;
    std::vector<sample_planes *> parts;
    for (auto &p : packets) {
        stream = stream + packet_of(p, bits);
        // These pointers stay valid only because the vector of packets is already complete; adding
        // a packet later could move its elements.
        parts.push_back(&p);
    }
    const bytes expected = pcm24_of(parts, bits);

    // Feeds the stream to a new session in pieces that end at the given offsets, with the rest as
    // a last piece. The offsets must not descend, as the length of a piece is an unsigned
    // difference.
    auto check = [&](const std::vector<size_t> &cuts, const std::string &how) {
        session t(aes3_to_pcm24(channels, bits));
        size_t from = 0;
        for (size_t to : cuts) {
            ASSERT_EQ(t.put(stream.data() + from, to - from), 0) << how;
            from = to;
        }
        ASSERT_EQ(t.put(stream.data() + from, stream.size() - from), 0) << how;
        // Compared before the boundary check, which appends its probe's frames to the same output.
        EXPECT_EQ(t.out.data, expected) << how;
        expect_at_packet_boundary(t, channels, bits, how);
    };
    // Both ends are included, so a call with no bytes at all must also succeed and change nothing,
    // whether it comes first or last.
    for (size_t cut = 0; cut <= stream.size(); ++cut)
        check({cut}, "one cut at " + std::to_string(cut));
    std::vector<size_t> every_byte;
    for (size_t k = 1; k < stream.size(); ++k) every_byte.push_back(k);
    check(every_byte, "one byte at a time");
    // The seed is fixed and the engine's raw numbers are used, so the cuts are the same on every
    // run and with every standard library.
    std::mt19937 random(9);
    for (int round = 0; round < 50; ++round) {
        std::vector<size_t> cuts;
        // A step may be 0, which repeats an offset and puts an empty call in the middle of the
        // stream.
        for (size_t at = random() % 40; at < stream.size(); at += random() % 40) cuts.push_back(at);
        check(cuts, "random cuts, round " + std::to_string(round));
    }
    EXPECT_TRUE(h.messages.empty());
}

// A header is taken only with its packet's first whole frame, also when the
// packet announces less than a frame: a call cut between the two carries the
// header, so every cut gives the output of one call. Frames of zeros are the
// case where a frame misread as a header would pass the check.
TEST(Aes3Stream, AHeaderIsTakenWithItsFirstFrame) {
    // The payload bytes all differ, so a decoder that lost its place by a byte would give other
    // samples.
    const bytes next_packet = bytes{0x00, 0x05, 0x00, 0x00} + bytes{0x3C, 0x5A, 0x96, 0xA5, 0xC3};
    // With frames of 5 bytes, 0 and 3 announce less than a frame and 5 announces exactly one. In
    // all three cases one frame follows the header.
    for (const uint8_t announced : {0, 3, 5}) {
        // Four zero bytes form a valid stereo 16-bit header of size 0, so a decoder that took the
        // header alone and then looked for another would accept the frame's own bytes. 0x71 fails
        // the header check in that place.
        for (const uint8_t fill : {0x00, 0x71}) {
            const bytes stream = bytes{0x00, announced, 0x00, 0x00} + bytes(5, fill) + next_packet;
            const std::string note = "packet of " + std::to_string(announced) +
                                     " bytes, frame bytes " + std::to_string(fill);
            host h;
            bytes whole;
            {
                session t(aes3_to_pcm24(2, 16));
                ASSERT_EQ(t.put(stream), 0) << note;
                whole = t.out.data;
            }
            // Guards the reference itself: two frames of two channels at three bytes, 12 in all.
            // Otherwise the cut runs could agree with an output that is wrong in the same way.
            ASSERT_EQ(whole.size(), 2u * 2 * 3) << note;
            for (size_t cut = 0; cut <= stream.size(); ++cut) {
                session t(aes3_to_pcm24(2, 16));
                EXPECT_EQ(t.put(stream.data(), cut), 0) << note << ", cut at " << cut;
                EXPECT_EQ(t.put(stream.data() + cut, stream.size() - cut), 0)
                    << note << ", cut at " << cut;
                EXPECT_EQ(t.out.data, whole) << note << ", cut at " << cut;
            }
            session t(aes3_to_pcm24(2, 16));
            // The longest carry: the header and its frame are 4 + 5 = 9 bytes, so eight calls must
            // only collect and the ninth yields the frame.
            for (uint8_t byte : stream) EXPECT_EQ(t.put(&byte, 1), 0) << note << ", single bytes";
            EXPECT_EQ(t.out.data, whole) << note << ", single bytes";
            EXPECT_TRUE(h.messages.empty()) << note;
        }
    }
}

// A bad header costs the bytes of its call from that header on: frames
// before it in the call are kept, and the next call is read from a packet
// boundary again, so a host that delivers whole packets loses only the bad
// one.
TEST(Aes3Stream, ABadHeaderLosesOnlyTheRestOfItsCall) {
    const uint8_t channels = 2, bits = 16;
    auto first = sample_planes::random(channels, 3, 1);
    auto second = sample_planes::random(channels, 2, 2);
    auto lost = sample_planes::random(channels, 2, 3);
    auto third = sample_planes::random(channels, 4, 4);
    bytes bad = packet_of(lost, bits);
    // The size field and the frames remain as encoded, so nothing but the header check can turn
    // this packet down.
    bad[3] = 0x01;  // alignment bits set
    const bytes p1 = packet_of(first, bits), p2 = packet_of(second, bits),
                p3 = packet_of(third, bits);

    const struct {
        const char *note;
        // In the third case the first call ends 6 bytes into the second packet, after its header
        // and 2 of the 5 bytes of a frame. The next call must complete that frame from the carried
        // bytes before it meets the bad header.
        std::vector<bytes> calls;
        // What each call returns: 1 for a call that meets the bad header, even when good frames
        // before it were converted, and 0 otherwise.
        std::vector<int> results;
        bytes expected;
    } cases[] = {
        {"whole packets, the bad one alone",
         {p1, bad, p3},
         {0, 1, 0},
         pcm24_of({&first, &third}, bits)},
        {"the bad header behind good frames of the same call",
         {p1, p2 + bad, p3},
         {0, 1, 0},
         pcm24_of({&first, &second, &third}, bits)},
        {"good frames begun in the call before, then the bad header",
         {p1 + bytes(p2.begin(), p2.begin() + 6), bytes(p2.begin() + 6, p2.end()) + bad, p3},
         {0, 1, 0},
         pcm24_of({&first, &second, &third}, bits)},
        {"the bytes after the bad header in its call are lost",
         {p1, bad + p2, p3},
         {0, 1, 0},
         pcm24_of({&first, &third}, bits)},
        {"the bad header first of all",
         {bad, p1, p2},
         {1, 0, 0},
         pcm24_of({&first, &second}, bits)},
    };
    for (const auto &c : cases) {
        host h;
        session t(aes3_to_pcm24(channels, bits));
        std::vector<int> results;
        for (const auto &call : c.calls) {
            results.push_back(t.put(call));
            if (results.back() != 0) {
                // The failed call leaves nothing carried and a header due.
                const bytes so_far = t.out.data;
                expect_at_packet_boundary(t, channels, bits, c.note);
                // Takes the probe's frames out of the record again, so that the final comparison
                // sees only the case's own calls.
                t.out.data = so_far;
            }
        }
        EXPECT_EQ(results, c.results) << c.note;
        EXPECT_EQ(t.out.data, c.expected) << c.note;
        // One message is expected for each failing call, however many bytes that call lost.
        const size_t failures = size_t(std::count(c.results.begin(), c.results.end(), 1));
        EXPECT_EQ(h.messages, std::vector<std::string>(failures, "Invalid AES3 packet header"))
            << c.note;
        EXPECT_EQ(h.formats, h.messages) << c.note;  // complete texts, no arguments
    }
}

// Decodes the packets a stream received, checking each header's size field
// against its write, and returns the frames.
std::vector<int32_t> frames_of_packets(const recording_stream &out, uint8_t channels,
                                       uint8_t bits) {
    std::vector<int32_t> frames;
    size_t at = 0;
    for (uint32_t commit : out.commits) {
        // Checked before the header is read, so that a short or overrunning write ends the walk
        // instead of reading past the data.
        if (commit < 4 || at + commit > out.data.size()) {
            ADD_FAILURE() << "a write of " << commit << " bytes is no packet, or overran the room";
            break;
        }
        const uint32_t size = uint32_t(out.data[at]) << 8 | out.data[at + 1];
        EXPECT_EQ(size + 4, commit) << "the size field describes the packet exactly";
        // Frames from payload bytes: 100 bytes of stereo at 16 bits are 100 * 8 / (20 * 2) = 20. A
        // remainder would be dropped here, but it then shows up below as bytes the decoder left
        // over.
        const uint32_t n = size * 8 / ((bits + 4u) * channels);
        sample_planes planes(channels, n);
        uint32_t count = commit;
        int32_t remaining = 0;
        bool bad = false;
        EXPECT_EQ(test_host::decode_packets(audioconverter::decode_aes3, planes.write(),
                                            out.data.data() + at, &count, channels, bits,
                                            &remaining, &bad),
                  n);
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(remaining, 0);
        const auto got = planes.interleaved();
        frames.insert(frames.end(), got.begin(), got.end());
        at += commit;
    }
    // The recorded writes must account for every byte received.
    EXPECT_EQ(at, out.data.size());
    return frames;
}

// out_frame_size bounds the bytes of a packet's frames, the header comes on
// top; a packet never exceeds the stream's room, nor 65535 payload bytes.
TEST(Aes3Output, PacketsAreBoundedByFrameSizeRoomAndSizeField) {
    const struct {
        const char *note;
        uint8_t channels, bits;
        uint32_t frame_size;
        // The most bytes one write may take, header included; -1 sets no limit.
        int64_t room;
        uint32_t frames;
        // Bytes of each write, header included. With room for 53 bytes, 49 remain after the
        // header, which is 9 whole frames: two writes of 45 + 4 = 49, and the last 2 of the 20
        // frames in 10 + 4 = 14. At 6 channels and 20 bits a frame has 18 bytes, so 65535 allows
        // 3640 of them, 65520 + 4 = 65524.
        std::vector<uint32_t> commits;
    } cases[] = {
        {"frame size 100: 20 frames of 5 bytes plus the header",
         2,
         16,
         100,
         -1,
         60,
         {104, 104, 104}},
        {"room smallest: frames from the room less the header", 2, 16, 100, 57, 20, {54, 54}},
        {"room smallest, not a whole frame after the header", 2, 16, 100, 53, 20, {49, 49, 14}},
        {"frame size smallest but the packet would overflow the room",
         2,
         16,
         100,
         102,
         40,
         {99, 99, 14}},
        {"room exactly frame size plus header", 2, 16, 100, 104, 40, {104, 104}},
        {"8 channels, 24 bits, huge frame size: 2340 frames a packet",
         8,
         24,
         1u << 24,
         -1,
         5000,
         {65524, 65524, 8964}},
        {"the payload cap at 20 bits, 6 channels", 6, 20, 1u << 24, -1, 4000, {65524, 6484}},
    };
    for (const auto &c : cases) {
        host h;
        audio_converter_settings s = make_settings(c.channels, 24, FORMAT_PCM, 48000, c.frame_size);
        s.out_format = FORMAT_AES3;
        s.out_bits = c.bits;
        session t(s);
        ASSERT_NE(t.converter, nullptr) << c.note;
        // Set before any input goes in, since the first write must already respect it.
        t.out.room = c.room;
        auto in = sample_planes::random(c.channels, c.frames, c.frames);
        bytes pcm(c.frames * c.channels * 3u);
        audioconverter::encode_pcm(in.read(), pcm.data(), c.frames, c.channels, 24);
        EXPECT_EQ(t.put(pcm), 0) << c.note;
        // Ends the stream before the writes are compared, so that frames too few for a full packet
        // have been written as well.
        EXPECT_EQ(audioConverterDone(t.converter, 0), 0) << c.note;
        EXPECT_EQ(t.out.commits, c.commits) << c.note;
        EXPECT_FALSE(t.out.overrun) << c.note;
        EXPECT_EQ(frames_of_packets(t.out, c.channels, c.bits), in.interleaved_top(c.bits))
            << c.note;
    }
}

TEST(Aes3Output, RoomForNoMoreThanTheHeaderWritesNothingAndKeepsTheFrames) {
    host h;
    audio_converter_settings s = make_settings(2, 16, FORMAT_PCM, 48000, 100);
    s.out_format = FORMAT_AES3;
    session t(s);
    ASSERT_NE(t.converter, nullptr);
    // Less the header, 4 bytes are left where a stereo 16-bit frame needs 5. A packet without
    // frames must not be written instead.
    t.out.room = 8;  // the header and 4 bytes: not a whole frame
    auto in = sample_planes::random(2, 6, 77);
    // 6 frames of 2 channels at 2 bytes.
    bytes pcm(24);
    audioconverter::encode_pcm(in.read(), pcm.data(), 6, 2, 16);
    // Finding no room is not an error: the call succeeds and the converter holds the frames.
    EXPECT_EQ(t.put(pcm), 0);
    EXPECT_TRUE(t.out.commits.empty());
    t.out.room = -1;
    EXPECT_EQ(audioConverterDone(t.converter, 0), 0);
    // All six frames come out in one packet once there is room, 6 * 5 + 4 = 34 bytes, so the
    // blocked attempt neither lost nor split them.
    EXPECT_EQ(t.out.commits, std::vector<uint32_t>{34});
    EXPECT_EQ(frames_of_packets(t.out, 2, 16), in.interleaved_top(16));
}

}  // namespace
