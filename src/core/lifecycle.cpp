// Creating and freeing a converter.
//
// Creation validates the record, takes the host's functions through the
// lookup, copies the record and applies its defaults, then lets each stage
// decide once what it will do: the codecs by format code, the channel stage
// by masks and order maps, the resampler by the two rates, and the kernels
// of both by the family the registry chooses for this processor.
#include <cstdlib>
#include <cstring>

#include "audio_converter.h"
#include "channels/channels.h"
#include "core/converter.h"
#include "core/pipeline.h"
#include "kernels/kernels.h"

namespace audioconverter {
namespace {

int null_printer(const char *, ...) { return 0; }
int null_progress_printer(int, int, const char *, ...) { return 0; }

template <typename Function>
Function looked_up(resource_lookup lookup, const char *name) {
    if (lookup == nullptr) return nullptr;
    return reinterpret_cast<Function>(lookup(name));
}

void take_host_functions(audio_converter *c, resource_lookup lookup) {
    c->free_fn = looked_up<audio_converter_free_fn>(lookup, "free");
    c->err_printf = looked_up<audio_converter_printer>(lookup, "err_printf");
    c->prg_printf = looked_up<audio_converter_progress_printer>(lookup, "prg_printf");
    c->wrn_printf = looked_up<audio_converter_printer>(lookup, "wrn_printf");
    c->inf_printf = looked_up<audio_converter_printer>(lookup, "inf_printf");
    if (c->free_fn == nullptr) c->free_fn = std::free;
    if (c->err_printf == nullptr) c->err_printf = null_printer;
    if (c->prg_printf == nullptr) c->prg_printf = null_progress_printer;
    if (c->wrn_printf == nullptr) c->wrn_printf = null_printer;
    if (c->inf_printf == nullptr) c->inf_printf = null_printer;
}

void release_converter(audio_converter *c) {
    resampler_release(c);
    plane_set_release(c, &c->rs_planes);
    plane_set_release(c, &c->in_planes);
    for (int32_t *buffer : c->channel_buffers) converter_release(c, buffer);
    converter_release(c, c->carry_buf);
    c->free_fn(c);
}

}  // namespace
}  // namespace audioconverter

extern "C" AUDIOCONVERTER_API audio_converter *audioConverterNew(resource_lookup lookup,
                                                                 const audio_converter_settings *settings) {
    using namespace audioconverter;
    if (settings == nullptr) return nullptr;
    if (audioConverterCheckSettings(lookup, settings, 0, 0) != 0) return nullptr;

    auto malloc_fn = looked_up<audio_converter_malloc_fn>(lookup, "malloc");
    if (malloc_fn == nullptr) malloc_fn = std::malloc;
    auto *c = static_cast<audio_converter *>(malloc_fn(sizeof(audio_converter)));
    if (c == nullptr) return nullptr;
    std::memset(static_cast<void *>(c), 0, sizeof *c);
    c->malloc_fn = malloc_fn;
    take_host_functions(c, lookup);

    std::memcpy(&c->settings, settings, sizeof c->settings);
    apply_setting_defaults(&c->settings);
    c->kernels = &choose_kernel_family();
    setup_channels(c);
    c->in_codec = format_codec_for(c->settings.in_format, c->kernels->codecs);
    c->in_plane_count = c->settings.in_channels > c->settings.out_channels ? c->settings.in_channels
                                                                           : c->settings.out_channels;
    c->out_codec = format_codec_for(c->settings.out_format, c->kernels->codecs);

    if (resampler_setup(c) != 0) {
        release_converter(c);
        return nullptr;
    }
    c->max_portion_bytes = portion_limit_bytes(c);
    return c;
}

extern "C" AUDIOCONVERTER_API void audioConverterFree(audio_converter *converter) {
    if (converter != nullptr) audioconverter::release_converter(converter);
}
