// The benchmark table: this library against established resamplers on the
// same tasks in the same run, and the rows that show where its time goes.
//
// Every figure is input frames (or bytes) per CPU second of the calling
// thread, the best of several runs pinned to one processor, with the data in
// cache (10 s of audio) or streaming from memory (60 s). Ratios compare
// figures of this one run. `--quick` runs every row on a few milliseconds of
// audio, to check that the program works; its figures mean nothing.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "core_limit.h"
#include "kernels_chosen.h"
#include "library_run.h"
#include "measure.h"
#include "peers.h"

namespace bench {
namespace {

struct options {
    double cache_seconds = 10;
    double memory_seconds = 60;
    unsigned runs = 5;
    unsigned threads = 4;
    bool quick = false;
    bool rates = true;          // the rate tasks (--no-rates: only the other rows)
    bool presets_only = false;  // --presets: only the presets' tasks and set-up
};

options parse(int argc, char **argv) {
    options o;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) {
            o.quick = true;
            o.cache_seconds = 0.02;
            o.memory_seconds = 0.05;
            o.runs = 1;
            o.threads = 2;
        } else if (std::strcmp(argv[i], "--no-rates") == 0) {
            o.rates = false;
        } else if (std::strcmp(argv[i], "--presets") == 0) {
            o.presets_only = true;
        } else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            o.runs = unsigned(std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
            o.threads = unsigned(std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--family") == 0 && i + 1 < argc) {
            if (!use_kernel_family(argv[++i])) {
                std::fprintf(stderr, "no kernel family \"%s\" that this processor runs\n", argv[i]);
                std::exit(2);
            }
        } else {
            std::fprintf(
                stderr,
                "usage: %s [--quick] [--no-rates] [--presets] [--runs N] [--threads N] [--family "
                "NAME]\n",
                argv[0]);
            std::exit(2);
        }
    }
    return o;
}

constexpr uint32_t call_frames = 4096;

std::string millions(double v) {
    if (v <= 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, v >= 1e8 ? "%.0f M" : "%.1f M", v / 1e6);
    return text;
}

std::string ratio(double v) {
    if (v <= 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", v);
    return text;
}

std::string percent(double v) {
    if (v <= 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.0f %%", v * 100);
    return text;
}

std::string micros(double seconds) {
    if (seconds <= 0) return "-";
    char text[32];
    if (seconds >= 1e-3)
        std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
    else
        std::snprintf(text, sizeof text, "%.1f us", seconds * 1e6);
    return text;
}

const char *layout_name(unsigned channels) {
    switch (channels) {
        case 2:
            return "stereo";
        case 6:
            return "5.1";
        case 8:
            return "7.1";
        default:
            return "?";
    }
}

// A stream of `seconds` of noise at `rate`, interleaved 32-bit.
struct test_signal {
    std::vector<int32_t> samples;
    uint64_t frames;
    test_signal(uint32_t rate, unsigned channels, double seconds)
        : samples(noise32(uint64_t(rate * seconds) * channels)), frames(uint64_t(rate * seconds)) {}
};

output_sink sink_for(const stream_shape &shape, uint64_t input_frames) {
    const uint64_t out_frames = input_frames * shape.out_rate / shape.in_rate + 4096;
    output_sink sink(out_frames * output_frame_bytes(shape) + (out_frames / 1024 + 16) * 4);
    return sink;
}

// Input frames per CPU second of this library on `input`, fed in calls of
// `frames_per_call` frames.
double library_rate(const stream_shape &shape, const byte_view &input, uint64_t frames,
                    uint32_t frames_per_call, unsigned runs) {
    output_sink sink = sink_for(shape, frames);
    const uint32_t call_bytes = frames_per_call * input_frame_bytes(shape);
    const double seconds = best_of(runs, [&] {
        const double t = time_conversion(shape, input, call_bytes, sink);
        return t > 0 ? t : 1e300;
    });
    return seconds < 1e300 ? double(frames) / seconds : 0;
}

double library_rate(const stream_shape &shape, const test_signal &signal, uint32_t frames_per_call,
                    unsigned runs) {
    return library_rate(shape, bytes_of(signal.samples), signal.frames, frames_per_call, runs);
}

// A conversion of a row and that of its baseline, timed alternately run by
// run (best of each), so that what changes on the machine over the runs
// weighs on both alike: input frames per CPU second of each.
struct paired_rates {
    double measured;
    double baseline;
};

struct timed_case {
    stream_shape shape;
    const test_signal *signal;
    uint32_t frames_per_call;
};

paired_rates library_rates(const timed_case &measured, const timed_case &baseline, unsigned runs) {
    const timed_case cases[2] = {measured, baseline};
    std::vector<output_sink> sinks;
    for (const timed_case &c : cases) sinks.push_back(sink_for(c.shape, c.signal->frames));
    double best[2] = {1e300, 1e300};
    for (unsigned r = 0; r < runs; ++r)
        for (unsigned k = 0; k < 2; ++k) {
            const timed_case &c = cases[k];
            const double t =
                time_conversion(c.shape, bytes_of(c.signal->samples),
                                c.frames_per_call * input_frame_bytes(c.shape), sinks[k]);
            if (t > 0 && t < best[k]) best[k] = t;
        }
    const auto rate = [](const timed_case &c, double seconds) {
        return seconds < 1e300 ? double(c.signal->frames) / seconds : 0;
    };
    return {rate(measured, best[0]), rate(baseline, best[1])};
}

stream_shape pcm32(uint32_t in_rate, uint32_t out_rate, uint8_t channels) {
    stream_shape s{};
    s.in_rate = in_rate;
    s.out_rate = out_rate;
    s.in_channels = channels;
    s.out_channels = channels;
    return s;
}

void print_rate_tasks(const options &o, const core_limit &limit) {
    struct rates {
        uint32_t in, out;
    };
    const rates pairs[] = {{48000, 44100}, {44100, 48000}, {48000, 96000}, {96000, 48000}};
    const unsigned layouts[] = {2, 6};
    std::printf(
        "\n## Rate tasks: 32-bit PCM in and out, %u-frame calls, input frames per CPU second\n\n",
        call_frames);
    std::printf(
        "| task | regime | this library | libsoxr HQ | libswresample default | libsamplerate "
        "fastest "
        "| ratio to the fastest of libsoxr and libswresample | core limit | fraction of it |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|\n");
    for (const double seconds : {o.cache_seconds, o.memory_seconds}) {
        const char *regime = seconds == o.cache_seconds ? "in cache" : "from memory";
        for (const rates &r : pairs) {
            for (const unsigned ch : layouts) {
                const test_signal signal(r.in, ch, seconds);
                // One run of each in turn, the best of each kept: the pace of
                // a shared machine changes over the seconds a task takes, and
                // so weighs on every side alike.
                const peer_task task{r.in,          r.out,       ch, &signal.samples,
                                     signal.frames, call_frames, 1};
                double lib = 0;
                peer_result soxr, swr, src;
                const auto keep_faster = [](peer_result &best, const peer_result &run) {
                    if (run.frames_per_second > best.frames_per_second) best = run;
                };
                for (unsigned run = 0; run < o.runs; ++run) {
                    lib = std::max(
                        lib, library_rate(pcm32(r.in, r.out, uint8_t(ch)), signal, call_frames, 1));
                    keep_faster(soxr, measure_soxr_hq(task));
                    keep_faster(swr, measure_swresample(task));
                    keep_faster(src, measure_samplerate(task));
                }
                const double fastest = soxr.frames_per_second > swr.frames_per_second
                                           ? soxr.frames_per_second
                                           : swr.frames_per_second;
                const double bound =
                    limit.pairs_per_second / filter_pairs_per_input_frame(r.in, r.out, ch);
                std::printf("| %u→%u %s | %s | %s | %s (%s) | %s (%s) | %s | **%s** | %s | %s |\n",
                            r.in, r.out, layout_name(ch), regime, millions(lib).c_str(),
                            millions(soxr.frames_per_second).c_str(), soxr.sample_type,
                            millions(swr.frames_per_second).c_str(), swr.sample_type,
                            millions(src.frames_per_second).c_str(),
                            ratio(fastest > 0 ? lib / fastest : 0).c_str(), millions(bound).c_str(),
                            percent(lib / bound).c_str());
                std::fflush(stdout);
            }
        }
    }
}

// The quality presets against libsoxr at the matching recipe (high: HQ,
// very high: VHQ), each peer at its fastest sample type, in turn run by run.
void print_preset_tasks(const options &o) {
    struct rates {
        uint32_t in, out;
    };
    const rates pairs[] = {{48000, 44100}, {44100, 48000}, {48000, 96000}, {96000, 48000}};
    const unsigned layouts[] = {2, 6};
    std::printf(
        "\n## Quality presets: 32-bit PCM in and out, %u-frame calls, input frames per CPU "
        "second\n\n",
        call_frames);
    std::printf(
        "| task | regime | high | libsoxr HQ | ratio | very high | libsoxr VHQ | ratio |\n"
        "|---|---|---|---|---|---|---|---|\n");
    for (const double seconds : {o.cache_seconds, o.memory_seconds}) {
        const char *regime = seconds == o.cache_seconds ? "in cache" : "from memory";
        for (const rates &r : pairs) {
            for (const unsigned ch : layouts) {
                const test_signal signal(r.in, ch, seconds);
                const peer_task task{r.in,          r.out,       ch, &signal.samples,
                                     signal.frames, call_frames, 1};
                stream_shape high = pcm32(r.in, r.out, uint8_t(ch));
                high.quality = AUDIO_CONVERTER_QUALITY_HIGH;
                stream_shape very_high = high;
                very_high.quality = AUDIO_CONVERTER_QUALITY_VERY_HIGH;
                double lib_high = 0, lib_very_high = 0;
                peer_result hq, vhq;
                const auto keep_faster = [](peer_result &best, const peer_result &run) {
                    if (run.frames_per_second > best.frames_per_second) best = run;
                };
                for (unsigned run = 0; run < o.runs; ++run) {
                    lib_high = std::max(lib_high, library_rate(high, signal, call_frames, 1));
                    keep_faster(hq, measure_soxr_hq(task));
                    lib_very_high =
                        std::max(lib_very_high, library_rate(very_high, signal, call_frames, 1));
                    keep_faster(vhq, measure_soxr_vhq(task));
                }
                std::printf(
                    "| %u→%u %s | %s | %s | %s (%s) | **%s** | %s | %s (%s) | **%s** |\n", r.in,
                    r.out, layout_name(ch), regime, millions(lib_high).c_str(),
                    millions(hq.frames_per_second).c_str(), hq.sample_type,
                    ratio(hq.frames_per_second > 0 ? lib_high / hq.frames_per_second : 0).c_str(),
                    millions(lib_very_high).c_str(), millions(vhq.frames_per_second).c_str(),
                    vhq.sample_type,
                    ratio(vhq.frames_per_second > 0 ? lib_very_high / vhq.frames_per_second : 0)
                        .c_str());
                std::fflush(stdout);
            }
        }
    }
}

void print_row(const char *what, const std::string &measured, const std::string &baseline, double r,
               const char *target) {
    std::printf("| %s | %s | %s | **%s** | %s |\n", what, measured.c_str(), baseline.c_str(),
                ratio(r).c_str(), target);
    std::fflush(stdout);
}

// 48000 -> 44100 Hz in calls of `frames` frames against calls of the usual
// size, in stereo and 5.1: rows "`size` calls ...: N vs 4096 frames".
void print_call_size_rows(const options &o, const char *size, uint32_t frames, const char *target) {
    for (const uint8_t ch : {uint8_t(2), uint8_t(6)}) {
        const test_signal signal(48000, ch, o.cache_seconds);
        const stream_shape shape = pcm32(48000, 44100, ch);
        const paired_rates rates =
            library_rates({shape, &signal, frames}, {shape, &signal, call_frames}, o.runs);
        const double measured = rates.measured, usual = rates.baseline;
        const std::string what = std::string(size) + " calls 48000→44100 " + layout_name(ch) +
                                 ": " + std::to_string(frames) + " vs " +
                                 std::to_string(call_frames) + " frames";
        print_row(what.c_str(), millions(measured), millions(usual), measured / usual, target);
    }
}

void print_small_calls(const options &o) {
    print_call_size_rows(o, "small", 480, "≥ 0.80");
    const unsigned calls = o.quick ? 1000 : 2000000;
    for (const uint32_t out_rate : {44100u, 48000u}) {
        const double ns = time_empty_call(pcm32(48000, out_rate, 2), calls) * 1e9;
        char text[64];
        std::snprintf(text, sizeof text, "%.1f ns", ns);
        const std::string what = std::string("fixed cost of a call converting nothing, 48000→") +
                                 std::to_string(out_rate) + " stereo";
        std::printf("| %s | %s | 60 ns | **%s** | ≤ 1.00 |\n", what.c_str(), text,
                    ratio(ns / 60).c_str());
    }
}

void print_near_unity(const options &o) {
    const test_signal signal(44100, 2, o.cache_seconds);
    const test_signal signal48(48000, 2, o.cache_seconds);
    const timed_case reference = {pcm32(44100, 48000, 2), &signal, call_frames};
    struct rate_row {
        const char *what;
        uint32_t in, out;
        const char *target;
    };
    const rate_row rows[] = {
        {"near unity 44100→44101 stereo vs 44100→48000", 44100, 44101, "≥ 0.50"},
        {"near unity 48000→47999 stereo vs 44100→48000", 48000, 47999, "≥ 0.50"},
        // A drift of 7 Hz: the phase steps by 7 taps, its windows in 7 runs
        // a period.
        {"near unity 48000→48007 stereo vs 44100→48000", 48000, 48007, "≥ 0.50"},
        // Coprime rates far apart: every output of a period (48001 of them)
        // has its own phase, and the windows of consecutive outputs do not
        // move on by one frame each. No target; shown for what hosts of such
        // rates get.
        {"odd ratio 44100→48001 stereo vs 44100→48000", 44100, 48001, "(no target)"},
    };
    for (const rate_row &row : rows) {
        const test_signal *input = row.in == 44100 ? &signal : &signal48;
        const paired_rates r =
            library_rates({pcm32(row.in, row.out, 2), input, call_frames}, reference, o.runs);
        print_row(row.what, millions(r.measured), millions(r.baseline), r.measured / r.baseline,
                  row.target);
    }
}

// CPU seconds of memcpy from `from` into `to` (as large).
double time_memcpy(const std::vector<uint8_t> &from, std::vector<uint8_t> &to) {
    const double start = thread_cpu_seconds();
    std::memcpy(to.data(), from.data(), from.size());
    keep(to[to.size() / 2]);
    return thread_cpu_seconds() - start;
}

void print_pass_through(const options &o) {
    struct case_shape {
        const char *what;
        stream_shape shape;
    };
    stream_shape s16_24 = pcm32(48000, 48000, 2);
    s16_24.in_bits = 16;
    s16_24.out_bits = 24;
    stream_shape s24_float = pcm32(48000, 48000, 6);
    s24_float.in_bits = 24;
    s24_float.out_format = FORMAT_FLOAT;
    s24_float.out_bits = 32;
    stream_shape aes3_24 = pcm32(48000, 48000, 2);
    aes3_24.in_format = FORMAT_AES3;
    aes3_24.in_bits = 24;
    aes3_24.out_bits = 24;
    const case_shape cases[] = {{"pass-through 16→24-bit stereo", s16_24},
                                {"pass-through 24-bit→float 5.1", s24_float},
                                {"pass-through AES3→24-bit stereo", aes3_24}};
    for (const case_shape &c : cases) {
        const auto frames = uint64_t(48000 * o.cache_seconds);
        // The input in its own format, made from 32-bit noise by the library.
        stream_shape maker = pcm32(48000, 48000, c.shape.in_channels);
        maker.out_format = c.shape.in_format;
        maker.out_bits = c.shape.in_bits;
        maker.out_frame_size =
            1920 * input_frame_bytes(c.shape) + 4;  // AES3: packets of 1920 frames
        const std::vector<int32_t> noise = noise32(frames * c.shape.in_channels);
        const std::vector<uint8_t> input = convert_whole(maker, bytes_of(noise));
        const uint64_t bytes = input.size() + frames * output_frame_bytes(c.shape);
        // The conversion and memcpy of as many bytes (read plus written),
        // timed in turn run by run, the best of each kept.
        output_sink sink = sink_for(c.shape, frames);
        std::vector<uint8_t> from(bytes / 2, 1), to(bytes / 2, 0);
        double converting = 1e300, copying = 1e300;
        for (unsigned run = 0; run < o.runs; ++run) {
            const double t = time_conversion(c.shape, view_of(input),
                                             call_frames * input_frame_bytes(c.shape), sink);
            if (t > 0 && t < converting) converting = t;
            copying = std::min(copying, time_memcpy(from, to));
        }
        const double lib_bytes = double(bytes) / converting;
        const double copy = double(2 * (bytes / 2)) / copying;
        const std::string measured = millions(lib_bytes) + "B/s";
        print_row(c.what, measured, "memcpy " + millions(copy) + "B/s", lib_bytes / copy, "≥ 0.50");
    }
    const test_signal signal(48000, 8, o.cache_seconds);
    stream_shape downmix = pcm32(48000, 48000, 8);
    downmix.out_channels = 2;
    downmix.out_mask = 0x03;
    const paired_rates r = library_rates({downmix, &signal, call_frames},
                                         {pcm32(48000, 48000, 8), &signal, call_frames}, o.runs);
    print_row("8→2 downmix 32-bit, time vs 8-channel pass-through",
              micros(signal.frames / r.measured), micros(signal.frames / r.baseline),
              r.baseline / r.measured, "≤ 1.50");
}

void print_preset_setup(const options &o);

void print_setup(const options &o) {
    const unsigned runs = o.quick ? 1 : 20;
    for (const auto &[in, out] : {std::pair{48000u, 44100u}, std::pair{44100u, 48000u}}) {
        const double ours = time_creation(pcm32(in, out, 2), runs);
        const double soxr = time_soxr_create(in, out, 2, runs);
        const std::string what = "setup " + std::to_string(in) + "→" + std::to_string(out) +
                                 " stereo: audioConverterNew vs soxr_create HQ";
        print_row(what.c_str(), micros(ours), micros(soxr), soxr > 0 ? ours / soxr : 0, "≤ 1.00");
    }
    const double odd = time_creation(pcm32(44100, 44101, 2), o.quick ? 1 : 3);
    print_row("setup 44100→44101 stereo: audioConverterNew vs 12 ms", micros(odd), "12 ms",
              odd / 12e-3, "≤ 1.00");
    print_preset_setup(o);
}

// The presets' set-up against soxr_create at the matching recipe.
void print_preset_setup(const options &o) {
    for (const auto &[in, out] : {std::pair{48000u, 44100u}, std::pair{44100u, 44101u}}) {
        const unsigned preset_runs = o.quick ? 1 : in == 44100 ? 3 : 20;
        for (const uint32_t quality :
             {AUDIO_CONVERTER_QUALITY_HIGH, AUDIO_CONVERTER_QUALITY_VERY_HIGH}) {
            stream_shape shape = pcm32(in, out, 2);
            shape.quality = quality;
            const bool high = quality == AUDIO_CONVERTER_QUALITY_HIGH;
            const double ours = time_creation(shape, preset_runs);
            const double soxr = high ? time_soxr_create(in, out, 2, preset_runs)
                                     : time_soxr_create_vhq(in, out, 2, preset_runs);
            const std::string what = "setup " + std::to_string(in) + "→" + std::to_string(out) +
                                     " stereo: " + (high ? "high" : "very high") +
                                     " vs soxr_create " + (high ? "HQ" : "VHQ");
            // Near unity the table is designed whole (its size is in the
            // header); libsoxr interpolates its taps there instead.
            print_row(what.c_str(), micros(ours), micros(soxr), soxr > 0 ? ours / soxr : 0,
                      in == 44100 ? "(stated in the header)" : "≤ 1.00");
        }
    }
}

// Converters on threads of their own, each with its own input and output and
// pinned to a processor of its own (not the first, which often takes the
// machine's interrupts), converting the same stream at once: `passes`
// passes over the signal. The wall and CPU seconds of each thread.
struct thread_times {
    double wall;
    double cpu;
};

// Runs body(i) for every processor i on a thread pinned to it, all started
// at once.
template <class Body>
void on_pinned_threads(const std::vector<unsigned> &processors, Body body) {
    const size_t n = processors.size();
    std::latch start(static_cast<std::ptrdiff_t>(n));
    std::vector<std::thread> threads;
    for (size_t i = 0; i < n; ++i)
        threads.emplace_back([&, i] {
            if (!pin_to_processor_number(processors[i])) restore_affinity();
            start.arrive_and_wait();
            body(i);
        });
    for (std::thread &t : threads) t.join();
}

std::vector<thread_times> concurrent_run(const std::vector<unsigned> &processors,
                                         const stream_shape &shape, const test_signal &signal,
                                         unsigned passes) {
    const size_t n = processors.size();
    std::vector<std::vector<int32_t>> inputs(n, signal.samples);
    std::vector<output_sink> sinks;
    for (size_t i = 0; i < n; ++i) sinks.push_back(sink_for(shape, signal.frames));
    std::vector<thread_times> times(n, {0, 0});
    on_pinned_threads(processors, [&](size_t i) {
        const double begin = wall_seconds();
        times[i].cpu = time_repeated_conversion(
            shape, bytes_of(inputs[i]), call_frames * input_frame_bytes(shape), sinks[i], passes);
        times[i].wall = wall_seconds() - begin;
    });
    return times;
}

// The core-limit loop (multiplies and adds in registers, no memory) on a
// thread of its own per processor, at once: the pairs per CPU second of each.
std::vector<double> concurrent_pairs(const std::vector<unsigned> &processors, double pairs) {
    std::vector<double> rates(processors.size(), 0);
    on_pinned_threads(processors,
                      [&](size_t i) { rates[i] = measure_core_limit(pairs, 1).pairs_per_second; });
    return rates;
}

// The processors of a shared virtual machine differ in speed, and change
// with what the host runs beside them, so each converter of the N that run
// at once is compared with one converter alone on the same processor,
// measured in turn between the runs of all N: the row sets the sum of the N
// rates together against the sum of their rates alone, each the best of the
// runs. Both clocks: wall time also counts the threads' waits for a
// processor; CPU time counts only what the threads themselves ran, slowed by
// what they share (caches, memory). Two sizes of data: a 0.5 s buffer read 20
// times, which stays in each processor's own cache as in the other in-cache
// rows, so that the row shows what the converters themselves share; and 10 s
// read once, whose buffers together (about 30 MB for four) fill the
// processor's shared last-level cache, so that the threads also compete for
// it and for memory.
void print_threads(const options &o) {
    const stream_shape shape = pcm32(48000, 44100, 2);
    struct threads_case {
        double seconds;
        unsigned passes;
        const char *data;
        const char *after;
        const char *target;
    };
    const threads_case cases[] = {
        {0.5, 20, "through a buffer of", "", "≥ 0.90"},
        {o.cache_seconds, 1, "once from a buffer of",
         ", the buffers together filling the shared cache", "(shows the machine)"},
    };
    std::vector<unsigned> processors;
    for (unsigned i = 0; i < o.threads; ++i) processors.push_back(i + 1);
    const std::string n = std::to_string(o.threads);
    for (const threads_case &t : cases) {
        const double seconds = o.quick ? t.seconds / 10 : t.seconds;
        const test_signal signal(48000, 2, seconds);
        char data[128];
        std::snprintf(data, sizeof data, "%g s each %s %g s%s", seconds * t.passes, t.data, seconds,
                      t.after);
        std::vector<thread_times> alone(o.threads, {1e300, 1e300}),
            together(o.threads, {1e300, 1e300});
        const auto keep_best = [](thread_times &best, const thread_times &run) {
            best = {std::min(best.wall, run.wall), std::min(best.cpu, run.cpu)};
        };
        // Three times the rounds of the other rows: a round takes a few
        // tenths of a second, and other machines' work on the processors'
        // neighbours comes and goes over seconds, so that more rounds let
        // both sides find the processors at their pace.
        // The first case also times the core-limit loop the same way, in the
        // same rounds: what the machine itself gives four threads at once.
        const bool machine = &t == &cases[0];
        const double pairs = o.quick ? 1e6 : 5e8;
        std::vector<double> loop_alone(o.threads, 0), loop_together(o.threads, 0);
        for (unsigned r = 0; r < 3 * o.runs; ++r) {
            for (unsigned i = 0; machine && i < o.threads; ++i)
                loop_alone[i] =
                    std::max(loop_alone[i], concurrent_pairs({processors[i]}, pairs)[0]);
            if (machine) {
                const std::vector<double> all = concurrent_pairs(processors, pairs);
                for (unsigned i = 0; i < o.threads; ++i)
                    loop_together[i] = std::max(loop_together[i], all[i]);
            }
            for (unsigned i = 0; i < o.threads; ++i)
                keep_best(alone[i], concurrent_run({processors[i]}, shape, signal, t.passes)[0]);
            const std::vector<thread_times> all =
                concurrent_run(processors, shape, signal, t.passes);
            for (unsigned i = 0; i < o.threads; ++i) keep_best(together[i], all[i]);
        }
        const double frames = double(signal.frames) * t.passes;
        for (const bool wall : {true, false}) {
            double rate_alone = 0, rate_together = 0;
            for (unsigned i = 0; i < o.threads; ++i) {
                rate_alone += frames / (wall ? alone[i].wall : alone[i].cpu);
                rate_together += frames / (wall ? together[i].wall : together[i].cpu);
            }
            const std::string what = n + " converters on " + n + " threads vs each alone (" +
                                     "48000→44100 stereo, " + data + ", " +
                                     (wall ? "wall time)" : "CPU time of each thread)");
            print_row(what.c_str(), millions(rate_together), millions(rate_alone),
                      rate_together / rate_alone, t.target);
        }
        if (machine) {
            double sum_alone = 0, sum_together = 0;
            for (unsigned i = 0; i < o.threads; ++i) {
                sum_alone += loop_alone[i];
                sum_together += loop_together[i];
            }
            const std::string what = "the machine: the core-limit loop (no memory) on " + n +
                                     " threads vs each alone, in the same rounds, pairs/s";
            print_row(what.c_str(), millions(sum_together), millions(sum_alone),
                      sum_alone > 0 ? sum_together / sum_alone : 0, "(shows the machine)");
        }
    }
}

void print_memory(const options &o) {
    struct case_shape {
        const char *what;
        stream_shape shape;
    };
    const case_shape cases[] = {{"48000→44100 stereo", pcm32(48000, 44100, 2)},
                                {"44100→48000 5.1", pcm32(44100, 48000, 6)},
                                {"48000 stereo pass-through", pcm32(48000, 48000, 2)}};
    for (const case_shape &c : cases) {
        uint64_t peaks[2];
        const double lengths[2] = {o.cache_seconds, o.memory_seconds};
        for (unsigned k = 0; k < 2; ++k) {
            const test_signal signal(c.shape.in_rate, c.shape.in_channels, lengths[k]);
            output_sink sink = sink_for(c.shape, signal.frames);
            reset_counting();
            time_conversion(c.shape, bytes_of(signal.samples),
                            call_frames * input_frame_bytes(c.shape), sink, counting_lookup());
            peaks[k] = peak_host_bytes();
        }
        std::printf("| peak host bytes %s, %g s vs %g s of audio | %llu | %llu | **%s** | 1.00 |\n",
                    c.what, lengths[1], lengths[0], static_cast<unsigned long long>(peaks[1]),
                    static_cast<unsigned long long>(peaks[0]),
                    ratio(double(peaks[1]) / double(peaks[0])).c_str());
    }
}

}  // namespace
}  // namespace bench

int main(int argc, char **argv) {
    using namespace bench;
    const options o = parse(argc, argv);
    remember_affinity();
    pin_to_current_processor();

    const core_limit limit = measure_core_limit(o.quick ? 1e6 : 2e9, o.runs);
    std::printf("# audioconverter benchmark table%s\n\n",
                o.quick ? " (quick run: figures mean nothing)" : "");
    std::printf("- processor: %s\n", processor_name().c_str());
    std::printf("- kernel family (mixing, resampling, codecs): %s; codecs: %s\n",
                chosen_kernel_family().c_str(), chosen_codecs().c_str());
    std::printf(
        "- core limit: %.1f G independent multiply-add pairs per second (%s, no FMA); the limit of "
        "a task "
        "is that divided by channels × (40 L + 1) / M pairs per input frame\n",
        limit.pairs_per_second / 1e9, limit.width);
    std::printf(
        "- best of %u runs (the threads rows: of %u rounds), CPU time of one pinned thread; in "
        "cache: %g s of audio, from memory: %g s\n",
        o.runs, 3 * o.runs, o.cache_seconds, o.memory_seconds);
    std::fflush(stdout);

    if (o.presets_only) {
        print_preset_tasks(o);
        std::printf("\n## Set-up of the presets\n\n");
        std::printf("| row | measured | baseline | ratio | target |\n|---|---|---|---|---|\n");
        print_preset_setup(o);
        return 0;
    }
    if (o.rates) print_rate_tasks(o, limit);
    if (o.rates) print_preset_tasks(o);
    std::printf("\n## Other rows (in cache, 32-bit PCM unless named)\n\n");
    std::printf("| row | measured | baseline | ratio | target |\n|---|---|---|---|---|\n");
    print_small_calls(o);
    print_near_unity(o);
    print_pass_through(o);
    print_call_size_rows(o, "large", 48000, "≥ 1.00");
    // The whole signal in one call, as a host that converts a buffer it
    // holds does (a fresh converter each run, as in every row).
    print_call_size_rows(o, "whole-buffer", uint32_t(48000 * o.cache_seconds), "(no target)");
    print_setup(o);
    print_threads(o);
    print_memory(o);
    return 0;
}
