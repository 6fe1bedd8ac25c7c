// The channel stage's kernels: the mix (reference and fast) for common
// layout changes, and reordering, in frames per second.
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

template <bool reference>
void mix(benchmark::State &state) {
    planes_fixture f(static_cast<uint32_t>(state.range(0)), static_cast<uint32_t>(state.range(1)));
    for (auto _ : state) {
        if (reference)
            audioconverter::apply_mix_matrix_reference(f.matrix, f.planes, frames, f.settings.in_channels,
                                                       f.settings.out_channels);
        else
            audioconverter::apply_mix_matrix(f.matrix, f.planes, frames, f.settings.in_channels,
                                             f.settings.out_channels);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * frames);
}

void mask_pairs(benchmark::internal::Benchmark *b) {
    b->Args({0x3F, 0x03})->Args({0xFF, 0x03})->Args({0x03, 0x04})->Args({0x03, 0x3F})
        ->Args({0xFF, 0x3F})->Args({0x03, 0x103});
}

BENCHMARK(mix<true>)->Name("mix_reference")->Apply(mask_pairs);
BENCHMARK(mix<false>)->Name("mix")->Apply(mask_pairs);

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
