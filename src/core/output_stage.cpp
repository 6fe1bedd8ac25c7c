// The output stage: encodes the ready frames straight into the memory the
// host's stream hands out, in writes bounded by the stream's room and by
// the frame size, each followed by a commit and an information call.
//
// Interleaved output writes every channel into the stream of slot 0. In
// separate mode (fixed once a stream is attached at any slot from 1 up) each
// output channel goes to its own stream as a one-channel stream; one pass
// then writes the same frames to every stream, as many as the most
// constrained stream can take.
//
// Frames that cannot be written now (no room for a whole frame, one odd
// frame of a paired format, no stream, a stream that gives no buffer) are
// moved to the front of the ready set and go out first next time; no frame
// is written twice.
#include <cstring>

#include "core/output_side.h"

namespace audioconverter {
namespace {

constexpr uint32_t signal_committed = AUDIOCONVERTER_SIGNAL_COMMITTED;

// The shape of every write of a pass.
struct write_shape {
    uint8_t format;
    uint8_t channels;  // channels per stream
    uint8_t bits;
    const format_codec *codec;
    uint32_t plain_bytes;  // plain_frame_bytes of a frame of the stream, or 0
};

uint32_t clamp_to_u32(uint64_t v) { return v > UINT32_MAX ? UINT32_MAX : uint32_t(v); }

// The frames one write may take: bounded by the frames ready, by the
// stream's room and by the frame-size share, and for packet formats by the
// room left after the header and by the largest payload a header describes.
uint64_t frames_for_write(const write_shape &w, uint64_t ready, uint32_t room,
                          uint32_t frame_size) {
    if (w.plain_bytes != 0) {
        // No header and no payload bound; a byte count holds bytes / size
        // frames.
        uint64_t limit = ready * w.plain_bytes;
        if (room < limit) limit = room;
        if (frame_size < limit) limit = frame_size;
        return limit / w.plain_bytes;
    }
    const uint64_t want = bytes_of_frames(ready, w.format, w.channels, w.bits);
    uint64_t limit = want;
    if (room < limit) limit = room;
    if (frame_size < limit) limit = frame_size;
    uint64_t n = frames_in_bytes(limit, w.format, w.channels, w.bits);
    const uint32_t header = w.codec->facts->sizes.header_bytes;
    if (header > 0) {
        const uint64_t room_frames =
            room > header ? frames_in_bytes(room - header, w.format, w.channels, w.bits) : 0;
        if (room_frames < n) n = room_frames;
    }
    if (w.codec->facts->max_payload_bytes > 0) {
        const uint64_t payload_frames =
            frames_in_bytes(w.codec->facts->max_payload_bytes, w.format, w.channels, w.bits);
        if (payload_frames < n) n = payload_frames;
    }
    return n < ready ? n : ready;
}

void commit_write(bufstream *stream, uint32_t bytes) {
    stream->commit_bytes(stream, bytes);
    stream->signal_info(stream, bytes, signal_committed, nullptr, 0);
}

write_shape interleaved_shape(const output_side &o) {
    return {o.format, o.channels, o.bits, o.codec, o.frame_bytes};
}

uint64_t interleaved_bytes(const output_side &o, uint64_t frames) {
    return o.frame_bytes != 0 ? frames * o.frame_bytes
                              : bytes_of_frames(frames, o.format, o.channels, o.bits);
}

// The buffers and the frame count of one write, asked for before its frames
// are encoded: for interleaved output slot 0's grant, for separate output
// one buffer per attached stream below the channel count.
struct write_grant {
    status outcome;
    uint32_t frames;  // 0: nothing is written in this pass
    uint8_t *buffers[max_channels];
};

write_grant interleaved_write(const interleaved_grant &grant) {
    write_grant w{grant.outcome, grant.outcome == status::ok ? grant.frames : 0, {}};
    w.buffers[0] = grant.buffer;
    return w;
}

// One pass of separate output: the attached streams below the channel count
// are asked in turn for their buffer and room, then all take the same frame
// count, the smallest that each can take. A stream whose own count is 0 ends
// the pass at once: the streams after it are not asked in this pass.
write_grant begin_separate(const output_side &o, const write_shape &w, uint32_t ready) {
    const unsigned out_channels = o.channels;
    const uint32_t frame_share = o.frame_size / out_channels;
    const uint32_t want = clamp_to_u32(bytes_of_frames(ready, w.format, 1, w.bits));
    write_grant grant{status::ok, ready, {}};
    for (unsigned k = 0; k < out_channels; ++k) {
        bufstream *stream = o.streams[k];
        if (stream == nullptr) continue;
        grant.buffers[k] = stream->acquire_buffer(stream, want);
        if (grant.buffers[k] == nullptr) return {status::no_buffer, 0, {}};
        const uint32_t room_share = stream->writable_bytes(stream) / out_channels;
        const uint64_t fits = frames_for_write(w, ready, room_share, frame_share);
        if (fits == 0) return {status::ok, 0, {}};
        if (fits < grant.frames) grant.frames = uint32_t(fits);
    }
    return grant;
}

// Encodes frames [at, at + n) of the ready set into the grant's buffers,
// `done` frames into each.
void encode_into_grant(const output_side &o, const write_shape &w, const plane_set &ready,
                       uint32_t at, uint32_t n, uint32_t done, const write_grant &grant,
                       bool separate) {
    int32_t *planes[max_channels];
    plane_pointers_at(ready, at, planes);
    if (!separate) {
        o.codec->encode(planes, grant.buffers[0] + size_t{done} * o.frame_bytes, n, o.channels,
                        o.bits);
        return;
    }
    const uint32_t sample_bytes = plain_frame_bytes(w.format, 1, w.bits);
    for (unsigned k = 0; k < o.channels; ++k) {
        if (grant.buffers[k] == nullptr) continue;
        const int32_t *source[max_channels] = {planes[k]};
        w.codec->encode(source, grant.buffers[k] + size_t{done} * sample_bytes, n, 1, w.bits);
    }
}

void commit_grant(const output_side &o, const write_shape &w, const write_grant &grant,
                  bool separate) {
    if (!separate) {
        output_commit_interleaved(o, grant.frames);
        return;
    }
    const uint32_t bytes = uint32_t(bytes_of_frames(grant.frames, w.format, 1, w.bits));
    for (unsigned k = 0; k < o.channels; ++k)
        if (grant.buffers[k] != nullptr) commit_write(o.streams[k], bytes);
}

// Fills the grant's buffers with the ready set's first frames, those the
// source has yet to compute included, and commits them; the set passes over
// them as they are encoded. Where the frames have a size of their own (not
// packets, not pairs), the source computes a chunk at a time, each encoded
// while its planes are still in the cache, and a set that has passed over
// everything starts again at the start of its blocks, so that every chunk
// reuses the same few hundred kilobytes; else it computes all the frames of
// the write, then they are encoded at once.
status finish_write_from_source(const output_side &o, const write_shape &w, plane_set *ready,
                                const write_grant &grant, const frame_source &source,
                                bool separate) {
    const bool piecewise = plain_frame_bytes(w.format, separate ? 1 : o.channels, w.bits) != 0;
    for (uint32_t done = 0; done < grant.frames;) {
        const uint32_t need = grant.frames - done;
        if (ready->fill == 0) plane_set_rewind(ready);
        if (ready->fill < need && (!piecewise || ready->fill == 0))
            if (const status computed = source.compute(source.context, piecewise ? 1 : need);
                computed != status::ok)
                return computed;
        const uint32_t n = piecewise && ready->fill < need ? ready->fill : need;
        encode_into_grant(o, w, *ready, 0, n, done, grant, separate);
        ready->fill -= n;
        plane_set_advance(ready, n);
        done += n;
    }
    if (ready->fill == 0) plane_set_rewind(ready);
    commit_grant(o, w, grant, separate);
    return status::ok;
}

}  // namespace

interleaved_grant output_begin_interleaved(const output_side &o, uint32_t ready) {
    bufstream *stream = o.streams[0];
    if (stream == nullptr) return {status::no_stream, nullptr, 0};
    const write_shape w = interleaved_shape(o);
    const uint32_t want = clamp_to_u32(interleaved_bytes(o, ready));
    uint8_t *buffer = stream->acquire_buffer(stream, want);
    if (buffer == nullptr) return {status::no_buffer, nullptr, 0};
    const uint32_t room = stream->writable_bytes(stream);
    return {status::ok, buffer, uint32_t(frames_for_write(w, ready, room, o.frame_size))};
}

interleaved_grant output_begin_ahead(const output_side &o, uint32_t ready) {
    if (!o.ask_ahead || o.mode != output_mode::interleaved || ready == 0)
        return {status::ok, nullptr, 0};
    const interleaved_grant grant = output_begin_interleaved(o, ready);
    if (grant.outcome == status::ok && grant.buffer != nullptr) {
        // The first 16 KiB at most: a 10 ms call of 5.1 writes about 11 KB,
        // and beyond that the codecs ask for the chunks they come to.
        constexpr uint64_t ahead_bytes = 16384;
        uint64_t bytes = interleaved_bytes(o, grant.frames);
        if (bytes > ahead_bytes) bytes = ahead_bytes;
        for (uint64_t b = 0; b < bytes; b += 64) __builtin_prefetch(grant.buffer + b, 1);
    }
    return grant;
}

void output_commit_interleaved(const output_side &o, uint32_t frames) {
    commit_write(o.streams[0], uint32_t(interleaved_bytes(o, frames)));
}

void output_side_setup(output_side *o, const audio_converter_settings &s, codec_set codecs) {
    o->codec = format_codec_for(s.out_format, codecs);
    o->format = s.out_format;
    o->channels = s.out_channels;
    o->bits = s.out_bits;
    o->frame_size = s.out_frame_size;
    o->frame_bytes = plain_frame_bytes(s.out_format, s.out_channels, s.out_bits);
    o->separate_calls = s.separate_out_channels != 0;
    o->mode = output_mode::interleaved;
    o->ask_ahead = true;
}

status output_write(output_side *o, plane_set *ready, const interleaved_grant *first,
                    const frame_source *source) {
    // Every write asks for all the frames still to come, those a source has
    // yet to compute included, so that the writes are those of one pass.
    const uint32_t total = source != nullptr ? source->total : ready->fill;
    if (total == 0) return status::ok;
    const bool separate = o->mode == output_mode::separate;
    const write_shape shape{o->format, uint8_t(separate ? 1 : o->channels), o->bits, o->codec,
                            separate ? 0 : o->frame_bytes};

    uint32_t position = 0;  // frames written, in all
    status outcome = status::ok;
    while (position < total) {
        const uint32_t waiting = total - position;
        // A grant asked for ahead is used for the first write, whatever it
        // says (the stream is not asked twice); one never asked for is
        // {ok, null, 0}.
        const bool granted = first != nullptr && position == 0 &&
                             (first->outcome != status::ok || first->buffer != nullptr);
        const write_grant grant = separate ? begin_separate(*o, shape, waiting)
                                  : granted
                                      ? interleaved_write(*first)
                                      : interleaved_write(output_begin_interleaved(*o, waiting));
        if (grant.outcome != status::ok || grant.frames == 0) {
            outcome = grant.outcome;
            break;
        }
        if (source != nullptr) {
            outcome = finish_write_from_source(*o, shape, ready, grant, *source, separate);
            if (outcome != status::ok) break;
        } else {
            encode_into_grant(*o, shape, *ready, position, grant.frames, 0, grant, separate);
            commit_grant(*o, shape, grant, separate);
        }
        position += grant.frames;
    }
    if (source != nullptr) return outcome;
    // The frames still to be written become frames 0 on: the planes pass
    // over those written, so waiting frames are never moved here.
    ready->fill -= position;
    if (ready->fill > 0 && position > 0) plane_set_advance(ready, position);
    return outcome;
}

}  // namespace audioconverter
