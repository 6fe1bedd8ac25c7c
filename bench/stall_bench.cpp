// Holding frames while the output is stalled: 60 s of stereo 16-bit input in
// 10 ms calls into a stream whose room is 0 (a paused sink), then the room
// returns and the end of the stream writes everything; a stream that takes
// only 64 bytes a call (a sink that drains slower than the input comes);
// against the same input into a stream that takes every write. Reports the
// time and the peak of the bytes the converter holds through the host's
// allocator.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "audio_converter.h"
#include "counting_allocator.h"

namespace {

// A sink that takes every write, none while stalled, or while trickling one
// write of at most 64 bytes a call.
struct sink {
    bufstream base;
    bool stalled = false;
    bool trickle = false;
    bool granted = false;
    std::vector<uint8_t> buffer;
    uint64_t taken = 0;
};
sink *self(bufstream *s) { return reinterpret_cast<sink *>(s); }
uint32_t room(bufstream *s) {
    const sink *k = self(s);
    if (k->trickle) return k->granted ? 64 : 0;
    return k->stalled ? 0 : uint32_t(k->buffer.size());
}
uint8_t *acquire(bufstream *s, uint32_t bytes) {
    sink *k = self(s);
    const size_t wanted = k->trickle ? 64 : bytes;
    if (!k->stalled && k->buffer.size() < wanted) k->buffer.resize(wanted);
    return k->buffer.empty() ? reinterpret_cast<uint8_t *>(k) : k->buffer.data();
}
int commit(bufstream *s, uint32_t bytes) {
    self(s)->taken += bytes;
    self(s)->granted = false;
    return 0;
}
int signal_info(bufstream *, uint32_t, uint32_t, void *, uint32_t) { return 0; }

enum class output { ample, stalled, trickling };

void stream_of_calls(benchmark::State &state, output mode) {
    constexpr uint32_t calls = 6000, frames_per_call = 480;  // 60 s at 48 kHz in 10 ms calls
    std::vector<uint8_t> input(frames_per_call * 4);
    for (size_t i = 0; i < input.size(); ++i) input[i] = uint8_t(i * 31);
    audio_converter_settings s;
    std::memset(&s, 0, sizeof s);
    s.in_channels = 2;
    s.in_bits = 16;
    s.in_format = FORMAT_PCM;
    s.in_sample_rate = 48000;
    s.out_frame_size = 4096;
    uint64_t peak = 0;
    for (auto _ : state) {
        bench::reset_counting();
        sink out{};
        out.base.writable_bytes = room;
        out.base.acquire_buffer = acquire;
        out.base.commit_bytes = commit;
        out.base.signal_info = signal_info;
        out.stalled = mode == output::stalled;
        out.trickle = mode == output::trickling;
        audio_converter *c = audioConverterNew(bench::counting_lookup(), &s);
        audioConverterInit(c, &out.base);
        for (uint32_t i = 0; i < calls; ++i) {
            out.granted = true;
            audioConverterPutBytes(c, input.data(), uint32_t(input.size()));
        }
        out.stalled = out.trickle = false;
        audioConverterDone(c, 0);
        audioConverterFree(c);
        if (out.taken != uint64_t{calls} * input.size()) state.SkipWithError("frames lost");
        peak = bench::peak_host_bytes();
    }
    state.counters["peak_host_bytes"] = double(peak);
    state.counters["audio_seconds"] = 60;
}

void BM_StereoCalls_Unstalled(benchmark::State &state) { stream_of_calls(state, output::ample); }
void BM_StereoCalls_Stalled60s(benchmark::State &state) { stream_of_calls(state, output::stalled); }
void BM_StereoCalls_Trickling60s(benchmark::State &state) {
    stream_of_calls(state, output::trickling);
}

BENCHMARK(BM_StereoCalls_Unstalled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StereoCalls_Stalled60s)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StereoCalls_Trickling60s)->Unit(benchmark::kMillisecond);

}  // namespace
