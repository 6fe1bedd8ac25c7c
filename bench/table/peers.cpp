/*
 * Runs one resampling task through up to three libraries and reports input frames per CPU second.
 * A measuring function prepares buffers in a sample type the library accepts, lets best_of repeat
 * a run that makes its own resampler, and hands the shortest time to take_faster, which keeps the
 * quickest type so far. Only the feeding loop is timed, so conversion of the samples, creation and
 * deletion stay out of the figure. Which libraries take part is fixed by build macros, and a
 * library left out gets stubs returning an empty result or a negative time.
 */
#include "peers.h"

#include <cstring>

#include "measure.h"

#if defined(AUDIOCONVERTER_BENCH_SOXR)
#include <soxr.h>
#endif
#if defined(AUDIOCONVERTER_BENCH_SWRESAMPLE)
extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}
#endif
#if defined(AUDIOCONVERTER_BENCH_SAMPLERATE)
#include <samplerate.h>
#endif

namespace bench {
namespace {

// Dividing by 2^31 maps full scale to -1..1: -2147483648 becomes -1.0 and 1073741824 becomes 0.5.
// The helpers here are marked maybe_unused because a build with none of the libraries calls none
// of them.
[[maybe_unused]] std::vector<float> as_float(const std::vector<int32_t> &v) {
    std::vector<float> f(v.size());
    for (size_t i = 0; i < v.size(); ++i) f[i] = float(double(v[i]) / 2147483648.0);
    return f;
}

// Planar copy of interleaved samples: channel c at c * frames.
template <typename T>
[[maybe_unused]] std::vector<T> planar(const std::vector<T> &v, unsigned channels,
                                       uint64_t frames) {
    // The input must hold at least frames * channels samples. With 2 channels and 3 frames, sample
    // 3 (frame 1, channel 1) moves to 1 * 3 + 1 = 4.
    std::vector<T> p(v.size());
    for (uint64_t i = 0; i < frames; ++i)
        for (unsigned c = 0; c < channels; ++c) p[c * frames + i] = v[i * channels + c];
    return p;
}

// Output frames to reserve per channel: the expected count plus 4096 spare. Multiplying before
// dividing keeps the ratio from being cut to a whole number; 48000 frames from 48000 to 44100 Hz
// give 44100 + 4096 = 48196. in_rate must not be zero.
[[maybe_unused]] uint64_t output_room(const peer_task &t) {
    return t.frames * t.out_rate / t.in_rate + 4096;
}

[[maybe_unused]] void take_faster(peer_result &best, double seconds, uint64_t frames,
                                  const char *type) {
    // A run that could not create its resampler returns -1. As best_of keeps the minimum, one such
    // run makes the whole figure negative, and that sample type is then left out.
    if (seconds <= 0) return;
    const double rate = double(frames) / seconds;
    // The strict comparison keeps the type tried first when two are equally fast.
    if (rate > best.frames_per_second) best = {rate, type};
}

}  // namespace

#if defined(AUDIOCONVERTER_BENCH_SOXR)
namespace {
// T must be the C++ type that matches `type`, since the library sees the buffers as untyped
// pointers and the compiler can't check the pair. A new resampler for each run keeps one run's
// filter state out of the next.
template <typename T>
double soxr_run(const peer_task &t, const std::vector<T> &input, std::vector<T> &output,
                soxr_datatype_t type, unsigned long recipe) {
    soxr_error_t error = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(type, type);
    const soxr_quality_spec_t quality = soxr_quality_spec(recipe, 0);
    soxr_t s = soxr_create(t.in_rate, t.out_rate, t.channels, &error, &io, &quality, nullptr);
    if (s == nullptr) return -1;
    const T *in = input.data();
    T *out = output.data();
    // Both counts are in frames, not samples, so the pointers below advance by frames times
    // channels.
    uint64_t left = t.frames, room = output.size() / t.channels;
    const double start = thread_cpu_seconds();
    while (left > 0) {
        const size_t n = left < t.call_frames ? size_t(left) : t.call_frames;
        size_t used = 0, made = 0;
        // The library may take fewer frames than offered. `used` and `made` say how far each side
        // really moved, and what was not taken is offered again in the next turn.
        soxr_process(s, in, n, &used, out, size_t(room), &made);
        in += used * t.channels;
        left -= used;
        out += made * t.channels;
        room -= made;
        // With neither side moving, another call would change nothing and the loop would not end.
        if (used == 0 && made == 0) break;
    }
    const double seconds = thread_cpu_seconds() - start;
    soxr_delete(s);
    return seconds;
}

peer_result measure_soxr(const peer_task &t, unsigned long recipe) {
    peer_result best;
    {
        // The block scope releases the float buffers before the int32 buffer is allocated. The
        // int32 pass needs no copy, as the task's input already has that type.
        const std::vector<float> input = as_float(*t.input);
        std::vector<float> output(output_room(t) * t.channels);
        take_faster(
            best,
            best_of(t.runs, [&] { return soxr_run(t, input, output, SOXR_FLOAT32_I, recipe); }),
            t.frames, "float");
    }
    {
        std::vector<int32_t> output(output_room(t) * t.channels);
        take_faster(
            best,
            best_of(t.runs, [&] { return soxr_run(t, *t.input, output, SOXR_INT32_I, recipe); }),
            t.frames, "int32");
    }
    return best;
}

double soxr_create_seconds(uint32_t in_rate, uint32_t out_rate, unsigned channels, unsigned runs,
                           unsigned long recipe) {
    return best_of(runs, [&] {
        soxr_error_t error = nullptr;
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(recipe, 0);
        // The clock covers soxr_create alone; filling in the specs and deleting the resampler fall
        // outside it.
        const double start = thread_cpu_seconds();
        soxr_t s = soxr_create(in_rate, out_rate, channels, &error, &io, &quality, nullptr);
        const double seconds = thread_cpu_seconds() - start;
        soxr_delete(s);
        return seconds;
    });
}
}  // namespace

peer_result measure_soxr_hq(const peer_task &t) { return measure_soxr(t, SOXR_HQ); }
peer_result measure_soxr_vhq(const peer_task &t) { return measure_soxr(t, SOXR_VHQ); }

double time_soxr_create(uint32_t in_rate, uint32_t out_rate, unsigned channels, unsigned runs) {
    return soxr_create_seconds(in_rate, out_rate, channels, runs, SOXR_HQ);
}
double time_soxr_create_vhq(uint32_t in_rate, uint32_t out_rate, unsigned channels, unsigned runs) {
    return soxr_create_seconds(in_rate, out_rate, channels, runs, SOXR_VHQ);
}
#else
// The default result has a rate of 0, which marks the peer as absent, and the creation times use
// -1 for the same purpose.
peer_result measure_soxr_hq(const peer_task &) { return {}; }
peer_result measure_soxr_vhq(const peer_task &) { return {}; }
double time_soxr_create(uint32_t, uint32_t, unsigned, unsigned) { return -1; }
double time_soxr_create_vhq(uint32_t, uint32_t, unsigned, unsigned) { return -1; }
#endif

#if defined(AUDIOCONVERTER_BENCH_SWRESAMPLE)
namespace {
// One run in sample format `format`, interleaved (planes = 1) or planar.
template <typename T>
double swr_run(const peer_task &t, const std::vector<T> &input, std::vector<T> &output,
               AVSampleFormat format) {
    const bool is_planar = av_sample_fmt_is_planar(format) != 0;
    AVChannelLayout layout;
    av_channel_layout_default(&layout, int(t.channels));
    SwrContext *s = nullptr;
    // Output and input share layout and format, so the rate is the only thing converted. swr_init
    // runs only if the allocation succeeded, and swr_free accepts the null pointer that a failed
    // allocation leaves.
    if (swr_alloc_set_opts2(&s, &layout, format, int(t.out_rate), &layout, format, int(t.in_rate),
                            0, nullptr) < 0 ||
        swr_init(s) < 0) {
        swr_free(&s);
        return -1;
    }
    const uint64_t out_frames = output.size() / t.channels;
    // One pointer per plane, so a planar run can have at most 8 channels; an interleaved run uses
    // entry 0 only.
    const uint8_t *in[8];
    uint8_t *out[8];
    const unsigned planes = is_planar ? t.channels : 1;
    uint64_t done_in = 0, done_out = 0;
    const double start = thread_cpu_seconds();
    while (done_in < t.frames) {
        // The last block is the remainder: 48000 frames in calls of 1024 make 46 full blocks and
        // one of 896. call_frames must be above zero, or done_in would not advance.
        const uint64_t n = t.frames - done_in < t.call_frames ? t.frames - done_in : t.call_frames;
        for (unsigned p = 0; p < planes; ++p) {
            // Plane p starts at p * frames, the layout planar() builds. With 2 channels, 48000
            // frames and 1024 done, plane 1 continues at 49024, while interleaved data continues
            // at 2048.
            in[p] = reinterpret_cast<const uint8_t *>(is_planar ? &input[p * t.frames + done_in]
                                                                : &input[done_in * t.channels]);
            out[p] = reinterpret_cast<uint8_t *>(is_planar ? &output[p * out_frames + done_out]
                                                           : &output[done_out * t.channels]);
        }
        const int made = swr_convert(s, out, int(out_frames - done_out), in, int(n));
        if (made < 0) break;
        // swr_convert takes in the whole block and buffers what it can't output yet, so the input
        // advances by n whatever `made` is.
        done_in += n;
        done_out += uint64_t(made);
    }
    const double seconds = thread_cpu_seconds() - start;
    swr_free(&s);
    return seconds;
}
}  // namespace

peer_result measure_swresample(const peer_task &t) {
    peer_result best;
    // Counted in samples over all channels, so the same output buffer serves the interleaved and
    // the planar pass.
    const uint64_t room = output_room(t) * t.channels;
    {
        std::vector<int32_t> output(room);
        take_faster(
            best, best_of(t.runs, [&] { return swr_run(t, *t.input, output, AV_SAMPLE_FMT_S32); }),
            t.frames, "int32");
        const std::vector<int32_t> in_planar = planar(*t.input, t.channels, t.frames);
        take_faster(
            best,
            best_of(t.runs, [&] { return swr_run(t, in_planar, output, AV_SAMPLE_FMT_S32P); }),
            t.frames, "int32 planar");
    }
    {
        const std::vector<float> input = as_float(*t.input);
        std::vector<float> output(room);
        take_faster(best,
                    best_of(t.runs, [&] { return swr_run(t, input, output, AV_SAMPLE_FMT_FLT); }),
                    t.frames, "float");
        const std::vector<float> in_planar = planar(input, t.channels, t.frames);
        take_faster(
            best,
            best_of(t.runs, [&] { return swr_run(t, in_planar, output, AV_SAMPLE_FMT_FLTP); }),
            t.frames, "float planar");
    }
    return best;
}
#else
peer_result measure_swresample(const peer_task &) { return {}; }
#endif

#if defined(AUDIOCONVERTER_BENCH_SAMPLERATE)
// Only float is tried, because src_process works on float samples.
peer_result measure_samplerate(const peer_task &t) {
    peer_result best;
    const std::vector<float> input = as_float(*t.input);
    std::vector<float> output(output_room(t) * t.channels);
    const double seconds = best_of(t.runs, [&] {
        int error = 0;
        SRC_STATE *s = src_new(SRC_SINC_FASTEST, int(t.channels), &error);
        // Written as -1.0 because both returns of the lambda must deduce to double.
        if (s == nullptr) return -1.0;
        SRC_DATA d{};
        // The ratio is output over input: 48000 to 44100 Hz gives 0.91875.
        d.src_ratio = double(t.out_rate) / double(t.in_rate);
        const float *in = input.data();
        float *out = output.data();
        uint64_t left = t.frames, room = output.size() / t.channels;
        const double start = thread_cpu_seconds();
        while (left > 0) {
            d.data_in = in;
            d.data_out = out;
            // Set again for each call, since the block shrinks near the end and the output room
            // falls by what the last call made.
            d.input_frames = long(left < t.call_frames ? left : t.call_frames);
            d.output_frames = long(room);
            if (src_process(s, &d) != 0 || (d.input_frames_used == 0 && d.output_frames_gen == 0))
                break;
            in += d.input_frames_used * long(t.channels);
            left -= uint64_t(d.input_frames_used);
            out += d.output_frames_gen * long(t.channels);
            room -= uint64_t(d.output_frames_gen);
        }
        const double elapsed = thread_cpu_seconds() - start;
        src_delete(s);
        return elapsed;
    });
    take_faster(best, seconds, t.frames, "float");
    return best;
}
#else
peer_result measure_samplerate(const peer_task &) { return {}; }
#endif

}  // namespace bench
