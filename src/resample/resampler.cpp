// Resampler set-up and the two pipeline steps.
#include "resample/resampler.h"

#include "core/converter.h"

namespace audioconverter {

int resampler_setup(audio_converter *converter) {
    resampler_state &r = converter->resampler_state;
    const audio_converter_settings &s = converter->settings;
    r.half_length = 20;
    r.in_rate = s.in_sample_rate;
    r.out_rate = s.out_sample_rate;
    r.channel_count = s.out_channels;
    if (r.in_rate == r.out_rate) return 0;
    return 1;  // not built yet: audioConverterNew refuses different rates
}

int resampler_release(audio_converter *converter) {
    resampler_state &r = converter->resampler_state;
    if (r.coefficients != nullptr) converter_release(converter, r.coefficients);
    r.coefficients = nullptr;
    return 0;
}

int resample_step(audio_converter *converter, plane_set **ready) {
    *ready = &converter->in_planes;
    return 0;
}

int resample_flush(audio_converter *converter, int32_t /*discard*/, plane_set **ready) {
    *ready = &converter->in_planes;
    return 0;
}

}  // namespace audioconverter
