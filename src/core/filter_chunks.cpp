// Large portions through the filter a chunk at a time.
//
// A call of 10 s of 5.1 brings 11.5 MB. Decoded, filtered and encoded in one
// go, it fills planes as large as itself, twice: far beyond the processor's
// caches, and on a converter that has not yet held as much, every page of
// them touched for the first time (a host converting a buffer it holds, on a
// fresh converter, waited three times as long as for the conversion). When
// the rate changes and the frames are plain, the portion goes through in
// chunks instead, each decoded, filtered and written before the next, so
// that the same few hundred kilobytes of planes serve every chunk.
//
// The writes are driven by the stream, not by the chunks: once the
// portion's frames are known, so is every frame it will write, and each
// write asks for all of them; a write that reaches frames not yet filtered
// filters the next chunks first. The host sees exactly the writes of one
// pass over the whole portion.
#include <cstdint>

#include "core/converter.h"
#include "resample/polyphase.h"

namespace audioconverter {

uint32_t filter_chunk_frames(const resampler &r, const input_side &input) {
    if (!resampler_changes_rate(r) || input.separate || input.frame_bytes == 0) return 0;
    // A chunk of whole periods leaves each step the same count, so that a
    // chunk of eight blocks a channel fills its groups of lanes, whatever
    // the channel count; at least this many frames, so that the work of a
    // step outweighs its own cost.
    constexpr uint64_t least_frames = 4096;
    const uint64_t M = r.filter.down_factor;
    const uint64_t block = polyphase_block_periods(r.filter);
    const uint64_t unit = block > 0 ? 8 * block * M : M;
    const uint64_t frames = (least_frames + unit - 1) / unit * unit;
    // Rates far apart: a period alone is longer than a portion would be.
    return frames <= (uint64_t{1} << 20) ? uint32_t(frames) : 0;
}

namespace {

// A portion on its way through the filter: the chunks decoded and filtered
// so far, and what the rest needs.
struct chunked_portion {
    audio_converter *converter;
    const uint8_t *bytes;  // the joined portion
    uint32_t length;       // its bytes, the leftover included
    uint32_t frames;       // its whole frames
    uint32_t taken;        // frames decoded and filtered so far
    const uint8_t *data;   // the call's own bytes, for the prefetch after them
    uint32_t byte_count;
    bool followed;
    bool mixed;  // decoded and mixed in one pass
};

// Decodes and filters the next chunk.
status filter_next_chunk(chunked_portion *p) {
    audio_converter *c = p->converter;
    const uint32_t frame_bytes = c->input.frame_bytes;
    const uint32_t count =
        p->frames - p->taken < c->chunk_frames ? p->frames - p->taken : c->chunk_frames;
    const bool last = p->taken + count == p->frames;
    // The last chunk takes the leftover bytes too, which it carries.
    const uint32_t bytes = last ? p->length - p->taken * frame_bytes : count * frame_bytes;
    uint32_t decoded = 0;
    input_decode(&c->input, p->bytes + size_t{p->taken} * frame_bytes, bytes, &c->decoded, &decoded,
                 p->mixed ? &c->channels : nullptr);  // plain frames: always ok
    if (last && p->followed) input_fetch_following(p->data, p->byte_count);
    p->taken += count;
    return process_new_frames(c, decoded, p->mixed, false);
}

// Filters chunks until the resampler's output holds `frames` frames or the
// portion is all taken.
status filter_chunks_up_to(void *context, uint32_t frames) {
    auto *p = static_cast<chunked_portion *>(context);
    while (p->converter->resampler.output.fill < frames && p->taken < p->frames)
        if (const status outcome = filter_next_chunk(p); outcome != status::ok) return outcome;
    return status::ok;
}

}  // namespace

status put_portion_in_chunks(audio_converter *c, const portion_plan &plan, const uint8_t *data,
                             uint32_t byte_count, bool followed) {
    const uint32_t n = plan.count.frames;
    chunked_portion p{c,
                      plan.runs.at[0],
                      plan.length,
                      n,
                      0,
                      data,
                      byte_count,
                      followed,
                      c->channels.mix_words_kernel != nullptr};
    const uint64_t total =
        c->resampler.output.fill + resampler_frames_after(c->resampler, c->decoded, n);
    const frame_source source{uint32_t(total), &p, filter_chunks_up_to};
    const status written = output_write(&c->output, &c->resampler.output, nullptr, &source);
    // A refused buffer, a missing stream or a stream without room stops the
    // writes, not the taking of the portion's frames: the rest is filtered
    // and waits.
    if (const status rest = filter_chunks_up_to(&p, UINT32_MAX); rest != status::ok) return rest;
    return written;
}

}  // namespace audioconverter
