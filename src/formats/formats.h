// The sample formats: the table of codecs by format code, and the size
// arithmetic between byte counts and frame counts.
//
// Inside the converter audio is planar: one array of internal samples per
// channel, signed 32-bit, full scale and left-justified (an n-bit value sits
// in bits 31 .. 32 - n). Decoders append external bytes to the planes,
// encoders read the planes into external bytes; both walk the frames once and
// are handed plane pointers already advanced to the first frame.
#pragma once

#include <cstdint>

#include "base/architecture.h"
#include "base/samples.h"
#include "base/status.h"

namespace audioconverter {

// Decodes `frames` frames from `source` into planes[0 .. channels - 1].
using decode_fn = void (*)(int32_t *const planes[8], const uint8_t *source, uint32_t frames,
                           uint8_t channels, uint8_t bits);

// The state a packet format keeps between calls of its decoder: the payload
// bytes left in the current packet (0 or below: a header is due).
struct packet_reader {
    int32_t remaining;
};

// Decodes a stream of packets: `*byte_count` holds the bytes available on
// entry and the bytes not consumed on return; `*frames` receives the frames
// decoded. Returns bad_packet_header when it stopped at a header that failed
// its check (that header is not consumed; frames before it are counted),
// else ok.
using decode_packets_fn = status (*)(int32_t *const planes[8], const uint8_t *source,
                                     uint32_t *byte_count, uint8_t channels, uint8_t bits,
                                     packet_reader *reader, uint32_t *frames);

// Encodes `frames` frames of planes[0 .. channels - 1] into `destination`,
// which has room for bytes_of_frames(frames, ...) bytes, and writes exactly
// that many (for packet formats: one packet, header first).
using encode_fn = void (*)(const int32_t *const planes[8], uint8_t *destination, uint32_t frames,
                           uint8_t channels, uint8_t bits);

// How byte counts and frame counts of a format relate. A frame of c
// channels at depth b takes c * (b + aux_bits) bits, except at
// padded_depth, where each sample takes padded_bytes whole bytes. Frames
// are counted in whole groups of frame_group; a stream of frames carries
// header_bytes on top (counted only from frames to bytes).
struct size_rules {
    uint8_t aux_bits;
    uint8_t frame_group;
    uint8_t padded_depth;  // 0: every depth is packed
    uint8_t padded_bytes;
    uint8_t header_bytes;
};

// What validation admits for one side of a format, and the message of each
// refusal. Formats are checked in increasing check_order, input side first.
struct admitted_settings {
    uint8_t check_order;
    uint16_t channel_counts;  // bit c: c channels admitted; 0: every count 1 .. 8
    uint64_t depths;          // bit b: b bits admitted
    settings_fault input_channels_fault, input_bits_fault;
    settings_fault output_channels_fault, output_bits_fault;
};

// The facts of one format that every other part reads instead of testing
// format codes.
struct format_facts {
    size_rules sizes;
    admitted_settings admitted;
    uint32_t max_payload_bytes;  // largest payload one write may carry; 0: no limit
};

// One row per format and codec set: the codec, and its format's facts.
struct format_codec {
    decode_fn decode;                  // null for packet formats
    decode_packets_fn decode_packets;  // packet formats only
    encode_fn encode;
    const format_facts *facts;
    // Packet formats only: the decoder's walk through the packets, which
    // hands the runs of whole frames on instead of decoding them.
    status (*walk_packets)(const uint8_t *source, uint32_t *byte_count, uint8_t channels,
                           uint8_t bits, packet_reader *reader, uint32_t max_frames,
                           void (*run)(void *context, const uint8_t *source, uint32_t first,
                                       uint32_t frames),
                           void *context, uint32_t *frames);
};

// The codecs a kernel family runs, the formats' own kernels: the
// byte-by-byte reference codecs, the word loops any processor runs, or
// those with AVX2 or with AVX-512 code where they pay (avx512_vbmi: also
// the byte permutes of AVX-512 BW and VBMI). Each row of the kernel
// registry names its set; codec_table.cpp holds one codec per format code
// for each, and the fused converters (sample_pairs.h) follow the set too.
enum class codec_set : uint8_t { reference, words, avx2, avx512, avx512_vbmi };

// The codec of a format code in a codec set, or null when the code has
// none.
const format_codec *format_codec_for(uint8_t format, codec_set set);

// The facts of a format code, or null when the code has no codec.
const format_facts *format_facts_for(uint8_t format);

// The size rules of a format code; codes without a codec are sized like
// FORMAT_PCM.
const size_rules &size_rules_for(uint8_t format);

// Whether `bits` is a bit of `mask` (false beyond 63).
inline bool admits(uint64_t mask, unsigned bits) { return bits < 64 && (mask >> bits & 1u) != 0; }

// Exact, non-wrapping forms of the exported size functions, for counts the
// converter forms itself. Equal to audioConverterBytesToSamples /
// audioConverterSamplesToBytes wherever those do not wrap; 0 for a channel
// count of 0 or (except AES3) bits of 0.
uint64_t frames_in_bytes(uint64_t bytes, uint8_t format, uint8_t channels, uint8_t bits);
uint64_t bytes_of_frames(uint64_t frames, uint8_t format, uint8_t channels, uint8_t bits);

// The bytes of one frame when frames come one by one in whole bytes with
// nothing around them, so that frames_in_bytes(b) is b / that and
// bytes_of_frames(f) is f * that for every count; 0 otherwise (frames in
// pairs, packet headers, frames that end inside a byte). The converter keeps
// it for its input and output, which then count a call's frames by one
// division or none.
uint32_t plain_frame_bytes(uint8_t format, uint8_t channels, uint8_t bits);

// The codecs, one per format. Each walks its frames once, picking its loop
// by depth and channel count once per call; a depth or channel count the
// format does not admit decodes and encodes nothing (AES3: see below).

// The codecs of formats 1 and 3 and the float encoder reach their samples
// through machine words on little-endian hosts; each codec of formats 1, 3
// and 5 has a `_reference` twin that goes byte by byte, the definition the word loops are tested
// against (and what a build with AUDIOCONVERTER_REFERENCE_KERNELS uses). Both give the same samples
// and bytes.

// Format 1: little-endian PCM, 8/16/24/32 bits.
void decode_pcm(int32_t *const planes[8], const uint8_t *source, uint32_t frames, uint8_t channels,
                uint8_t bits);
void encode_pcm(const int32_t *const planes[8], uint8_t *destination, uint32_t frames,
                uint8_t channels, uint8_t bits);
void decode_pcm_reference(int32_t *const planes[8], const uint8_t *source, uint32_t frames,
                          uint8_t channels, uint8_t bits);
void encode_pcm_reference(const int32_t *const planes[8], uint8_t *destination, uint32_t frames,
                          uint8_t channels, uint8_t bits);

// Format 2: big-endian PCM in groups of two frames, 16/20/24 bits. Works in
// whole groups: the frame count is meant to be even, and an odd last frame
// is neither read nor written.
void decode_pcm_grouped(int32_t *const planes[8], const uint8_t *source, uint32_t frames,
                        uint8_t channels, uint8_t bits);
void encode_pcm_grouped(const int32_t *const planes[8], uint8_t *destination, uint32_t frames,
                        uint8_t channels, uint8_t bits);

// Format 3: big-endian PCM, 16/20/24 bits (20-bit samples in 3 bytes).
void decode_pcm_be(int32_t *const planes[8], const uint8_t *source, uint32_t frames,
                   uint8_t channels, uint8_t bits);
void encode_pcm_be(const int32_t *const planes[8], uint8_t *destination, uint32_t frames,
                   uint8_t channels, uint8_t bits);
void decode_pcm_be_reference(int32_t *const planes[8], const uint8_t *source, uint32_t frames,
                             uint8_t channels, uint8_t bits);
void encode_pcm_be_reference(const int32_t *const planes[8], uint8_t *destination, uint32_t frames,
                             uint8_t channels, uint8_t bits);

// Format 5: 32-bit little-endian float, scaled by 2147483646.0 both ways.
// The bits argument is ignored. Decoding saturates values whose product
// leaves the internal range (beyond +-1.0, infinities); NaN decodes as 0.
void decode_float(int32_t *const planes[8], const uint8_t *source, uint32_t frames,
                  uint8_t channels, uint8_t bits);
void encode_float(const int32_t *const planes[8], uint8_t *destination, uint32_t frames,
                  uint8_t channels, uint8_t bits);
void decode_float_reference(int32_t *const planes[8], const uint8_t *source, uint32_t frames,
                            uint8_t channels, uint8_t bits);
#if defined(AUDIOCONVERTER_X86)
// The float codec, and little-endian PCM with 24-bit samples by byte
// shuffles (the other depths as decode_pcm / encode_pcm), with AVX2: the
// codec set of the registry's AVX2 family.
void decode_pcm_avx2(int32_t *const planes[8], const uint8_t *source, uint32_t frames,
                     uint8_t channels, uint8_t bits);
void encode_pcm_avx2(const int32_t *const planes[8], uint8_t *destination, uint32_t frames,
                     uint8_t channels, uint8_t bits);
// Their 16-bit part: the word loops compiled for AVX2.
void decode_pcm16_avx2(int32_t *const planes[8], const uint8_t *source, uint32_t frames,
                       uint8_t channels);
void encode_pcm16_avx2(const int32_t *const planes[8], uint8_t *destination, uint32_t frames,
                       uint8_t channels);
// Little-endian PCM as above, with 32-bit and 24-bit samples of 6 and 8
// channels moved by AVX-512 permutes: in the codec set of the AVX-512
// family.
void decode_pcm_avx512(int32_t *const planes[8], const uint8_t *source, uint32_t frames,
                       uint8_t channels, uint8_t bits);
void encode_pcm_avx512(const int32_t *const planes[8], uint8_t *destination, uint32_t frames,
                       uint8_t channels, uint8_t bits);
void decode_float_avx2(int32_t *const planes[8], const uint8_t *source, uint32_t frames,
                       uint8_t channels, uint8_t bits);
void encode_float_avx2(const int32_t *const planes[8], uint8_t *destination, uint32_t frames,
                       uint8_t channels, uint8_t bits);
// The float codec with AVX-512, in the codec set of the AVX-512 family.
void decode_float_avx512(int32_t *const planes[8], const uint8_t *source, uint32_t frames,
                         uint8_t channels, uint8_t bits);
void encode_float_avx512(const int32_t *const planes[8], uint8_t *destination, uint32_t frames,
                         uint8_t channels, uint8_t bits);
#endif
void encode_float_reference(const int32_t *const planes[8], uint8_t *destination, uint32_t frames,
                            uint8_t channels, uint8_t bits);

// Format 4: AES3 data packets, 2/4/6/8 channels, 16/20/24 bits.

// The fields of a packet header, as aes3_read_header finds them.
struct aes3_header {
    int32_t packet_size;   // payload bytes after the header
    int32_t channel_code;  // 0..3 for 2, 4, 6, 8 channels
    int32_t channel_id;    // ignored
    int32_t bits_code;     // 0..2 for 16, 20, 24 bits
    int32_t alignment;     // must be 0
};

// Writes the 4 header bytes of a packet of `packet_size` payload bytes
// (taken modulo 2^16: callers keep it at most 65535). Returns 4.
uint32_t aes3_write_header(uint8_t *destination, uint8_t bits, uint8_t channels,
                           uint32_t packet_size);

// Reads 4 header bytes into `header`. Returns 4 when the alignment bits are
// 0 and the channel and bits codes match `channels` and `bits`, else 0.
uint32_t aes3_read_header(const uint8_t *source, aes3_header *header, uint8_t bits,
                          uint8_t channels);

// Writes one packet: the header, then the frames. For a channel count or
// depth with no pair layout the payload is zeros of the counted size.
void encode_aes3(const int32_t *const planes[8], uint8_t *destination, uint32_t frames,
                 uint8_t channels, uint8_t bits);

// Decodes whole frames from a stream of packets split anywhere (see
// decode_packets_fn). A header is due whenever reader->remaining is 0 or below at a
// frame boundary; a header or frame cut short is left unconsumed, and so is a
// header whose first frame is cut short. For a channel count or depth with no
// pair layout nothing is consumed.
status decode_aes3(int32_t *const planes[8], const uint8_t *source, uint32_t *byte_count,
                   uint8_t channels, uint8_t bits, packet_reader *reader, uint32_t *frames);
// The same, each channel pair read byte by byte (decode_aes3 reverses the
// bits of its frames in blocks first): the reference it is tested against.
status decode_aes3_reference(int32_t *const planes[8], const uint8_t *source, uint32_t *byte_count,
                             uint8_t channels, uint8_t bits, packet_reader *reader,
                             uint32_t *frames);
// The packet walk of decode_aes3 on its own: each run of whole frames it
// finds goes to `run` (null: the frames are only counted) with `context`,
// the run's bytes, the index of its first frame in the walk and its frame
// count; it stops after max_frames frames, exactly as a stream split there
// would. Consumes, returns and keeps the packet reader as decode_aes3 does.
using packet_run_fn = void (*)(void *context, const uint8_t *source, uint32_t first,
                               uint32_t frames);
status walk_aes3(const uint8_t *source, uint32_t *byte_count, uint8_t channels, uint8_t bits,
                 packet_reader *reader, uint32_t max_frames, packet_run_fn run, void *context,
                 uint32_t *frames);
#if defined(AUDIOCONVERTER_X86)
// The same with AVX2 (bit reversal by nibble lookups, four frames of a
// channel pair per vector), in the codec sets of the AVX2 and AVX-512
// families.
status decode_aes3_avx2(int32_t *const planes[8], const uint8_t *source, uint32_t *byte_count,
                        uint8_t channels, uint8_t bits, packet_reader *reader, uint32_t *frames);
// The same with AVX-512 byte permutes (formats/aes3_avx512.h), eight
// channel pairs per step, in the codec set of the avx512vbmi family: only
// for processors with AVX-512 F, BW and VBMI.
status decode_aes3_avx512(int32_t *const planes[8], const uint8_t *source, uint32_t *byte_count,
                          uint8_t channels, uint8_t bits, packet_reader *reader, uint32_t *frames);
#endif

}  // namespace audioconverter
