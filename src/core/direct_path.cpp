// The direct path of a feeding portion (core/direct_path.h).
#include "core/direct_path.h"

#include <cstring>

#include "core/converter.h"

namespace audioconverter {
namespace {

// Frames of one block: eight planes of them take 8 KiB.
constexpr uint32_t block_frames = 256;

// The bytes of `frames` whole frames of the input, without the header a
// packet format counts on top.
uint64_t input_bytes(const input_side &in, uint64_t frames, uint8_t channels) {
    return bytes_of_frames(frames, in.format, channels, in.bits) -
           size_rules_for(in.format).header_bytes;
}

// Decodes m whole frames (of a packet format: payload without headers).
void decode_block(const input_side &in, int32_t *const planes[8], const uint8_t *source, uint32_t m,
                  uint8_t channels) {
    if (in.codec->decode != nullptr) {
        in.codec->decode(planes, source, m, channels, in.bits);
        return;
    }
    packet_reader inside_packet{INT32_MAX};  // no header is due among these frames
    auto bytes = uint32_t(input_bytes(in, m, channels));
    uint32_t frames = 0;
    in.codec->decode_packets(planes, source, &bytes, channels, in.bits, &inside_packet, &frames);
}

// Converts n whole frames at `source` into `destination`, block by block.
void convert_frames(const audio_converter &c, const uint8_t *source, uint32_t n,
                    uint8_t *destination) {
    const input_side &in = c.input;
    const output_side &out = c.output;
    const channel_stage &stage = c.channels;
    int32_t block[max_channels * block_frames];
    int32_t *planes[max_channels];
    const int32_t *encoded[max_channels];
    for (unsigned k = 0; k < max_channels; ++k) {
        planes[k] = block + k * block_frames;
        encoded[k] = planes[k];
    }
    if (stage.reorder_needed)
        for (unsigned q = 0; q < out.channels; ++q) encoded[q] = planes[c.direct.sources[q]];

    for (uint32_t done = 0; done < n;) {
        const uint32_t m = n - done < block_frames ? n - done : block_frames;
        const uint8_t *block_source = source + input_bytes(in, done, in.channels);
        if (c.direct.mix_words != nullptr) {
            c.direct.mix_words(stage.mix_matrix, block_source, planes, m, stage.in_channels,
                               stage.out_channels);
        } else {
            decode_block(in, planes, block_source, m, in.channels);
            if (stage.mix_needed)
                stage.mix_kernel(stage.mix_matrix, planes, m, stage.in_channels,
                                 stage.out_channels);
        }
        out.codec->encode(encoded,
                          destination + bytes_of_frames(done, out.format, out.channels, out.bits),
                          m, out.channels, out.bits);
        done += m;
    }
}

// The same for frames that are a run of samples: each sample converts on
// its own, through the pair's fused converter or as one channel of
// max_channels * block_frames samples per block.
void convert_samples(const audio_converter &c, const uint8_t *source, uint32_t n,
                     uint8_t *destination) {
    const input_side &in = c.input;
    const output_side &out = c.output;
    const uint64_t samples = uint64_t{n} * in.channels;
    if (c.direct.pair != nullptr) {
        c.direct.pair(source, destination, uint32_t(samples));
        return;
    }
    constexpr uint32_t block_samples = max_channels * block_frames;
    int32_t block[block_samples];
    int32_t *planes[max_channels] = {block};
    for (uint64_t done = 0; done < samples;) {
        const auto m = uint32_t(samples - done < block_samples ? samples - done : block_samples);
        decode_block(in, planes, source + input_bytes(in, done, 1), m, 1);
        out.codec->encode(planes, destination + bytes_of_frames(done, out.format, 1, out.bits), m,
                          1, out.bits);
        done += m;
    }
}

void convert(const audio_converter &c, const uint8_t *source, uint32_t n, uint8_t *destination) {
    if (c.direct.samplewise)
        convert_samples(c, source, n, destination);
    else
        convert_frames(c, source, n, destination);
}

// Where a packet walk's runs go: the write's buffer, from its frame 0.
struct packet_write {
    const audio_converter *converter;
    uint8_t *destination;
};

void convert_run(void *context, const uint8_t *source, uint32_t first, uint32_t frames) {
    const auto *write = static_cast<const packet_write *>(context);
    const output_side &out = write->converter->output;
    convert(*write->converter, source, frames,
            write->destination + bytes_of_frames(first, out.format, out.channels, out.bits));
}

// The input still to be converted: the run it is in, where it stands in
// that run, the bytes left there and the packet reader at that point.
struct input_cursor {
    const input_runs *runs;
    unsigned run;
    const uint8_t *at;
    uint32_t left;
    packet_reader reader;
};

input_cursor cursor_at_start(const input_runs &runs, packet_reader reader) {
    return {&runs, 0, runs.at[0], runs.length[0], reader};
}

// Moves the cursor to the start of the next run; false when there is none.
bool next_run(input_cursor *cursor) {
    if (cursor->run + 1 >= cursor->runs->count) return false;
    ++cursor->run;
    cursor->at = cursor->runs->at[cursor->run];
    cursor->left = cursor->runs->length[cursor->run];
    return true;
}

// Converts up to n frames of the cursor's run into `destination`; returns
// the frames converted (fewer than n only at the end of the run).
uint32_t convert_in_run(const audio_converter &c, input_cursor *cursor, uint32_t n,
                        uint8_t *destination) {
    const input_side &in = c.input;
    if (in.codec->walk_packets == nullptr) {
        const uint32_t whole = input_frames_in(in, cursor->left);
        const uint32_t frames = n < whole ? n : whole;
        convert(c, cursor->at, frames, destination);
        const auto bytes = uint32_t(input_bytes(in, frames, in.channels));
        cursor->at += bytes;
        cursor->left -= bytes;
        return frames;
    }
    packet_write write{&c, destination};
    uint32_t left = cursor->left, frames = 0;
    in.codec->walk_packets(cursor->at, &left, in.channels, in.bits, &cursor->reader, n, convert_run,
                           &write, &frames);
    cursor->at += cursor->left - left;
    cursor->left = left;
    return frames;
}

// Converts the next n frames of the input into `destination`.
void convert_next(const audio_converter &c, input_cursor *cursor, uint32_t n,
                  uint8_t *destination) {
    const output_side &out = c.output;
    for (;;) {
        const uint32_t frames = convert_in_run(c, cursor, n, destination);
        n -= frames;
        if (n == 0 || !next_run(cursor)) return;
        destination += bytes_of_frames(frames, out.format, out.channels, out.bits);
    }
}

// The n frames at the cursor, which no stream took, after `first` frames
// the streams did take: decoded and put through the channel stage into the
// decoded planes, where the general path leaves them (it decodes all the
// frames and passes over the first).
void keep_waiting_frames(audio_converter *c, input_cursor cursor, uint32_t first, uint32_t n) {
    const input_side &in = c->input;
    for (uint32_t kept = 0; kept < n;) {
        int32_t *planes[max_channels];
        plane_pointers_at(c->decoded, first + kept, planes);
        uint32_t frames = 0;
        if (in.codec->decode_packets == nullptr) {
            const uint32_t whole = input_frames_in(in, cursor.left);
            frames = n - kept < whole ? n - kept : whole;
            in.codec->decode(planes, cursor.at, frames, in.channels, in.bits);
        } else {
            in.codec->decode_packets(planes, cursor.at, &cursor.left, in.channels, in.bits,
                                     &cursor.reader, &frames);
        }
        kept += frames;
        if (!next_run(&cursor)) break;
    }
    c->decoded.fill = first;
    channel_stage_run(c->channels, &c->decoded, n);  // cannot fail: see direct_path_setup
    c->decoded.fill = n;
    if (first > 0) plane_set_advance(&c->decoded, first);
}

// The portion of `runs` the direct way, as `count` found it (its memory
// obtained).
status put_runs_direct(audio_converter *c, const input_runs &runs, const input_count &count) {
    input_side &in = c->input;
    const uint32_t n = count.frames;
    const status read = count.read;
    host_report(c->host, read);  // a bad header: the frames before it still go on

    input_cursor cursor = cursor_at_start(runs, in.reader);
    uint32_t written = 0;
    status outcome = status::ok;
    while (written < n) {
        const interleaved_grant grant = output_begin_interleaved(c->output, n - written);
        if (grant.outcome != status::ok || grant.frames == 0) {
            outcome = grant.outcome;
            break;
        }
        convert_next(*c, &cursor, grant.frames, grant.buffer);
        output_commit_interleaved(c->output, grant.frames);
        written += grant.frames;
    }
    if (written < n) keep_waiting_frames(c, cursor, written, n - written);
    // Only now: the portion may be the carry itself.
    const unsigned last = runs.count - 1;
    input_keep_leftover(&in, runs.at[last], runs.length[last], count.consumed_in_last);
    in.reader = count.after;
    if (read == status::bad_packet_header) in.reader.remaining = 0;
    return read != status::ok ? read : outcome;
}

}  // namespace

void direct_path_setup(direct_path *path, const audio_converter_settings &s,
                       const channel_stage &stage, const format_codec &input,
                       const format_codec &output, codec_set codecs) {
    // The reference family keeps the general path alone.
    const bool reference_family = codecs == codec_set::reference;
    const bool sources_found =
        !stage.reorder_needed || reorder_sources(stage.in_order, stage.out_order, stage.in_channels,
                                                 path->sources) == status::ok;
    // Packets come in runs of any length, which an output in groups of
    // frames could not encode one by one.
    const bool whole_frames_in = input.decode != nullptr ? input.facts->sizes.frame_group <= 1
                                                         : input.walk_packets != nullptr &&
                                                               output.facts->sizes.frame_group <= 1;
    path->usable = !reference_family && s.in_sample_rate == s.out_sample_rate &&
                   s.separate_in_channels == 0 && whole_frames_in &&
                   output.facts->sizes.header_bytes == 0 && sources_found;
    // A packet format's samples come in pairs: its runs of frames are
    // converted whole by a pair converter, or frame by frame.
    path->samplewise = path->usable && !stage.mix_needed && !stage.reorder_needed &&
                       s.in_channels == s.out_channels && output.facts->sizes.frame_group <= 1;
    path->pair = path->samplewise
                     ? sample_pair_for(s.in_format, s.in_bits, s.out_format, s.out_bits, codecs)
                     : nullptr;
    if (input.decode == nullptr && path->pair == nullptr) path->samplewise = false;
    path->mix_words = path->usable ? stage.mix_words_kernel : nullptr;
}

bool direct_path_applies(const audio_converter &c) {
    return c.direct.usable && c.decoded.fill == 0 && c.output.mode == output_mode::interleaved;
}

status put_portion_direct(audio_converter *c, const portion_plan &plan) {
    return put_runs_direct(c, plan.runs, plan.count);
}

}  // namespace audioconverter
