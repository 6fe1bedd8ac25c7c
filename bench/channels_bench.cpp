// The channel stage's kernels: the mix (the reference and each fast kernel,
// side by side) for common layout changes, mixing 32-bit PCM input in 256-frame
// blocks (decoded into planes and then mixed, or mixed from the words as they
// lie where a family can), and reordering, in frames per second.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstring>
#include <random>
#include <vector>

#include "channels/channels.h"
#include "formats/formats.h"
#include "kernels/kernels.h"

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

// The kernel family converters use in this run, in the context lines.
const bool kernels_in_context =
    (benchmark::AddCustomContext("kernel family", audioconverter::choose_kernel_family().name),
     true);

// The registry row of argument 0, or null (the case skipped) when this
// machine cannot run it.
const audioconverter::kernel_family *family_of(benchmark::State &state) {
    const auto families = audioconverter::kernel_families();
    const auto row = static_cast<size_t>(state.range(0));
    if (row < families.size() && families[row].runs_here()) return &families[row];
    state.SkipWithError("kernel not available on this machine");
    return nullptr;
}

// Args: family (row of the registry: the reference, then the vector
// families of this build), input mask, output mask. A family the machine
// cannot run is skipped.
void mix(benchmark::State &state) {
    const audioconverter::kernel_family *family = family_of(state);
    if (family == nullptr) return;
    planes_fixture f(static_cast<uint32_t>(state.range(1)), static_cast<uint32_t>(state.range(2)));
    const unsigned ci = f.settings.in_channels, co = f.settings.out_channels;
    const audioconverter::mix_kernel_fn kernel = audioconverter::mix_kernel_of(*family, ci, co);
    for (auto _ : state) {
        kernel(f.matrix, f.planes, frames, ci, co);
        benchmark::ClobberMemory();
    }
    state.SetLabel(family->name);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * frames);
}

// 5.1 -> stereo, 7.1 -> stereo, stereo -> centre, stereo -> 5.1, 7.1 -> 5.1,
// 5.1 -> 5.0 (position 3 dropped), stereo -> stereo with other bits (the
// diagonal), mono -> stereo.
void mask_pairs(benchmark::internal::Benchmark *b) {
    b->ArgNames({"family", "in", "out"});
    const long pairs[][2] = {{0x3F, 0x03}, {0xFF, 0x03}, {0x03, 0x04},  {0x03, 0x3F},
                             {0xFF, 0x3F}, {0x3F, 0x37}, {0x03, 0x103}, {0x04, 0x03}};
    for (long family = 0; family < long(audioconverter::kernel_families().size()); ++family)
        for (const auto &pair : pairs) b->Args({family, pair[0], pair[1]});
}

BENCHMARK(mix)->Apply(mask_pairs);

// Args: family, input mask, output mask, and whether to mix the words as
// they lie (1) or to decode them first (0). 32-bit PCM input, interleaved,
// in blocks of 256 frames as converters at equal rates take it, from 1 MiB
// of input that the blocks walk through.
void mix_pcm32(benchmark::State &state) {
    const audioconverter::kernel_family *family = family_of(state);
    if (family == nullptr) return;
    planes_fixture f(static_cast<uint32_t>(state.range(1)), static_cast<uint32_t>(state.range(2)));
    const unsigned ci = f.settings.in_channels, co = f.settings.out_channels;
    const auto words = audioconverter::mix_words_kernel_of(*family, ci, co);
    const bool as_they_lie = state.range(3) != 0;
    if (as_they_lie && words == nullptr) {
        state.SkipWithError("no such kernel in this family");
        return;
    }
    const auto mix = audioconverter::mix_kernel_of(*family, ci, co);
    const auto *codec = audioconverter::format_codec_for(FORMAT_PCM, family->codecs);
    constexpr uint32_t block = 256;
    const uint32_t total = (1u << 20) / (4 * ci) / block * block;
    std::vector<uint8_t> input(size_t{total} * ci * 4);
    std::mt19937 random(2);
    for (auto &b : input) b = static_cast<uint8_t>(random());
    uint32_t at = 0;
    for (auto _ : state) {
        const uint8_t *source = input.data() + size_t{at} * ci * 4;
        if (as_they_lie) {
            words(f.matrix, source, f.planes, block, ci, co);
        } else {
            codec->decode(f.planes, source, block, static_cast<uint8_t>(ci), 32);
            mix(f.matrix, f.planes, block, ci, co);
        }
        benchmark::ClobberMemory();
        at = at + block < total ? at + block : 0;
    }
    state.SetLabel(family->name);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * block);
}

void pcm32_cases(benchmark::internal::Benchmark *b) {
    b->ArgNames({"family", "in", "out", "words"});
    const long pairs[][2] = {{0x3F, 0x03}, {0xFF, 0x03}, {0xFF, 0x3F}};
    for (long family = 1; family < long(audioconverter::kernel_families().size()); ++family)
        for (const auto &pair : pairs)
            for (long words : {0, 1}) b->Args({family, pair[0], pair[1], words});
}

BENCHMARK(mix_pcm32)->Apply(pcm32_cases);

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
