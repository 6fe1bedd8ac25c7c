// Creating and freeing a converter.
//
// Creation validates the record, takes the host's functions through the
// lookup, copies the record and applies its defaults, then lets each part
// decide once what it will do: the channel stage by masks and order maps,
// the codecs by format code, the resampler by the two rates, and each part
// takes its kernels (mixing, resampling and filter design, codecs) from the
// one row of the registry chosen for this processor.
#include <cstring>

#include "core/converter.h"
#include "kernels/kernels.h"

namespace audioconverter {
namespace {

// A call is fed in portions of at most this many input frames, and, when
// the rate changes, of at most as many output frames: the buffers a portion
// needs stay bounded and every 32-bit size formed from it exact, whatever
// the call's size. The output is the same however the input is split.
constexpr uint64_t max_portion_frames = uint64_t{1} << 22;

uint64_t portion_frames(const resampler &r) {
    const uint64_t by_output = resampler_inputs_for(r, max_portion_frames);
    if (by_output >= max_portion_frames) return max_portion_frames;
    return by_output > 0 ? by_output : 1;
}

void release_converter(audio_converter *c) {
    const host_services host = c->host;
    resampler_release(&c->resampler, host);
    plane_set_release(host, &c->decoded);
    separate_input_release(&c->separate, host);
    input_side_release(&c->input, host);
    host.free_fn(c);
}

}  // namespace
}  // namespace audioconverter

audio_converter *audioconverter::converter_new(resource_lookup lookup,
                                               const audio_converter_settings *settings,
                                               const converter_options &options) {
    if (settings == nullptr) return nullptr;
    if (audioConverterCheckSettings(lookup, settings, 0, 0) != 0) return nullptr;

    const audio_converter_malloc_fn malloc_fn = host_malloc_from_lookup(lookup);
    auto *c = static_cast<audio_converter *>(malloc_fn(sizeof(audio_converter)));
    if (c == nullptr) return nullptr;
    std::memset(static_cast<void *>(c), 0, sizeof *c);
    host_services_from_lookup(&c->host, lookup, malloc_fn);

    // The parts take what they need from the host's record, defaults
    // applied; the record itself is not kept.
    audio_converter_settings s;
    std::memcpy(&s, settings, sizeof s);
    apply_setting_defaults(&s);
    c->kernels = options.family != nullptr ? options.family : &choose_kernel_family();
    channel_stage_setup(&c->channels, s, *c->kernels->mix);
    separate_input_setup(&c->separate, c->channels.in_order);
    output_side_setup(&c->output, s, c->kernels->codecs);
    c->decoded_plane_count = s.in_channels > s.out_channels ? s.in_channels : s.out_channels;
    if (resampler_create(&c->resampler, c->host, *c->kernels->resample, c->kernels->design,
                         s.in_sample_rate, s.out_sample_rate, s.out_channels, &c->decoded,
                         c->decoded_plane_count, options.preset) != status::ok) {
        release_converter(c);
        return nullptr;
    }
    input_side_setup(&c->input, s, c->kernels->codecs, portion_frames(c->resampler));
    c->chunk_frames = options.filter_chunks ? filter_chunk_frames(c->resampler, c->input) : 0;
    c->output.ask_ahead = options.ask_ahead;
    direct_path_setup(&c->direct, s, c->channels, *c->input.codec, *c->output.codec,
                      c->kernels->codecs);
    if (!options.direct_path) c->direct.usable = false;
    return c;
}

extern "C" AUDIOCONVERTER_API audio_converter *audioConverterNew(
    resource_lookup lookup, const audio_converter_settings *settings) {
    return audioconverter::converter_new(lookup, settings, audioconverter::converter_options{});
}

extern "C" AUDIOCONVERTER_API audio_converter *audioConverterNewWithOptions(
    resource_lookup lookup, const audio_converter_settings *settings,
    const audio_converter_options *options) {
    using namespace audioconverter;
    // The options are looked at first, reported through the host's printer
    // like the settings.
    status fault = status::ok;
    if (options == nullptr)
        fault = status::options_missing;
    else if (options->size != sizeof(audio_converter_options))
        fault = status::options_size;
    else if (options->quality > AUDIO_CONVERTER_QUALITY_VERY_HIGH)
        fault = status::options_quality;
    if (fault != status::ok) {
        host_services host;
        host_services_from_lookup(&host, lookup, host_malloc_from_lookup(lookup));
        host_report(host, fault);
        return nullptr;
    }
    converter_options made;
    made.preset = options->quality == AUDIO_CONVERTER_QUALITY_HIGH        ? filter_preset::high
                  : options->quality == AUDIO_CONVERTER_QUALITY_VERY_HIGH ? filter_preset::very_high
                                                                          : filter_preset::fixed;
    return converter_new(lookup, settings, made);
}

extern "C" AUDIOCONVERTER_API void audioConverterFree(audio_converter *converter) {
    if (converter != nullptr) audioconverter::release_converter(converter);
}
