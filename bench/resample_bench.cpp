// Sample-rate conversion speed, in input frames per second: whole
// conversions through the C interface (16-bit PCM in and out, fed in calls
// of 100 ms, with the kernel family named in the context lines), the filter
// kernels of every family on their own (output samples per second),
// and, when they were found at build time, libsamplerate and libsoxr on the
// same rates and channel counts (float samples), for context.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "audio_converter.h"
#include "kernels/kernels.h"
#include "resample/polyphase.h"

#if defined(AUDIOCONVERTER_BENCH_SAMPLERATE)
#include <samplerate.h>
#endif
#if defined(AUDIOCONVERTER_BENCH_SOXR)
#include <soxr.h>
#endif

namespace {

// The kernel family the converters of this run use, in the context lines.
const bool kernels_in_context =
    (benchmark::AddCustomContext("kernel family", audioconverter::choose_kernel_family().name),
     true);

// A stream that takes everything and keeps nothing.
struct sink_stream {
    // Must stay the first member: the callbacks below get a bufstream pointer and cast it back to
    // sink_stream, which works only while both share one address.
    bufstream base;
    std::vector<uint8_t> buffer;
    // Zero until the first acquire, then the size of the latest request, which can be smaller than
    // the buffer itself.
    uint32_t room = 0;
};

uint32_t sink_writable(bufstream *s) { return reinterpret_cast<sink_stream *>(s)->room; }
// The buffer only ever grows, so once the largest request has been seen, later calls allocate
// nothing and add no allocation cost to the timing. A resize may move the storage, so a pointer
// from an earlier acquire must not be used after the next one.
uint8_t *sink_acquire(bufstream *s, uint32_t bytes) {
    auto *sink = reinterpret_cast<sink_stream *>(s);
    if (sink->buffer.size() < bytes) sink->buffer.resize(bytes);
    sink->room = bytes;
    return sink->buffer.data();
}
// Reports success without copying or counting; room is left alone, so the next acquire simply
// hands out the same bytes to be overwritten.
int sink_commit(bufstream *, uint32_t) { return 0; }
int sink_signal(bufstream *, uint32_t, uint32_t, void *, uint32_t) { return 0; }

// The generator has a fixed seed, so every run and every case with the same sample count converts
// identical data.
std::vector<int16_t> noise(size_t samples) {
    std::vector<int16_t> v(samples);
    std::mt19937 random(1);
    for (auto &x : v) x = static_cast<int16_t>(random() >> 17);  // a quarter of full scale
    return v;
}

// Args: input rate, output rate, input channels, output channels.
void convert(benchmark::State &state) {
    const auto in_rate = static_cast<uint32_t>(state.range(0));
    const auto out_rate = static_cast<uint32_t>(state.range(1));
    const auto in_channels = static_cast<uint8_t>(state.range(2));
    const auto out_channels = static_cast<uint8_t>(state.range(3));
    audio_converter_settings s;
    // Fields not assigned below stay zero, among them out_channels and its mask when the channel
    // count does not change.
    std::memset(&s, 0, sizeof s);
    s.in_channels = in_channels;
    s.in_bits = 16;
    s.in_format = FORMAT_PCM;
    s.in_sample_rate = in_rate;
    s.out_sample_rate = out_rate;
    s.out_frame_size = 1u << 20;
    // Only a case that changes the layout names an output layout. For 6 to 2 channels the mask is
    // 0x03; any other output count would leave it 0.
    if (out_channels != in_channels) {
        s.out_channels = out_channels;
        s.out_channel_mask = out_channels == 2 ? 0x03 : 0;
    }
    audio_converter *c = audioConverterNew(nullptr, &s);
    if (c == nullptr) {
        state.SkipWithError("audioConverterNew refused the settings");
        return;
    }
    sink_stream sink{};
    sink.base.writable_bytes = sink_writable;
    sink.base.acquire_buffer = sink_acquire;
    sink.base.commit_bytes = sink_commit;
    sink.base.signal_info = sink_signal;
    // The converter is given the address of the local sink, so it has to be freed before this
    // function returns.
    audioConverterInit(c, &sink.base);
    // At 48000 Hz this is 4800 frames a call, at 44100 Hz 4410.
    const uint32_t frames = in_rate / 10;
    const auto input = noise(size_t{frames} * in_channels);
    const auto bytes = static_cast<uint32_t>(input.size() * sizeof(int16_t));
    // One converter serves all iterations as a continuous stream: creating and freeing it are
    // outside the timed loop, and the stream is never ended here.
    for (auto _ : state) {
        if (audioConverterPutBytes(c, input.data(), bytes) != 0) {
            state.SkipWithError("audioConverterPutBytes failed");
            // Leaves the loop instead of returning, so that the converter is still freed.
            break;
        }
    }
    audioConverterFree(c);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * frames);
    state.SetLabel("input frames");
}

