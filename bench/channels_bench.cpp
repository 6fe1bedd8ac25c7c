// The channel stage's kernels: the mix (the reference and each fast kernel,
// side by side) for common layout changes, and reordering, in frames per
// second.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstring>
#include <random>
#include <vector>

#include "channels/channels.h"

namespace {

constexpr uint32_t frames = 4096;

struct planes_fixture {
    explicit planes_fixture(uint32_t in_mask, uint32_t out_mask) : samples(8 * frames) {
        std::mt19937 random(1);
        for (auto &x : samples) x = static_cast<int32_t>(random());
        for (unsigned p = 0; p < 8; ++p) planes[p] = samples.data() + p * frames;
        std::memset(&settings, 0, sizeof settings);
        settings.in_channels = static_cast<uint8_t>(std::popcount(in_mask));
        settings.out_channels = static_cast<uint8_t>(std::popcount(out_mask));
        settings.in_channel_mask = in_mask;
        settings.out_channel_mask = out_mask;
        int8_t in_order[8], out_order[8];
        audioconverter::default_order_map(in_mask, in_order);
        audioconverter::default_order_map(out_mask, out_order);
        audioconverter::build_mix_matrix(matrix, &settings);
        audioconverter::permute_mix_matrix(matrix, in_order, out_order);
    }
    std::vector<int32_t> samples;
    int32_t *planes[8];
    audio_converter_settings settings;
    double matrix[64];
};

// Family 0 is the reference, then the fast kernels this build has (SSE2,
// then AVX2 on x86); a family the machine cannot run is skipped.
template <unsigned family>
void mix(benchmark::State &state) {
    audioconverter::mix_kernel_family families[audioconverter::max_mix_kernel_families];
    if (family >= audioconverter::available_mix_kernels(families)) {
        state.SkipWithError("kernel not available on this machine");
        return;
    }
    planes_fixture f(static_cast<uint32_t>(state.range(0)), static_cast<uint32_t>(state.range(1)));
    const unsigned ci = f.settings.in_channels, co = f.settings.out_channels;
    const audioconverter::mix_kernel_fn kernel = families[family].kernels[8 * (ci - 1) + (co - 1)];
    for (auto _ : state) {
        kernel(f.matrix, f.planes, frames, ci, co);
        benchmark::ClobberMemory();
    }
    state.SetLabel(families[family].name);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * frames);
}

// 5.1 -> stereo, 7.1 -> stereo, stereo -> centre, stereo -> 5.1, 7.1 -> 5.1,
// 5.1 -> 5.0 (position 3 dropped), stereo -> stereo with other bits (the
// diagonal), mono -> stereo.
void mask_pairs(benchmark::internal::Benchmark *b) {
    b->ArgNames({"in", "out"});
    b->Args({0x3F, 0x03})->Args({0xFF, 0x03})->Args({0x03, 0x04})->Args({0x03, 0x3F})
        ->Args({0xFF, 0x3F})->Args({0x3F, 0x37})->Args({0x03, 0x103})->Args({0x04, 0x03});
}

BENCHMARK(mix<0>)->Name("mix_reference")->Apply(mask_pairs);
BENCHMARK(mix<1>)->Name("mix_sse2")->Apply(mask_pairs);
BENCHMARK(mix<2>)->Name("mix_avx2")->Apply(mask_pairs);

void reorder(benchmark::State &state) {
    planes_fixture f(0x3F, 0x3F);
    const int8_t in_order[8] = {1, 2, 5, 6, 3, 4, 0, 0};
    const int8_t out_order[8] = {1, 2, 3, 4, 5, 6, 0, 0};
    for (auto _ : state) {
        audioconverter::reorder_channels(f.planes, frames, in_order, out_order, 6);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * frames);
}
BENCHMARK(reorder);

}  // namespace
