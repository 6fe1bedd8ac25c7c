// The cost of creating a converter that resamples, and of the filter design
// inside it.
//
// "new": audioConverterNew and audioConverterFree for a rate pair (16-bit
// stereo), timed call by call. When libsoxr was found at build time,
// soxr_create and soxr_delete at HQ for the same pair (float stereo) run in
// the same loop, alternating with the converter, so that both see the same
// machine; the counters give the best call of each in microseconds and
// new_to_soxr, the converter's best over libsoxr's (1 or less: no slower).
//
// "design": the filter design alone, each version the kernel families this
// machine runs name, by the first family that names it (the plain reference
// loop is the design as it was before the lanes).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "audio_converter.h"
#include "kernels/kernels.h"
#include "resample/filter_design.h"
#include "resample/resampler.h"

#if defined(AUDIOCONVERTER_BENCH_SOXR)
#include <soxr.h>
#endif

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

audio_converter_settings resampling_settings(uint32_t in_rate, uint32_t out_rate) {
    audio_converter_settings s;
    std::memset(&s, 0, sizeof s);
    s.in_channels = 2;
    s.in_bits = 16;
    s.in_format = FORMAT_PCM;
    s.in_sample_rate = in_rate;
    s.out_sample_rate = out_rate;
    s.out_frame_size = 4096;
    return s;
}

// Args: input rate, output rate.
void new_converter(benchmark::State &state) {
    const auto in_rate = static_cast<uint32_t>(state.range(0));
    const auto out_rate = static_cast<uint32_t>(state.range(1));
    const audio_converter_settings s = resampling_settings(in_rate, out_rate);
    double best_new = 1e30;
#if defined(AUDIOCONVERTER_BENCH_SOXR)
    double best_soxr = 1e30;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
#endif
    for (auto _ : state) {
        const clock_type::time_point start = clock_type::now();
        audio_converter *c = audioConverterNew(nullptr, &s);
        audioConverterFree(c);
        const double elapsed = seconds_since(start);
        if (c == nullptr) {
            state.SkipWithError("audioConverterNew refused the settings");
            return;
        }
        state.SetIterationTime(elapsed);
        best_new = std::min(best_new, elapsed);
#if defined(AUDIOCONVERTER_BENCH_SOXR)
        const clock_type::time_point soxr_start = clock_type::now();
        soxr_error_t error = nullptr;
        soxr_t soxr = soxr_create(in_rate, out_rate, 2, &error, &io, &quality, nullptr);
        soxr_delete(soxr);
        best_soxr = std::min(best_soxr, seconds_since(soxr_start));
        if (error != nullptr) {
            state.SkipWithError("soxr_create failed");
            return;
        }
#endif
    }
    state.counters["new_us"] = best_new * 1e6;
#if defined(AUDIOCONVERTER_BENCH_SOXR)
    state.counters["soxr_us"] = best_soxr * 1e6;
    state.counters["new_to_soxr"] = best_new / best_soxr;
#endif
}

void rate_pairs(benchmark::internal::Benchmark *b) {
    b->ArgNames({"in", "out"})->Args({48000, 44100})->Args({44100, 48000})->Args({44100, 44101});
}
BENCHMARK(new_converter)->Apply(rate_pairs)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The designs of the families this machine runs, each once.
struct design_entry {
    const char *name;
    audioconverter::kaiser_design design;
};
std::vector<design_entry> designs_run_here() {
    std::vector<design_entry> entries;
    for (const auto &family : audioconverter::kernel_families())
        if (family.runs_here() &&
            std::none_of(entries.begin(), entries.end(),
                         [&](const design_entry &e) { return e.design == family.design; }))
            entries.push_back({family.name, family.design});
    return entries;
}
constexpr int most_designs = 4;

// Args: design index, input rate, output rate.
void design(benchmark::State &state) {
    using namespace audioconverter;
    const std::vector<design_entry> entries = designs_run_here();
    const auto count = entries.size();
    const auto index = static_cast<size_t>(state.range(0));
    if (index >= count) {
        state.SkipWithError("design not available on this machine");
        return;
    }
    const auto in_rate = static_cast<uint32_t>(state.range(1));
    const auto out_rate = static_cast<uint32_t>(state.range(2));
    const uint32_t up = out_rate / rate_gcd(in_rate, out_rate);
    const double cutoff = ((double(std::min(in_rate, out_rate)) * 0.5) / in_rate) / up;
    std::vector<double> taps(size_t{40} * up + 1);
    for (auto _ : state) {
        entries[index].design(taps.data(), int32_t(taps.size()), 9.0, cutoff, up);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * int64_t(taps.size() / 2));
    state.SetLabel(std::string(entries[index].name) + ", tap pairs");
}

void design_cases(benchmark::internal::Benchmark *b) {
    b->ArgNames({"design", "in", "out"});
    for (int k = 0; k < most_designs; ++k)
        b->Args({k, 48000, 44100})->Args({k, 44100, 48000})->Args({k, 44100, 44101});
}
BENCHMARK(design)->Apply(design_cases)->Unit(benchmark::kMicrosecond);

}  // namespace