void rate_cases(benchmark::internal::Benchmark *b) {
    b->ArgNames({"in", "out", "ch", "out_ch"});
    // The last case is the only one whose channel counts differ, so it times mixing and resampling
    // together.
    b->Args({48000, 44100, 2, 2})
        ->Args({48000, 44100, 6, 6})
        ->Args({44100, 48000, 2, 2})
        ->Args({48000, 96000, 2, 2})
        ->Args({96000, 48000, 2, 2})
        ->Args({48000, 44100, 6, 2});
}
BENCHMARK(convert)->Apply(rate_cases);

// A step's worth of the filter alone: about 4096 outputs of every channel.
// Args: kernel index, input rate, output rate, channels.
void kernel(benchmark::State &state) {
    using namespace audioconverter;
    const auto families = kernel_families();
    const auto index = static_cast<size_t>(state.range(0));
    // The bounds check has to come first, since runs_here is read from the row it guards.
    if (index >= families.size() || !families[index].runs_here()) {
        state.SkipWithError("kernel not available on this machine");
        return;
    }
    const polyphase_kernel run = families[index].resample->filter;
    const auto in_rate = static_cast<uint32_t>(state.range(1));
    const auto out_rate = static_cast<uint32_t>(state.range(2));
    const auto channels = static_cast<uint32_t>(state.range(3));
    // The filter of a resampler made on its own, as a converter makes it.
    host_services host;
    host_services_from_lookup(&host, nullptr, host_malloc_from_lookup(nullptr));
    resampler made{};
    plane_set history{};
    if (resampler_create(&made, host, *families[index].resample, families[index].design, in_rate,
                         out_rate, channels, &history, channels) != status::ok) {
        state.SkipWithError("no filter for this rate pair");
        return;
    }
    // A reference into made, so made may be released only after the last call of the kernel.
    const resampler_state &r = made.filter;

    // A whole multiple of up_factor. With an up_factor of 147, 4096 / 147 is 27 and n is 3969;
    // with 2, n is 4096. From 400 on it is ten times the factor, because the quotient would shrink
    // and reach 0 above 4096.
    const uint32_t n = r.up_factor * (r.up_factor < 400 ? 4096 / r.up_factor : 10);
    // Input needed for n outputs, plus the filter's length in input frames and one for rounding
    // down. For n 3969 and factors 147 up and 160 down, the first part is 4320. The product is
    // taken in 64 bits because large factors overflow 32.
    const size_t frames = size_t((uint64_t(n) * r.down_factor + r.tap_count) / r.up_factor + 1);
    std::vector<std::vector<int32_t>> in(channels, std::vector<int32_t>(frames));
    std::vector<std::vector<int32_t>> out(channels, std::vector<int32_t>(n));
    std::mt19937 random(1);
    // Eight entries bound the channels argument; the registered cases use 1 and 2.
    const int32_t *input[8];
    int32_t *output[8];
    for (uint32_t c = 0; c < channels; ++c) {
        for (auto &x : in[c]) x = static_cast<int32_t>(random()) >> 2;
        input[c] = in[c].data();
        output[c] = out[c].data();
    }
    for (auto _ : state) {
        run(r, input, output, channels, n);
        // Makes the compiler treat the output planes as read, so the kernel's writes cannot be
        // dropped.
        benchmark::ClobberMemory();
    }
    // Counts samples over all channels, whereas convert counts frames, so the two rates are not
    // directly comparable.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n * channels);
    state.SetLabel(std::string(families[index].name) + ", output samples");
    resampler_release(&made, host);
    plane_set_release(host, &history);
}

void kernel_cases(benchmark::internal::Benchmark *b) {
    b->ArgNames({"kernel", "in", "out", "ch"});
    // Registers every registry row, including families this machine cannot run; kernel skips those
    // when it is called.
    for (int k = 0; k < int(audioconverter::kernel_families().size()); ++k)
        b->Args({k, 48000, 44100, 1})->Args({k, 48000, 44100, 2})->Args({k, 48000, 96000, 2});
}
BENCHMARK(kernel)->Apply(kernel_cases);

