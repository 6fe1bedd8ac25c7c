// Sample-rate conversion by L/M with a polyphase Kaiser-windowed sinc filter.
//
// The resampler part owns its filter and its output planes and works on the
// input plane set it is handed. resampler_create reduces the rate ratio,
// designs the filter once and places the silent history at the front of the
// input set; resampler_step turns the frames the filter allows into output
// frames after every channel stage; resampler_flush filters the tail at the
// end of the stream. With equal rates all three are pass-throughs and the
// ready set is the input set itself. Nothing here needs a converter: tests
// and benchmarks create, feed, flush and release a resampler on their own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/host.h"
#include "base/plane_set.h"
#include "base/status.h"
#include "resample/resample_kernels.h"
#include "resample/resample_plan.h"

namespace audioconverter {

struct resampler_state;
struct spread_table;

// The filter and the quantities its loops read.
struct resampler_state {
    uint32_t channel_count;  // planes filtered: out_channels
    uint32_t in_rate;
    uint32_t out_rate;
    uint32_t up_factor;    // L
    uint32_t down_factor;  // M
    uint32_t tap_count;    // 2 * half_length * L + 1: 40 * L + 1 for the fixed filter
    uint32_t half_length;  // input frames on each side of the centre: 20 for the fixed filter
    // The route of the steps through `kernel`'s lane loops, planned at
    // set-up for the fixed filter (resample/resample_plan.h); none for a
    // preset's, whose long loops take every output.
    resample_plan plan;
    // tap_count taps; null when the rates are equal, and for a preset's
    // filter designed phase by phase for the long loops (phase_taps).
    double *coefficients;
    // The filter loop of the converter's kernel family, taken at set-up;
    // null when the rates are equal.
    polyphase_kernel kernel;
    // For rates a little apart, the filter in the order the neighbour loops
    // read it (resample/neighbour_table.h), 64-byte aligned; null when those
    // loops are not used, or the copy could not be had (the other loops
    // then serve, with the same results).
    const double *neighbour_taps;
    // For rates whose block loops pay, the taps phase by phase: phase p's 41
    // (h[p + m L] for m = 0 .. 40, 0.0 beyond the table) at phase_taps[41 p],
    // so that the taps of a phase lie together instead of L apart; null when
    // not used, or the copy could not be had (the loops then read the filter
    // itself, with the same results). For a preset's filter and a family with
    // long loops (long_lanes.h) likewise, phase p's 2 H + 1 taps at
    // phase_taps[(2 H + 1) p] (H = half_length), designed in that order and
    // followed in the same block by the long loops' window (long_window);
    // the table itself (coefficients) is then never made. Null without long
    // loops or without the block (the plain loop then serves, from the
    // table, with the same results).
    double *phase_taps;
    // The taps of a period spread over the lanes of a vector, for the
    // periods that fill no group of lanes: laid out at set-up in its room
    // (null where the family has no spread loops or spreading does not pay).
    const spread_table *spread;
    void *spread_room;  // spread_table_bytes of it; null: none
};

// The outputs of a lane the long loops take at once: as many as about 1024
// input frames hold, at least one.
inline uint64_t long_stretch_outputs(const resampler_state &state) {
    const uint64_t outputs = uint64_t{1024} * state.up_factor / state.down_factor;
    return outputs == 0 ? 1 : outputs;
}

// Whether the long loops walk a lane period by period (long_lanes.h): when
// a window of eight periods stays near the frames of a stretch.
inline bool long_periods_pay(const resampler_state &state) { return state.down_factor <= 256; }

// The doubles of the long loops' window, for the widest lanes: the frames
// of a stretch (about 1024 beyond the filter's reach), or of the eight
// periods a window walked period by period may hold.
inline uint64_t long_window_doubles(const resampler_state &state) {
    const uint64_t periods = uint64_t{8} * state.down_factor;
    const uint64_t frames = long_periods_pay(state) && periods > 1024 ? periods : 1024;
    return uint64_t{8} * (2 * uint64_t{state.half_length} + frames + 2);
}

// The taps of a phase of a preset's filter in the long loops' copy.
inline uint32_t long_row(const resampler_state &state) { return 2 * state.half_length + 1; }

// The long loops' window: after their copy of the filter, 64-byte aligned.
inline double *long_window(const resampler_state &state) {
    const auto end =
        reinterpret_cast<uintptr_t>(state.phase_taps + size_t{state.up_factor} * long_row(state));
    return reinterpret_cast<double *>((end + 63) / 64 * 64);
}

// The resampler part.
struct resampler {
    resampler_state filter;
    plane_set output;       // resampled frames, waiting for the output stage
    void *neighbour_block;  // the host's block that holds filter.neighbour_taps
    void *phase_block;      // the host's block that holds filter.phase_taps
};

// Frames of silence the history of the fixed filter puts in front of the
// stream (the presets' is their half_length).
inline constexpr uint32_t history_frames = 20;

// The filter a resampler designs: the fixed one (40 L + 1 taps, Kaiser beta
// 9, cut at half the lower rate), or a preset whose reach grows with the
// ratio (preset_filters.h).
enum class filter_preset : uint8_t { fixed, high, very_high };

// Sets up `r` (zeroed by the caller) for `channels` planes from in_rate to
// out_rate and, when the rates differ, designs the filter by `design`,
// takes the filter loop of `kernels` (and the tables its lane loops read)
// and reserves the history in the first `input_planes` planes of `input`
// (empty on entry), the planes its writers use. Returns ok,
// filter_too_large, down_factor_too_large, filter_out_of_memory (the three
// reported to the host's error printer) or out_of_memory for the history;
// what was obtained is left for resampler_release and the input set's
// release, each once.
status resampler_create(resampler *r, const host_services &host, const resample_kernels &kernels,
                        kaiser_design design, uint32_t in_rate, uint32_t out_rate,
                        uint32_t channels, plane_set *input, uint32_t input_planes,
                        filter_preset preset = filter_preset::fixed);

// Releases the filter and the output planes.
void resampler_release(resampler *r, const host_services &host);

// Whether the rates differ (else every step hands the input set on).
inline bool resampler_changes_rate(const resampler &r) {
    return r.filter.in_rate != r.filter.out_rate;
}

// The input frames `outputs` output frames stand for: outputs * M / L
// (outputs themselves when the rates are equal).
uint64_t resampler_inputs_for(const resampler &r, uint64_t outputs);

// Computes what the frames of `input` allow; *ready receives the plane set
// the output stage is to write. Returns ok, or out_of_memory when the
// output planes cannot grow (nothing changed, *ready not set).
status resampler_step(resampler *r, const host_services &host, plane_set *input, plane_set **ready);

// The frames the next step computes from the frames now in `input` (0 when
// the rates are equal: the step then computes nothing).
uint64_t resampler_step_frames(const resampler &r, const plane_set &input);

// The frames steps compute in all once `incoming` more frames have come
// into `input`, however they are split between the steps.
uint64_t resampler_frames_after(const resampler &r, const plane_set &input, uint64_t incoming);

// The most input frames a step leaves in its input planes: fewer than a
// period's and the filter's reach, M + 40 (0 at equal rates, where nothing
// is kept).
uint32_t resampler_most_kept(const resampler &r);

// Makes the output planes able to take what the next step computes once
// `incoming` more frames stand in `input`, so that a caller can obtain all
// the memory a call needs before it takes anything.
status resampler_reserve(resampler *r, const host_services &host, const plane_set &input,
                         uint32_t incoming);

// End of stream: filters the frames `input` retains against silence, or
// drops them when discarding. *ready is set in every case. Returns ok, or
// out_of_memory when a plane set cannot grow (the input fill is then
// unchanged).
status resampler_flush(resampler *r, const host_services &host, plane_set *input, bool discard,
                       plane_set **ready);

// Filter design (filter_design.cpp).

// Greatest common divisor of two non-zero rates.
uint32_t rate_gcd(uint32_t a, uint32_t b);

// The Bessel series of the Kaiser window: resample/filter_design.h.

// The designs of the fixed filter, of the kaiser_design shape, are in
// filter_design.h; the presets' in preset_filters.h.

}  // namespace audioconverter
