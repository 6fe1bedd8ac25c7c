// Input one channel at a time.
//
// A call of audioConverterPutBytesOneChannel appends to the buffer of one
// channel position; once every channel still expected holds at least the
// capacity of the decoded planes, the usual pipeline (channel stage,
// resampler, output side) runs over the frames that call brought, and those
// frames are dropped from every buffer. A finished channel supplies what it
// still holds and then silence; the drain at the start of audioConverterDone
// runs what the buffers still hold.
#include "core/converter.h"
#include "core/separate_run.h"

namespace audioconverter {
namespace {

// Decodes the bytes of one channel position into its buffer. Bytes beyond
// the last whole frame are ignored. Every block a run of this call's frames
// can need is obtained before anything is decoded: a call that fails for
// memory takes nothing and may be retried.
status decode_separate(audio_converter *c, const uint8_t *data, uint32_t byte_count,
                       unsigned position, uint32_t *frames) {
    if (position >= max_channels) return status::bad_argument;
    const uint32_t n = input_channel_frames_in(c->input, byte_count);
    if (plane_set_reserve(c->host, &c->decoded, n, max_channels) != status::ok)
        return status::out_of_memory;
    if (resampler_reserve(&c->resampler, c->host, c->decoded, n) != status::ok)
        return status::out_of_memory;
    if (separate_input_grow(&c->separate, c->host, position, n) != status::ok)
        return status::out_of_memory;
    input_decode_channel(c->input, data, n, separate_input_end(c->separate, position));
    separate_input_append(&c->separate, position, n);
    *frames = n;
    return status::ok;
}

status put_one_channel(audio_converter *c, const uint8_t *data, uint32_t byte_count,
                       unsigned position) {
    if (!c->input.separate) return host_report(c->host, status::wrong_input_mode);
    if (c->input.codec->decode_packets != nullptr)
        return host_report(c->host, status::separate_aes3_input);
    uint32_t frames = 0;
    if (const status decoded = decode_separate(c, data, byte_count, position, &frames);
        decoded != status::ok)
        return decoded;
    if (separate_input_waits(c->separate, c->decoded.capacity)) return status::ok;
    return separate_run(c, frames);
}

status end_one_channel(audio_converter *c, int32_t position) {
    if (!c->input.separate)
        return host_report(c->host, status::wrong_mode_channel_end);
    if (uint32_t(position) >= max_channels) return status::bad_argument;
    separate_input_finish(&c->separate, unsigned(position));
    return status::ok;
}

}  // namespace

status separate_run(audio_converter *c, uint32_t n) {
    // Every plane the channel stage or the resampler writes (an upmix writes
    // planes no channel feeds) must hold the run's frames, also when a pass
    // of the drain runs more frames than any one call brought. Obtained
    // before the frames are placed, so a failure here leaves all as it was.
    if (plane_set_reserve(c->host, &c->decoded, n, max_channels) != status::ok)
        return status::out_of_memory;
    if (resampler_reserve(&c->resampler, c->host, c->decoded, n) != status::ok)
        return status::out_of_memory;
    const uint32_t fill_before = c->decoded.fill;
    // In place only when nothing else waits in the decoded planes: equal
    // rates (no history) and every earlier frame written.
    const bool in_place = !resampler_changes_rate(c->resampler) && c->decoded.fill == 0;
    int32_t *owned[max_channels];
    separate_input_place_run(c->separate, &c->decoded, n, in_place, owned);

    status outcome = channel_stage_run(c->channels, &c->decoded, n);
    plane_set *ready = nullptr;
    if (outcome == status::ok)
        outcome = resampler_step(&c->resampler, c->host, &c->decoded, &ready);
    if (outcome != status::ok) {
        // The channel buffers keep the run's frames for a later run, so the
        // decoded planes must not count them too.
        c->decoded.fill = fill_before;
        separate_input_restore(&c->decoded, owned);
        return outcome;
    }
    outcome = output_write(&c->output, ready);
    separate_input_restore(&c->decoded, owned);
    separate_input_drop_run(&c->separate, n);
    return outcome;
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