#if defined(AUDIOCONVERTER_BENCH_SAMPLERATE) || defined(AUDIOCONVERTER_BENCH_SOXR)
std::vector<float> float_noise(size_t samples) {
    std::vector<float> v(samples);
    std::mt19937 random(1);
    // The shift keeps the sign, so values lie from -0.25 to just under 0.25: the lowest integer
    // becomes -536870912, and divided by 2^31 that is -0.25.
    for (auto &x : v) x = static_cast<float>(static_cast<int32_t>(random()) >> 2) / 2147483648.0f;
    return v;
}
#endif

#if defined(AUDIOCONVERTER_BENCH_SAMPLERATE)
// Args: input rate, output rate, channels, converter type.
void libsamplerate(benchmark::State &state) {
    const auto in_rate = static_cast<double>(state.range(0));
    const auto out_rate = static_cast<double>(state.range(1));
    const auto channels = static_cast<int>(state.range(2));
    int error = 0;
    SRC_STATE *src = src_new(static_cast<int>(state.range(3)), channels, &error);
    const long frames = static_cast<long>(in_rate / 10);
    const auto input = float_noise(size_t(frames) * channels);
    // Room for the expected output and 64 spare frames: 4800 frames from 48000 to 44100 Hz give
    // 4410 + 64 = 4474 frames, times the channels.
    std::vector<float> output(size_t(frames * out_rate / in_rate + 64) * channels);
    for (auto _ : state) {
        // Zeroed for each call, so end_of_input stays 0 and the library treats the calls as one
        // continuing stream.
        SRC_DATA data{};
        data.data_in = input.data();
        data.data_out = output.data();
        data.input_frames = frames;
        // The library counts frames, not samples, hence the division by channels.
        data.output_frames = static_cast<long>(output.size() / channels);
        data.src_ratio = out_rate / in_rate;
        src_process(src, &data);
    }
    src_delete(src);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * frames);
    state.SetLabel("input frames");
}
BENCHMARK(libsamplerate)
    ->ArgNames({"in", "out", "ch", "type"})
    ->Args({48000, 44100, 2, SRC_SINC_FASTEST})
    ->Args({48000, 44100, 2, SRC_SINC_MEDIUM_QUALITY})
    ->Args({48000, 44100, 6, SRC_SINC_FASTEST})
    ->Args({44100, 48000, 2, SRC_SINC_FASTEST})
    ->Args({48000, 96000, 2, SRC_SINC_FASTEST})
    ->Args({96000, 48000, 2, SRC_SINC_FASTEST});
#endif

#if defined(AUDIOCONVERTER_BENCH_SOXR)
// Args: input rate, output rate, channels, quality recipe.
void libsoxr(benchmark::State &state) {
    const auto in_rate = static_cast<double>(state.range(0));
    const auto out_rate = static_cast<double>(state.range(1));
    const auto channels = static_cast<unsigned>(state.range(2));
    soxr_error_t error = nullptr;
    // Interleaved float on both sides, the same layout float_noise fills for libsamplerate.
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality =
        soxr_quality_spec(static_cast<unsigned long>(state.range(3)), 0);
    soxr_t soxr = soxr_create(in_rate, out_rate, channels, &error, &io, &quality, nullptr);
    const size_t frames = static_cast<size_t>(in_rate / 10);
    const auto input = float_noise(frames * channels);
    std::vector<float> output(size_t(frames * out_rate / in_rate + 64) * channels);
    for (auto _ : state) {
        size_t done = 0;
        // Both lengths are in frames per channel; the output buffer has the same 64 spare frames
        // as above.
        soxr_process(soxr, input.data(), frames, nullptr, output.data(), output.size() / channels,
                     &done);
    }
    soxr_delete(soxr);
    // Input frames, as in convert and libsamplerate, so the three rates can be set side by side.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * int64_t(frames));
    state.SetLabel("input frames");
}
// The same rate pairs and channel counts as convert, apart from its 6 to 2 channel case.
BENCHMARK(libsoxr)
    ->ArgNames({"in", "out", "ch", "quality"})
    ->Args({48000, 44100, 2, SOXR_HQ})
    ->Args({48000, 44100, 6, SOXR_HQ})
    ->Args({44100, 48000, 2, SOXR_HQ})
    ->Args({48000, 96000, 2, SOXR_HQ})
    ->Args({96000, 48000, 2, SOXR_HQ});
#endif

}  // namespace
