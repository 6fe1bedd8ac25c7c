// Input one channel at a time.
//
// A call of audioConverterPutBytesOneChannel appends to the buffer of one
// channel position; once every channel still expected holds at least the
// capacity of the decoded planes, the usual pipeline (channel stage,
// resampler, output side) runs over the frames that call brought, and those
// frames are dropped from every buffer. A finished channel supplies what it
// still holds and then silence; the drain at the start of audioConverterDone
// runs what the buffers still hold.
//
// Large amounts are taken in bounded pieces, so that what a call needs stays
// a small multiple of its own size: a run goes through the pipeline in
// portions of at most 2^22 frames, reserving the decoded planes in use for
// one portion only, while the capacity that decides when runs happen grows
// by the whole call as the rule has it; and a call of more than 2^26 frames
// is taken as consecutive calls of at most 2^26 frames each, so a channel
// buffer never needs more than a plane can hold.
#include "core/converter.h"
#include "core/separate_run.h"

namespace audioconverter {
namespace {

constexpr uint32_t run_portion_frames = uint32_t{1} << 22;
constexpr uint32_t call_portion_frames = uint32_t{1} << 26;

// Decodes the bytes of one channel position into its buffer. Bytes beyond
// the last whole frame are ignored. Every block a run of this call's frames
// can need is obtained before anything is decoded: a call that fails for
// memory takes nothing and may be retried. The run goes in portions, each
// needing the blocks of the first.
status decode_separate(audio_converter *c, const uint8_t *data, uint32_t byte_count,
                       unsigned position, uint32_t *frames) {
    if (position >= max_channels) return status::bad_argument;
    const uint32_t n = input_channel_frames_in(c->input, byte_count);
    portion_needs needs;
    needs.decoded_frames = n < run_portion_frames ? n : run_portion_frames;
    needs.incoming_frames = needs.decoded_frames;
    needs.channel = int(position);
    needs.channel_frames = n;
    if (reserve_needs(c, needs) != status::ok) return status::out_of_memory;
    plane_set_expect(&c->decoded, n);
    input_decode_channel(c->input, data, n, separate_input_end(c->separate, position));
    separate_input_append(&c->separate, position, n);
    *frames = n;
    return status::ok;
}

// Takes one call's bytes of at most call_portion_frames frames: decodes
// them, then runs them when no channel waits for more.
status put_one_channel_portion(audio_converter *c, const uint8_t *data, uint32_t byte_count,
                               unsigned position) {
    uint32_t frames = 0;
    if (const status decoded = decode_separate(c, data, byte_count, position, &frames);
        decoded != status::ok)
        return decoded;
    if (separate_input_waits(c->separate, c->decoded.capacity)) return status::ok;
    return separate_run(c, frames);
}

status put_one_channel(audio_converter *c, const uint8_t *data, uint32_t byte_count,
                       unsigned position) {
    if (!c->input.separate) return host_report(c->host, status::wrong_input_mode);
    if (c->input.codec->decode_packets != nullptr)
        return host_report(c->host, status::separate_aes3_input);
    if (position >= max_channels) return status::bad_argument;
    const auto limit =
        uint32_t(bytes_of_frames(call_portion_frames, c->input.format, 1, c->input.bits));
    if (limit == 0) return status::bad_argument;  // no frame size: refused by validation
    do {
        const uint32_t portion = byte_count < limit ? byte_count : limit;
        if (const status outcome = put_one_channel_portion(c, data, portion, position);
            outcome != status::ok)
            return outcome;
        data += portion;
        byte_count -= portion;
    } while (byte_count > 0);
    return status::ok;
}

status end_one_channel(audio_converter *c, int32_t position) {
    if (!c->input.separate) return host_report(c->host, status::wrong_mode_channel_end);
    if (uint32_t(position) >= max_channels) return status::bad_argument;
    separate_input_finish(&c->separate, unsigned(position));
    return status::ok;
}

// Runs frames offset .. offset + n - 1 of every channel through the
// pipeline. Returns false, with *outcome set, when the portion could not run
// (memory, channel stage, resampler step): then nothing of it was taken.
// Otherwise true, with the output side's outcome.
bool run_portion(audio_converter *c, uint32_t offset, uint32_t n, status *outcome) {
    // Every plane the channel stage or the resampler writes (an upmix writes
    // planes no channel feeds) must hold the portion's frames. Obtained
    // before the frames are placed, so a failure here leaves all as it was.
    *outcome = status::out_of_memory;
    portion_needs needs;
    needs.decoded_frames = n;
    needs.incoming_frames = n;
    if (reserve_needs(c, needs) != status::ok) return false;
    const uint32_t fill_before = c->decoded.fill;
    const uint32_t head_before = c->decoded.head;
    // In place only when nothing else waits in the decoded planes: equal
    // rates (no history) and every earlier frame written.
    const bool in_place = !resampler_changes_rate(c->resampler) && c->decoded.fill == 0;
    int32_t *owned[max_channels];
    separate_input_place_run(c->separate, &c->decoded, offset, n, in_place, owned);

    *outcome = channel_stage_run(c->channels, &c->decoded, n);
    plane_set *ready = nullptr;
    if (*outcome == status::ok)
        *outcome = resampler_step(&c->resampler, c->host, &c->decoded, &ready);
    if (*outcome != status::ok) {
        // The channel buffers keep the portion's frames for a later run, so
        // the decoded planes must not count them too.
        c->decoded.fill = fill_before;
        separate_input_restore(&c->decoded, owned, head_before);
        return false;
    }
    *outcome = output_write(&c->output, ready);
    separate_input_restore(&c->decoded, owned, head_before);
    return true;
}

}  // namespace

status separate_run(audio_converter *c, uint32_t n) {
    // Portion by portion; the frames run are dropped from the buffers once,
    // at the end. A failed output write does not stop the run (its frames
    // wait in the ready set, as with one portion); a portion that could not
    // run stops it, and its frames and those after it stay for a later run.
    uint32_t done = 0;
    status result = status::ok;
    do {
        const uint32_t portion = n - done < run_portion_frames ? n - done : run_portion_frames;
        status outcome = status::ok;
        if (!run_portion(c, done, portion, &outcome)) {
            if (done > 0) separate_input_drop_run(&c->separate, done);
            return outcome;
        }
        if (result == status::ok) result = outcome;
        done += portion;
    } while (done < n);
    separate_input_drop_run(&c->separate, n);
    return result;
}

status drain_separate_input(audio_converter *c) {
    uint32_t n = 0;
    while (separate_input_next_drain_run(&c->separate, &n))
        if (const status outcome = separate_run(c, n); outcome != status::ok) return outcome;
    return status::ok;
}

}  // namespace audioconverter

extern "C" AUDIOCONVERTER_API int audioConverterPutBytesOneChannel(audio_converter *converter,
                                                                   const void *data,
                                                                   uint32_t byte_count,
                                                                   uint8_t channel) {
    using namespace audioconverter;
    if (converter == nullptr || (data == nullptr && byte_count > 0)) return 1;
    return abi_result(
        put_one_channel(converter, static_cast<const uint8_t *>(data), byte_count, channel));
}

extern "C" AUDIOCONVERTER_API int audioConverterNoMoreDataInChannel(audio_converter *converter,
                                                                    int32_t channel) {
    using namespace audioconverter;
    if (converter == nullptr) return 1;
    return abi_result(end_one_channel(converter, channel));
}
