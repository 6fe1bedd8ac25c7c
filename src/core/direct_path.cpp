// The direct path of a feeding portion (core/direct_path.h).
#include "core/direct_path.h"

#include "core/converter.h"

namespace audioconverter {
namespace {

// Frames of one block: eight planes of them take 8 KiB.
constexpr uint32_t block_frames = 256;

// Converts frames first .. first + n - 1 of an interleaved portion into
// `destination`, block by block.
void convert_frames(const audio_converter &c, const uint8_t *portion, uint32_t first, uint32_t n,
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

    const uint8_t *source = portion + bytes_of_frames(first, in.format, in.channels, in.bits);
    for (uint32_t done = 0; done < n;) {
        const uint32_t m = n - done < block_frames ? n - done : block_frames;
        in.codec->decode(planes, source + bytes_of_frames(done, in.format, in.channels, in.bits), m,
                         in.channels, in.bits);
        if (stage.mix_needed)
            stage.mix_kernel(stage.mix_matrix, planes, m, stage.in_channels, stage.out_channels);
        out.codec->encode(encoded, destination + bytes_of_frames(done, out.format, out.channels, out.bits),
                          m, out.channels, out.bits);
        done += m;
    }
}

// The same for frames that are a run of samples: each sample converts on
// its own, through the pair's fused converter or as one channel of
// max_channels * block_frames samples per block.
void convert_samples(const audio_converter &c, const uint8_t *portion, uint32_t first, uint32_t n,
                     uint8_t *destination) {
    const input_side &in = c.input;
    const output_side &out = c.output;
    const uint8_t *source = portion + bytes_of_frames(first, in.format, in.channels, in.bits);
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
        in.codec->decode(planes, source + bytes_of_frames(done, in.format, 1, in.bits), m, 1, in.bits);
        out.codec->encode(planes, destination + bytes_of_frames(done, out.format, 1, out.bits), m, 1,
                          out.bits);
        done += m;
    }
}

// Frames first .. n - 1 of the portion, which no stream took: decoded and
// put through the channel stage into the decoded planes, where the general
// path leaves them (it decodes all n frames and passes over the first).
void keep_waiting_frames(audio_converter *c, const uint8_t *portion, uint32_t first, uint32_t n) {
    const input_side &in = c->input;
    int32_t *planes[max_channels];
    plane_pointers_at(c->decoded, first, planes);
    in.codec->decode(planes, portion + bytes_of_frames(first, in.format, in.channels, in.bits),
                     n - first, in.channels, in.bits);
    c->decoded.fill = first;
    channel_stage_run(c->channels, &c->decoded, n - first);  // cannot fail: see direct_path_setup
    c->decoded.fill = n - first;
    if (first > 0) plane_set_advance(&c->decoded, first);
}

}  // namespace

void direct_path_setup(direct_path *path, const audio_converter_settings &s,
                       const channel_stage &stage, const format_codec &input,
                       const format_codec &output, codec_set codecs) {
#if defined(AUDIOCONVERTER_REFERENCE_KERNELS)
    const bool reference_build = true;
#else
    const bool reference_build = false;
#endif
    const bool sources_found =
        !stage.reorder_needed ||
        reorder_sources(stage.in_order, stage.out_order, stage.in_channels, path->sources) == status::ok;
    path->usable = !reference_build && s.in_sample_rate == s.out_sample_rate &&
                   s.separate_in_channels == 0 && input.decode != nullptr &&
                   input.facts->sizes.frame_group <= 1 && output.facts->sizes.header_bytes == 0 &&
                   sources_found;
    path->samplewise = path->usable && !stage.mix_needed && !stage.reorder_needed &&
                       s.in_channels == s.out_channels && output.facts->sizes.frame_group <= 1;
    path->pair = path->samplewise
                     ? sample_pair_for(s.in_format, s.in_bits, s.out_format, s.out_bits, codecs)
                     : nullptr;
}

bool direct_path_applies(const audio_converter &c) {
    return c.direct.usable && c.decoded.fill == 0 && c.output.mode == output_mode::interleaved;
}

status put_portion_direct(audio_converter *c, const uint8_t *portion, uint32_t length) {
    const input_side &in = c->input;
    const uint32_t n = input_frames_in(in, length);
    const auto consumed = uint32_t(bytes_of_frames(n, in.format, in.channels, in.bits));
    if (input_reserve_leftover(&c->input, c->host, length, consumed) != status::ok)
        return status::out_of_memory;

    uint32_t written = 0;
    status outcome = status::ok;
    while (written < n) {
        const interleaved_grant grant = output_begin_interleaved(c->output, n - written);
        if (grant.outcome != status::ok || grant.frames == 0) {
            outcome = grant.outcome;
            break;
        }
        if (c->direct.samplewise)
            convert_samples(*c, portion, written, grant.frames, grant.buffer);
        else
            convert_frames(*c, portion, written, grant.frames, grant.buffer);
        output_commit_interleaved(c->output, grant.frames);
        written += grant.frames;
    }
    if (written < n) keep_waiting_frames(c, portion, written, n);
    // Only now: the portion may be the carry itself.
    input_keep_leftover(&c->input, portion, length, consumed);
    return outcome;
}

}  // namespace audioconverter
