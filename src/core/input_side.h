// The input side part: the input codec, the bytes carried between calls
// that did not complete a frame, and the packet reader of a packet format.
#pragma once

#include <cstdint>

#include "audio_converter.h"
#include "base/host.h"
#include "base/plane_set.h"
#include "base/status.h"
#include "channels/channels.h"
#include "formats/formats.h"

namespace audioconverter {

struct input_side {
    bool separate;  // input comes one channel at a time
    const format_codec *codec;
    uint8_t format;
    uint8_t channels;
    uint8_t bits;
    uint32_t frame_bytes;  // plain_frame_bytes of the input format, or 0
    uint8_t *carry;        // input bytes that did not complete a frame
    uint32_t carry_capacity;
    uint32_t carry_length;
    packet_reader reader;
    uint32_t max_portion_bytes;  // larger calls are fed in portions of this size
    uintptr_t next_bytes;        // where a call that goes on from the last one begins
};

// Takes the input format and mode of the settings, its codec from the set
// `codecs`; `portion_frames` bounds the frames of one portion.
void input_side_setup(input_side *input, const audio_converter_settings &settings, codec_set codecs,
                      uint64_t portion_frames);

void input_side_release(input_side *input, const host_services &host);

// Makes the carry hold the carried bytes and `byte_count` more, keeping the
// carried ones. Returns ok, or out_of_memory with nothing changed.
status input_reserve_join(input_side *input, const host_services &host, uint32_t byte_count);

// Copies `byte_count` bytes at `data` behind the carried bytes, into the
// room input_reserve_join made; the carry still counts only the carried
// ones, so nothing is taken until the leftover is kept.
void input_join(input_side *input, const uint8_t *data, uint32_t byte_count);

// The whole frames in `length` bytes of interleaved input.
uint32_t input_frames_in(const input_side &input, uint32_t length);

// A portion as runs of bytes that follow one another in the stream: the
// joined portion, the call's own bytes, or the carried bytes completed into
// whole frames (copied next to each other) followed by the rest of the
// call's bytes where they lie. Every run but the last ends at a frame
// boundary.
struct input_runs {
    const uint8_t *at[2];
    uint32_t length[2];
    unsigned count;
};

// Room for the carried bytes, and for the call's bytes that complete them:
// at most a header and a frame, or two frames of the widest format.
inline constexpr uint32_t carry_head_room = 64;
static_assert(carry_head_room >= 4 + 4 * max_channels && carry_head_room >= 2 * 4 * max_channels,
              "a header and a frame, or two frames, of the widest format");

// Forms the runs of the carried bytes followed by the call's `byte_count`
// bytes at `data`, without joining them: `head` (2 * carry_head_room bytes)
// receives the carried bytes and as many of the call's as complete them
// into whole frames, and into whole groups of `frame_group` frames. Returns
// false when the call's first bytes cannot complete them (too few, or a
// header among them fails its check): the portion must then be joined.
bool input_runs_behind_carry(const input_side &input, uint32_t frame_group, const uint8_t *data,
                             uint32_t byte_count, uint8_t *head, input_runs *runs);

// What decoding a portion's runs would find, found without decoding.
struct input_count {
    uint32_t frames;            // whole frames
    uint32_t length;            // bytes of the runs
    uint32_t consumed;          // of them, the bytes the frames take (all after a bad header)
    uint32_t consumed_in_last;  // the same, in the last run
    status read;                // bad_packet_header when a header fails its check, else ok
    packet_reader after;        // the packet reader after the runs
};
input_count input_count_runs(const input_side &input, const input_runs &runs);

// Decodes the whole frames of a joined portion behind the fill of `decoded`
// (which has room for them) and carries the leftover bytes (the carry has
// room for them); *frames receives the frames decoded. Returns ok, or
// bad_packet_header: the frames before the header are decoded, the rest of
// the portion is dropped and the packet reader starts afresh. Given a
// channel stage with a words kernel (channels/channels.h), the frames are
// decoded and mixed by it in one pass, and the planes behind the fill hold
// the stage's output.
status input_decode(input_side *input, const uint8_t *portion, uint32_t length, plane_set *decoded,
                    uint32_t *frames, const channel_stage *mixing = nullptr);

// The two halves of carrying what a portion of `length` bytes leaves after
// its first `consumed` bytes: input_reserve_leftover makes room for it
// before anything is taken (ok, or out_of_memory with nothing changed),
// input_keep_leftover moves it into the carry once the portion is done with.
status input_reserve_leftover(input_side *input, const host_services &host, uint32_t length,
                              uint32_t consumed);
void input_keep_leftover(input_side *input, const uint8_t *portion, uint32_t length,
                         uint32_t consumed);

// Whether a call of interleaved input at `data` goes on from the previous
// call (its bytes begin where the previous call's ended); notes where the
// call after it would begin.
bool input_goes_on(input_side *input, const uint8_t *data, uint32_t byte_count);

// Asks the cache for the bytes that follow `byte_count` bytes at `data`, as
// many as there (up to 16 KiB): where a host feeds a stream call after call,
// the next call's bytes then arrive while this call filters and writes. The
// bytes are never read; a prefetch of memory that is not there is ignored.
void input_fetch_following(const uint8_t *data, uint32_t byte_count);

// The whole frames in `byte_count` bytes of one channel.
uint32_t input_channel_frames_in(const input_side &input, uint32_t byte_count);

// Decodes `frames` frames of one channel into `plane`.
void input_decode_channel(const input_side &input, const uint8_t *data, uint32_t frames,
                          int32_t *plane);

}  // namespace audioconverter
