// Resampler set-up and the two pipeline steps.
//
// The filter is centred 20 input frames into its window, and 20 silent
// frames stand in front of the stream, so output k lies exactly on input
// time k * M / L: no delay. After each channel stage, resample_step computes
// the outputs that the frames present allow, always a whole number of
// periods of L outputs, so that it consumes a whole number of input frames
// (M per period) and the next step starts again at phase 0 on the new frame
// 0; no fractional phase is carried. The flush appends 20 silent frames and
// computes the outputs still owed, so that a stream of N frames gives
// floor(N * L / M) outputs in all, however it was split.
//
// Counts that multiply by L or M are formed in 64 bits; a count that would
// not fit a plane set is reported like any plane set that cannot grow.
#include <cstring>

#include "core/converter.h"
#include "resample/polyphase.h"

namespace audioconverter {
namespace {

constexpr uint32_t history_frames = 20;          // half_length
constexpr uint32_t history_capacity = 10 * history_frames;
constexpr double kaiser_beta = 9.0;

// The largest filter table a converter designs: 256 MiB, 33554432 taps, so
// L up to 838860. Every pair of rates up to 768 kHz stays below it, and a
// settings record from an untrusted source cannot make creation take
// gigabytes or a minute of design.
constexpr uint64_t max_table_bytes = uint64_t{256} << 20;
constexpr uint64_t max_tap_count = max_table_bytes / sizeof(double);

// The input frames that must stand in in_planes before a step computes its
// first period: F * L - tap_count >= L * M, that is F >= M + 41. A pair
// needing more than a plane set can hold would never output; its M is refused.
constexpr uint64_t frames_for_first_output(uint32_t down_factor) {
    return uint64_t{down_factor} + 2 * history_frames + 1;
}

// Filters n outputs of every channel from frame 0 of in_planes to the fill
// of rs_planes.
void filter_planes(audio_converter *c, uint32_t n) {
    const resampler_state &r = c->resampler_state;
    if (n == 0) return;
    const int32_t *input[max_channels];
    int32_t *output[max_channels];
    for (uint32_t ch = 0; ch < r.channel_count; ++ch) {
        input[ch] = c->in_planes.planes[ch];
        output[ch] = c->rs_planes.planes[ch] + c->rs_planes.fill;
    }
    r.kernel(r, input, output, r.channel_count, n);
}

// plane_set_reserve for a count formed in 64 bits: one beyond 32 bits is a
// set that cannot grow, never a wrapped count.
int reserve_frames(audio_converter *c, plane_set *set, uint64_t n, uint32_t planes) {
    if (n > UINT32_MAX) return 1;
    return plane_set_reserve(c, set, static_cast<uint32_t>(n), planes);
}

// The outputs a step computes from `fill` input frames: one fewer than the
// frames allow, rounded down to whole periods of L.
uint64_t step_outputs(const resampler_state &r, uint64_t fill) {
    const uint64_t reach = fill * r.up_factor;
    const uint64_t q = reach > r.tap_count ? (reach - r.tap_count) / r.down_factor : 0;
    return q / r.up_factor * r.up_factor;
}

}  // namespace

int resampler_setup(audio_converter *converter) {
    resampler_state &r = converter->resampler_state;
    const audio_converter_settings &s = converter->settings;
    r.half_length = history_frames;
    r.in_rate = s.in_sample_rate;
    r.out_rate = s.out_sample_rate;
    r.channel_count = s.out_channels;
    if (r.in_rate == r.out_rate) return 0;

    const uint32_t g = rate_gcd(r.in_rate, r.out_rate);
    r.up_factor = r.out_rate / g;
    r.down_factor = r.in_rate / g;
    const uint64_t taps = uint64_t{2} * history_frames * r.up_factor + 1;
    if (taps > max_tap_count) {
        converter_error(converter, "Resampling filter too large");
        return 1;
    }
    if (frames_for_first_output(r.down_factor) > max_plane_frames) {
        converter_error(converter, "Resampling down factor too large");
        return 1;
    }
    r.tap_count = static_cast<uint32_t>(taps);

    const uint32_t lower = r.in_rate < r.out_rate ? r.in_rate : r.out_rate;
    const double cutoff =
        ((static_cast<double>(lower) * 0.5) / static_cast<double>(r.in_rate)) / static_cast<double>(r.up_factor);
    r.coefficients = static_cast<double *>(converter_alloc(converter, taps * sizeof(double)));
    if (r.coefficients == nullptr) {
        converter_error(converter, "Cannot allocate resampling filter");
        return 1;
    }
    design_kaiser_sinc(r.coefficients, static_cast<int32_t>(r.tap_count), kaiser_beta, cutoff, r.up_factor);
    r.kernel = converter->kernels->kernels->resample;

    // The history goes into every input plane in use.
    plane_set &in = converter->in_planes;
    for (uint32_t k = 0; k < converter->in_plane_count; ++k) {
        in.planes[k] = static_cast<int32_t *>(converter_alloc(converter, history_capacity * sizeof(int32_t)));
        if (in.planes[k] == nullptr) return 1;
        std::memset(in.planes[k], 0, history_frames * sizeof(int32_t));
    }
    in.capacity = history_capacity;
    in.allocated = history_capacity;
    in.fill = history_frames;
    return 0;
}

int resampler_release(audio_converter *converter) {
    resampler_state &r = converter->resampler_state;
    converter_release(converter, r.coefficients);
    r.coefficients = nullptr;
    return 0;
}

int resample_step(audio_converter *converter, plane_set **ready) {
    const resampler_state &r = converter->resampler_state;
    if (r.in_rate == r.out_rate) {
        *ready = &converter->in_planes;
        return 0;
    }
    plane_set &in = converter->in_planes;
    plane_set &rs = converter->rs_planes;
    const uint32_t L = r.up_factor;
    const uint32_t fill = in.fill;
    const uint64_t n = step_outputs(r, fill);
    if (reserve_frames(converter, &rs, n, r.channel_count) != 0) return 1;
    filter_planes(converter, static_cast<uint32_t>(n));
    rs.fill += static_cast<uint32_t>(n);

    const auto consumed = static_cast<uint32_t>(uint64_t{r.down_factor} * n / L);
    const uint32_t kept = fill - consumed;
    if (consumed > 0)
        for (uint32_t ch = 0; ch < r.channel_count; ++ch)
            std::memmove(in.planes[ch], in.planes[ch] + consumed, size_t{kept} * sizeof(int32_t));
    in.fill = kept;
    *ready = &rs;
    return 0;
}

int resample_reserve(audio_converter *converter, uint32_t incoming) {
    const resampler_state &r = converter->resampler_state;
    if (r.in_rate == r.out_rate) return 0;
    const uint64_t n = step_outputs(r, uint64_t{converter->in_planes.fill} + incoming);
    return reserve_frames(converter, &converter->rs_planes, n, r.channel_count);
}

int resample_flush(audio_converter *converter, int32_t discard, plane_set **ready) {
    const resampler_state &r = converter->resampler_state;
    if (r.in_rate == r.out_rate) {
        *ready = &converter->in_planes;
        return 0;
    }
    *ready = &converter->rs_planes;
    plane_set &in = converter->in_planes;
    plane_set &rs = converter->rs_planes;
    const uint32_t fill = in.fill;
    if (fill == 0) return 0;
    // Discarding drops what is held; so does a fill below the history's
    // length, possible only for input after an earlier flush, which owes no
    // output.
    if (discard != 0 || fill < history_frames) {
        in.fill = 0;
        return 0;
    }
    const uint64_t n = uint64_t{fill - history_frames} * r.up_factor / r.down_factor;
    if (reserve_frames(converter, &rs, n, r.channel_count) != 0) return 1;
    if (plane_set_reserve(converter, &in, history_frames, r.channel_count) != 0) return 1;
    for (uint32_t ch = 0; ch < r.channel_count; ++ch)
        std::memset(in.planes[ch] + fill, 0, history_frames * sizeof(int32_t));
    filter_planes(converter, static_cast<uint32_t>(n));
    rs.fill += static_cast<uint32_t>(n);
    in.fill = 0;
    return 0;
}

}  // namespace audioconverter
