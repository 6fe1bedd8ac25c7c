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

// Joins `data` behind the carried bytes: *portion and *length receive the
// bytes to decode (the call's own bytes when nothing is carried). Returns
// ok, or out_of_memory with nothing changed.
status input_join_carry(input_side *input, const host_services &host, const uint8_t *data,
                        uint32_t byte_count, const uint8_t **portion, uint32_t *length);

// The memory half of input_join_carry: makes the carry hold the carried
// bytes and `byte_count` more, as input_join_carry would, without moving
// the call's bytes into it; *length receives the joined length. For a
// reader that takes the carried bytes and the call's bytes where they lie.
// Returns ok, or out_of_memory with nothing changed.
status input_reserve_join(input_side *input, const host_services &host, uint32_t byte_count,
                          uint32_t *length);

// The whole frames in `length` bytes of interleaved input.
uint32_t input_frames_in(const input_side &input, uint32_t length);

// Decodes the whole frames of a joined portion behind the fill of `decoded`
// (which has room for input_frames_in(length) of them) and carries the
// leftover bytes; *frames receives the frames decoded. Returns ok,
// out_of_memory with nothing taken, or bad_packet_header: the frames before
// the header are decoded, the rest of the portion is dropped and the packet
// reader starts afresh. Given a channel stage with a words kernel
// (channels/channels.h), the frames are decoded and mixed by it in one pass,
// and the planes behind the fill hold the stage's output.
status input_decode(input_side *input, const host_services &host, const uint8_t *portion,
                    uint32_t length, plane_set *decoded, uint32_t *frames,
                    const channel_stage *mixing = nullptr);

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
