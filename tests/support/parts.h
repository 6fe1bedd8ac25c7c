// The library's parts on their own, as white-box tests use them: the host
// services of a lookup, and a resampler with its input plane set.
#pragma once

#include <cstdint>

#include "base/host.h"
#include "base/plane_set.h"
#include "kernels/kernels.h"
#include "resample/resampler.h"

namespace test_host {

inline audioconverter::host_services services_of(resource_lookup lookup) {
    audioconverter::host_services services;
    audioconverter::host_services_from_lookup(&services, lookup,
                                              audioconverter::host_malloc_from_lookup(lookup));
    return services;
}

// A resampler created without a converter, on its own input plane set, and
// released with it; its kernels are those of `family`, by default the
// family a converter chooses, and its history fills `input_planes` planes
// (0: as many as it filters); it designs the fixed filter or `preset`.
struct standalone_resampler {
    standalone_resampler(
        uint32_t in_rate, uint32_t out_rate, uint32_t channels, resource_lookup lookup = nullptr,
        const audioconverter::kernel_family &family = audioconverter::choose_kernel_family(),
        uint32_t input_planes = 0,
        audioconverter::filter_preset preset = audioconverter::filter_preset::fixed)
        : services(services_of(lookup)),
          created(audioconverter::resampler_create(
              &resampler, services, *family.resample, family.design, in_rate, out_rate, channels,
              &input, input_planes != 0 ? input_planes : channels, preset)) {}
    ~standalone_resampler() {
        audioconverter::resampler_release(&resampler, services);
        audioconverter::plane_set_release(services, &input);
    }
    standalone_resampler(const standalone_resampler &) = delete;
    standalone_resampler &operator=(const standalone_resampler &) = delete;

    audioconverter::host_services services;
    audioconverter::resampler resampler{};
    audioconverter::plane_set input{};
    audioconverter::status created;
};

}  // namespace test_host
