// Feeding interleaved input, and ending the stream.
//
// Each portion of a call is planned first (core/portion_plan.h): the way it
// goes and every block it needs, obtained before anything is taken, so a
// call that fails for memory leaves the converter as it was. The general
// way joins the bytes behind the bytes carried from the previous call,
// decodes every whole frame straight into the decoded planes, carries the
// rest, and pushes the new frames through the channel stage, the resampler
// and the output side before it returns.
#include "core/converter.h"
#include "core/separate_run.h"

namespace audioconverter {
namespace {

// `followed`: the bytes after the portion are likely the next ones fed.
status put_portion(audio_converter *c, const uint8_t *data, uint32_t byte_count, bool followed) {
    // The way the portion goes and all the memory it needs, before anything
    // is taken.
    portion_plan plan;
    if (plan_portion(c, data, byte_count, &plan) != status::ok) return status::out_of_memory;
    switch (plan.route) {
        case portion_route::direct:
            return put_portion_direct(c, plan);
        case portion_route::chunked:
            return put_portion_in_chunks(c, plan, data, byte_count, followed);
        case portion_route::general:
            break;
    }
    // 32-bit PCM to be mixed is decoded and mixed in one pass, where the
    // channel stage has a kernel for it.
    const bool mixed = c->channels.mix_words_kernel != nullptr;
    uint32_t frames = 0;
    const status decoded = input_decode(&c->input, plan.runs.at[0], plan.length, &c->decoded,
                                        &frames, mixed ? &c->channels : nullptr);
    if (followed) input_fetch_following(data, byte_count);
    host_report(c->host, decoded);  // a bad header: the frames before it still go on
    const status processed = process_new_frames(c, frames, mixed);
    return decoded != status::ok ? decoded : processed;
}

status put_bytes(audio_converter *c, const uint8_t *bytes, uint32_t byte_count) {
    if (c->input.separate) return host_report(c->host, status::wrong_input_mode);
    // A host that feeds one buffer call after call (a file read whole, a
    // ring) has the next call's bytes right behind this call's.
    const bool goes_on = input_goes_on(&c->input, bytes, byte_count);
    do {
        const uint32_t limit = c->input.max_portion_bytes;
        const uint32_t portion = byte_count < limit ? byte_count : limit;
        const bool followed = goes_on || portion < byte_count;
        if (const status outcome = put_portion(c, bytes, portion, followed); outcome != status::ok)
            return outcome;
        bytes += portion;
        byte_count -= portion;
    } while (byte_count > 0);
    return status::ok;
}

status done(audio_converter *c, int32_t discard) {
    if (const status drained = drain_separate_input(c); drained != status::ok) return drained;
    plane_set *ready = nullptr;
    if (const status flushed =
            resampler_flush(&c->resampler, c->host, &c->decoded, discard != 0, &ready);
        flushed != status::ok)
        return flushed;
    return discard == 0 ? output_write(&c->output, ready) : status::ok;
}

}  // namespace

status process_new_frames(audio_converter *c, uint32_t n, bool mixed, bool write) {
    if (mixed)
        c->decoded.fill += n;
    else if (const status mapped = channel_stage_run(c->channels, &c->decoded, n);
             mapped != status::ok)
        return mapped;
    if (!write) {
        plane_set *ready = nullptr;
        return resampler_step(&c->resampler, c->host, &c->decoded, &ready);
    }
    // When the rates differ, the first write's buffer is asked for before
    // the filter runs, so that it comes into the cache meanwhile.
    const uint64_t computed = resampler_step_frames(c->resampler, c->decoded);
    const interleaved_grant first =
        computed > 0 ? output_begin_ahead(c->output, uint32_t(c->resampler.output.fill + computed))
                     : interleaved_grant{status::ok, nullptr, 0};
    plane_set *ready = nullptr;
    if (const status resampled = resampler_step(&c->resampler, c->host, &c->decoded, &ready);
        resampled != status::ok)
        return resampled;
    return output_write(&c->output, ready, &first);
}

}  // namespace audioconverter

extern "C" AUDIOCONVERTER_API int audioConverterPutBytes(audio_converter *converter,
                                                         const void *data, uint32_t byte_count) {
    using namespace audioconverter;
    if (converter == nullptr || (data == nullptr && byte_count > 0)) return 1;
    return abi_result(put_bytes(converter, static_cast<const uint8_t *>(data), byte_count));
}

extern "C" AUDIOCONVERTER_API int audioConverterDone(audio_converter *converter, int32_t discard) {
    using namespace audioconverter;
    if (converter == nullptr) return 1;
    return abi_result(done(converter, discard));
}
