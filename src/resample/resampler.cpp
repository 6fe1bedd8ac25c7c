// Resampler set-up and the two pipeline steps.
//
// The filter is centred half_length input frames into its window (20 for
// the fixed filter, more for a preset), and as many silent frames stand in
// front of the stream, so output k lies exactly on input time k * M / L: no
// delay. After each channel stage, resampler_step computes the outputs that
// the frames present allow, always a whole number of periods of L outputs,
// so that it consumes a whole number of input frames (M per period) and the
// next step starts again at phase 0 on the new frame 0; no fractional phase
// is carried. The flush appends half_length silent frames and computes the
// outputs still owed, so that a stream of N frames gives floor(N * L / M)
// outputs in all, however it was split.
//
// Counts that multiply by L or M are formed in 64 bits; a count that would
// not fit a plane set is reported like any plane set that cannot grow.
#include <cstring>

#include "resample/filter_design.h"
#include "resample/neighbour_table.h"
#include "resample/polyphase.h"
#include "resample/preset_filters.h"

namespace audioconverter {
namespace {

// The history's planes are reserved with room for this many frames, so that
// the first calls need not grow them.
constexpr uint32_t history_capacity_per_frame = 10;
constexpr double kaiser_beta = 9.0;

// The largest filter table a converter designs: 256 MiB, 33554432 taps, so
// L up to 838860. Every pair of rates up to 768 kHz stays below it, and a
// settings record from an untrusted source cannot make creation take
// gigabytes or a minute of design.
constexpr uint64_t max_table_bytes = uint64_t{256} << 20;
constexpr uint64_t max_tap_count = max_table_bytes / sizeof(double);

// The input frames that must stand in the input set before a step computes
// its first period: F * L - tap_count >= L * M, that is F >= M + 41. A pair
// needing more than a plane set can hold would never output; its M is
// refused.
constexpr uint64_t frames_for_first_output(uint32_t down_factor, uint32_t half_length) {
    return uint64_t{down_factor} + 2 * uint64_t{half_length} + 1;
}

// Filters n outputs of every channel from frame 0 of `input` to the fill of
// the output planes.
void filter_planes(resampler *r, const plane_set &input, uint32_t n) {
    resampler_state &f = r->filter;
    if (n == 0) return;
    const int32_t *from[max_channels];
    int32_t *to[max_channels];
    for (uint32_t ch = 0; ch < f.channel_count; ++ch) {
        from[ch] = input.planes[ch];
        to[ch] = r->output.planes[ch] + r->output.fill;
    }
    f.kernel(f, from, to, f.channel_count, n);
}

// The whole periods a step computes from `fill` input frames. Its outputs
// are those whose taps the frames reach, floor((fill L - tap_count) / M),
// rounded down to whole periods of L; with tap_count = 40 L + 1 that is
// floor((fill - 41) / M) periods, one division on every call instead of
// two. (With q = fill - 40 >= 1 and q - 1 = a M + b, 0 <= b < M:
// q L - 1 = a L M + L (b + 1) - 1, and 0 <= L (b + 1) - 1 < L M.)
uint64_t step_periods(const resampler_state &f, uint64_t fill) {
    const uint64_t reach = 2 * uint64_t{f.half_length} + 1;
    return fill >= reach ? (fill - reach) / f.down_factor : 0;
}

// The input frames on each side of the centre of a preset's filter, so
// that its window spans `span` periods of the lower rate on each side (so
// in input frames it grows with the ratio when decimating):
// ceil(span * max(L, M) / L).
uint64_t preset_half_length(uint32_t span, uint32_t up, uint32_t down) {
    const uint64_t longer = up > down ? up : down;
    return (uint64_t{span} * longer + up - 1) / up;
}

const preset_prototype *prototype_of(filter_preset preset) {
    return preset == filter_preset::high        ? &high_prototype()
           : preset == filter_preset::very_high ? &very_high_prototype()
                                                : nullptr;
}

// Sizes the filter of the reduced ratio and, for the fixed filter, designs
// it into a block of the host's (a preset's is designed by design_preset).
status design_filter(resampler_state *f, const host_services &host, kaiser_design design,
                     const polyphase_lane_loops &loops, filter_preset preset) {
    const uint32_t divisor = rate_gcd(f->in_rate, f->out_rate);
    f->up_factor = f->out_rate / divisor;
    f->down_factor = f->in_rate / divisor;
    const preset_prototype *prototype = prototype_of(preset);
    const uint64_t half_length =
        prototype != nullptr
            ? preset_half_length(preset_span(*prototype), f->up_factor, f->down_factor)
            : history_frames;
    const uint64_t taps = uint64_t{2} * half_length * f->up_factor + 1;
    if (taps > max_tap_count) return host_report(host, status::filter_too_large);
    f->half_length = static_cast<uint32_t>(half_length);
    if (frames_for_first_output(f->down_factor, f->half_length) > max_plane_frames)
        return host_report(host, status::down_factor_too_large);
    f->tap_count = static_cast<uint32_t>(taps);
    if (prototype != nullptr) return status::ok;
    f->coefficients = static_cast<double *>(host_alloc(host, taps * sizeof(double)));
    if (f->coefficients == nullptr) return host_report(host, status::filter_out_of_memory);

    const uint32_t lower = f->in_rate < f->out_rate ? f->in_rate : f->out_rate;
    const double cutoff = ((static_cast<double>(lower) * 0.5) / static_cast<double>(f->in_rate)) /
                          static_cast<double>(f->up_factor);
    // Room for the spread loops' table, laid out once the filter is designed.
    const size_t spread_bytes =
        resample_tables_wanted(*f, loops).spread ? spread_table_bytes(*f) : 0;
    if (spread_bytes != 0) {
        f->spread_room = host_alloc(host, spread_bytes);
        if (f->spread_room == nullptr) return host_report(host, status::filter_out_of_memory);
    }
    design(f->coefficients, static_cast<int32_t>(f->tap_count), kaiser_beta, cutoff, f->up_factor);
    return status::ok;
}

// The output-order copy of the filter, for a family whose neighbour loops
// read it. Without the memory for it the converter still works, through
// the slower loops of periods.
void build_neighbour_table(resampler *r, const host_services &host) {
    resampler_state &f = r->filter;
    constexpr size_t alignment = 64;
    const size_t bytes = neighbour_table_taps(f.up_factor) * sizeof(double);
    r->neighbour_block = host_alloc(host, bytes + alignment);
    if (r->neighbour_block == nullptr) return;
    const auto at = reinterpret_cast<uintptr_t>(r->neighbour_block);
    auto *taps = reinterpret_cast<double *>((at + alignment - 1) / alignment * alignment);
    neighbour_table_fill(f, taps);
    f.neighbour_taps = taps;
}

// The copy of the filter phase by phase, for a family whose block loops
// read it.
void build_phase_taps(resampler *r, const host_services &host) {
    resampler_state &f = r->filter;
    constexpr uint32_t per_phase = polyphase_taps + 1;
    const size_t count = size_t{f.up_factor} * per_phase;
    auto *taps = static_cast<double *>(host_alloc(host, count * sizeof(double)));
    if (taps == nullptr) return;
    r->phase_block = taps;
    for (uint32_t p = 0; p < f.up_factor; ++p)
        for (uint32_t m = 0; m < per_phase; ++m) {
            const size_t at = p + size_t{m} * f.up_factor;
            taps[size_t{p} * per_phase + m] = at < f.tap_count ? f.coefficients[at] : 0.0;
        }
    f.phase_taps = taps;
}

// A preset's filter. A family with long loops gets it phase by phase, as
// they read it, with their window after it: designed straight into that
// order, it is held once. Without long loops, or without the memory for
// their block, it is designed as one table for the plain loop.
status design_preset(resampler *r, const host_services &host, const resample_kernels &kernels,
                     const preset_prototype &prototype) {
    resampler_state &f = r->filter;
    if (kernels.long_filter != nullptr) {
        constexpr size_t alignment = 64;
        const size_t count = size_t{f.up_factor} * long_row(f);
        auto *taps = static_cast<double *>(
            host_alloc(host, (count + long_window_doubles(f)) * sizeof(double) + alignment));
        if (taps != nullptr) {
            r->phase_block = taps;
            design_preset_phases(taps, f.half_length, prototype, f.up_factor, f.down_factor);
            f.phase_taps = taps;
            return status::ok;
        }
    }
    f.coefficients = static_cast<double *>(host_alloc(host, size_t{f.tap_count} * sizeof(double)));
    if (f.coefficients == nullptr) return host_report(host, status::filter_out_of_memory);
    design_preset_filter(f.coefficients, f.tap_count, prototype, f.up_factor, f.down_factor);
    return status::ok;
}

}  // namespace

status resampler_create(resampler *r, const host_services &host, const resample_kernels &kernels,
                        kaiser_design design, uint32_t in_rate, uint32_t out_rate,
                        uint32_t channels, plane_set *input, uint32_t input_planes,
                        filter_preset preset) {
    resampler_state &f = r->filter;
    f.half_length = history_frames;
    f.in_rate = in_rate;
    f.out_rate = out_rate;
    f.channel_count = channels;
    if (!resampler_changes_rate(*r)) return status::ok;
    if (const status designed = design_filter(&f, host, design, kernels.lanes, preset);
        designed != status::ok)
        return designed;
    if (preset == filter_preset::fixed) {
        f.kernel = kernels.filter;
        // The route of the steps, planned once: the copies of the filter it
        // wants, then the plan by those obtained.
        const resample_tables wanted = resample_tables_wanted(f, kernels.lanes);
        if (wanted.neighbour_taps) build_neighbour_table(r, host);
        if (wanted.phase_taps) build_phase_taps(r, host);
        if (f.spread_room != nullptr) f.spread = spread_table_build(f, f.spread_room);
        f.plan = plan_resample_routes(f, kernels.lanes);
    } else {
        // A preset's filter: the family's long loops, which take every
        // output from the filter phase by phase.
        f.kernel =
            kernels.long_filter != nullptr ? kernels.long_filter : polyphase_planes_reference;
        if (const status designed = design_preset(r, host, kernels, *prototype_of(preset));
            designed != status::ok)
            return designed;
    }

    // The history goes into every input plane in use.
    const uint32_t history = f.half_length;
    if (const status reserved =
            plane_set_reserve(host, input, history_capacity_per_frame * history, input_planes);
        reserved != status::ok)
        return reserved;
    for (uint32_t k = 0; k < input_planes; ++k)
        std::memset(input->planes[k], 0, history * sizeof(int32_t));
    input->fill = history;
    return status::ok;
}

void resampler_release(resampler *r, const host_services &host) {
    host_release(host, r->filter.coefficients);
    r->filter.coefficients = nullptr;
    host_release(host, r->neighbour_block);
    r->neighbour_block = nullptr;
    r->filter.neighbour_taps = nullptr;
    host_release(host, r->phase_block);
    r->phase_block = nullptr;
    r->filter.phase_taps = nullptr;
    host_release(host, r->filter.spread_room);
    r->filter.spread = nullptr;
    r->filter.spread_room = nullptr;
    plane_set_release(host, &r->output);
}

uint64_t resampler_inputs_for(const resampler &r, uint64_t outputs) {
    if (!resampler_changes_rate(r)) return outputs;
    return outputs * r.filter.down_factor / r.filter.up_factor;
}

status resampler_step(resampler *r, const host_services &host, plane_set *input,
                      plane_set **ready) {
    const resampler_state &f = r->filter;
    if (!resampler_changes_rate(*r)) {
        *ready = input;
        return status::ok;
    }
    const uint32_t fill = input->fill;
    const uint64_t periods = step_periods(f, fill);
    const uint64_t n = periods * f.up_factor;
    if (plane_set_reserve_wide(host, &r->output, n, f.channel_count) != status::ok)
        return status::out_of_memory;
    filter_planes(r, *input, static_cast<uint32_t>(n));
    r->output.fill += static_cast<uint32_t>(n);

    const auto consumed = static_cast<uint32_t>(periods * f.down_factor);
    const uint32_t kept = fill - consumed;
    if (consumed > 0)
        for (uint32_t ch = 0; ch < f.channel_count; ++ch)
            std::memmove(input->planes[ch], input->planes[ch] + consumed,
                         size_t{kept} * sizeof(int32_t));
    input->fill = kept;
    *ready = &r->output;
    return status::ok;
}

uint64_t resampler_step_frames(const resampler &r, const plane_set &input) {
    return resampler_frames_after(r, input, 0);
}

uint64_t resampler_frames_after(const resampler &r, const plane_set &input, uint64_t incoming) {
    if (!resampler_changes_rate(r)) return 0;
    return step_periods(r.filter, input.fill + incoming) * r.filter.up_factor;
}

uint32_t resampler_most_kept(const resampler &r) {
    if (!resampler_changes_rate(r)) return 0;
    return uint32_t(frames_for_first_output(r.filter.down_factor, r.filter.half_length) - 1);
}

status resampler_reserve(resampler *r, const host_services &host, const plane_set &input,
                         uint32_t incoming) {
    if (!resampler_changes_rate(*r)) return status::ok;
    return plane_set_reserve_wide(host, &r->output, resampler_frames_after(*r, input, incoming),
                                  r->filter.channel_count);
}

status resampler_flush(resampler *r, const host_services &host, plane_set *input, bool discard,
                       plane_set **ready) {
    const resampler_state &f = r->filter;
    if (!resampler_changes_rate(*r)) {
        *ready = input;
        return status::ok;
    }
    *ready = &r->output;
    const uint32_t fill = input->fill;
    if (fill == 0) return status::ok;
    // Discarding drops what is held; so does a fill below the history's
    // length, possible only for input after an earlier flush, which owes no
    // output.
    const uint32_t history = f.half_length;
    if (discard || fill < history) {
        input->fill = 0;
        return status::ok;
    }
    const uint64_t n = uint64_t{fill - history} * f.up_factor / f.down_factor;
    if (plane_set_reserve_wide(host, &r->output, n, f.channel_count) != status::ok)
        return status::out_of_memory;
    if (plane_set_reserve(host, input, history, f.channel_count) != status::ok)
        return status::out_of_memory;
    for (uint32_t ch = 0; ch < f.channel_count; ++ch)
        std::memset(input->planes[ch] + fill, 0, history * sizeof(int32_t));
    filter_planes(r, *input, static_cast<uint32_t>(n));
    r->output.fill += static_cast<uint32_t>(n);
    input->fill = 0;
    return status::ok;
}

}  // namespace audioconverter
