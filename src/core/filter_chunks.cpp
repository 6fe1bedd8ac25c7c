// Large portions through the filter a chunk at a time.
//
// A call of 10 s of 5.1 brings 11.5 MB. Decoded, filtered and encoded in one
// go, it fills planes as large as itself, twice: far beyond the processor's
// caches, and on a converter that has not yet held as much, every page of
// them touched for the first time (a host converting a buffer it holds, on a
// fresh converter, waited three times as long as for the conversion). When
// the rate changes and the frames are plain, the portion goes through in
// chunks instead, each decoded, filtered and written before the next, so
// that the same few hundred kilobytes of planes serve every chunk. The
// output is the same for any split of the input; what the host sees is the
// same bytes, in writes that may be smaller at the end of a chunk.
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

status put_portion_in_chunks(audio_converter *c, const uint8_t *portion, uint32_t length,
                             uint32_t n, const uint8_t *data, uint32_t byte_count, bool followed) {
    const uint32_t frame_bytes = c->input.frame_bytes;
    if (input_reserve_leftover(&c->input, c->host, length, n * frame_bytes) != status::ok)
        return status::out_of_memory;
    const bool mixed = c->channels.mix_words_kernel != nullptr;
    const channel_stage *mixing = mixed ? &c->channels : nullptr;
    status written = status::ok;
    for (uint32_t at = 0; at < n;) {
        const uint32_t count = n - at < c->chunk_frames ? n - at : c->chunk_frames;
        const bool last = at + count == n;
        // The last chunk takes the leftover bytes too, which it carries.
        const uint32_t bytes = last ? length - at * frame_bytes : count * frame_bytes;
        uint32_t frames = 0;
        if (const status decoded =
                input_decode(&c->input, c->host, portion + size_t{at} * frame_bytes, bytes,
                             &c->decoded, &frames, mixing);
            decoded != status::ok)
            return decoded;  // not for plain frames with the carry reserved
        if (last && followed) input_fetch_following(data, byte_count);
        const status processed = process_new_frames(c, frames, mixed, written == status::ok);
        if (processed != status::ok) {
            // A refused buffer or a missing stream stops the writes, not the
            // taking of the call's frames.
            if (written != status::ok ||
                (processed != status::no_buffer && processed != status::no_stream))
                return processed;
            written = processed;
        }
        at += count;
    }
    return written;
}

}  // namespace audioconverter
