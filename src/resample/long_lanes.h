// The lane loops of the presets' filters (any half-width H, 2 H + 1 taps at
// phase 0 and 2 H at every other), written once over a lane type V (see
// kernels/lanes.h) and compiled in each lane file for its instruction set.
//
// The lanes are (channel, period) pairs, which share every phase and so
// every tap. A period is walked a stretch of consecutive outputs at a time:
// the stretch's input frames of every lane are converted to doubles once,
// stored lane by lane for each frame, and each tap then costs one load of
// all the lanes' samples, a broadcast tap from the phase's row of the
// phase-major table (resampler_state::phase_taps), a multiply and an add.
// Four consecutive outputs are summed side by side, so that the adds of one
// do not wait for those of another. Each element of a vector is its own sum
// in ascending tap order, a multiply and a separate add: the bits of the
// plain loop.
//
// Included only by lane files, after polyphase_lanes.h.
#pragma once

#if !defined(AUDIOCONVERTER_LANE_FILE)
#error "included by a lane file only, after kernels/lanes.h"
#endif

namespace audioconverter {
namespace {

// One stretch of outputs [k0, k0 + count) of a period for every lane; the
// window holds the stretch's frames, from the frame of output k0 on.
template <class V>
void long_stretch(const resampler_state &r, const double *window, int32_t *const output[],
                  uint64_t k0, uint32_t count, uint64_t first_frame) {
    constexpr unsigned W = V::width;
    const uint64_t L = r.up_factor;
    const uint64_t M = r.down_factor;
    const uint32_t taps = 2 * r.half_length;  // of every phase; phase 0 adds one more
    const uint32_t row = long_row(r);
    uint32_t k = 0;
    for (; k + 4 <= count; k += 4) {
        const double *w[4];
        const double *h[4];
        bool on_frame[4];
        for (unsigned j = 0; j < 4; ++j) {
            const uint64_t t = (k0 + k + j) * M;
            const uint64_t frame = (t + L - 1) / L;
            const uint64_t phase = frame * L - t;
            w[j] = window + W * (frame - first_frame);
            h[j] = r.phase_taps + phase * row;
            on_frame[j] = phase == 0;
        }
        typename V::doubles s0 = V::zero(), s1 = V::zero(), s2 = V::zero(), s3 = V::zero();
        for (uint32_t m = 0; m < taps; ++m) {
            const size_t at = size_t{W} * m;
            s0 = V::add(s0, V::mul(V::load(w[0] + at), V::splat(h[0][m])));
            s1 = V::add(s1, V::mul(V::load(w[1] + at), V::splat(h[1][m])));
            s2 = V::add(s2, V::mul(V::load(w[2] + at), V::splat(h[2][m])));
            s3 = V::add(s3, V::mul(V::load(w[3] + at), V::splat(h[3][m])));
        }
        typename V::doubles *sums[4] = {&s0, &s1, &s2, &s3};
        for (unsigned j = 0; j < 4; ++j) {
            if (on_frame[j])
                *sums[j] = V::add(*sums[j],
                                  V::mul(V::load(w[j] + size_t{W} * taps), V::splat(h[j][taps])));
            alignas(64) int32_t out[W];
            V::store_ints(out, sum_to_samples<V>(*sums[j]));
            for (unsigned lane = 0; lane < W; ++lane) output[lane][k0 + k + j] = out[lane];
        }
    }
    for (; k < count; ++k) {
        const uint64_t t = (k0 + k) * M;
        const uint64_t frame = (t + L - 1) / L;
        const uint64_t phase = frame * L - t;
        const double *w = window + W * (frame - first_frame);
        const double *h = r.phase_taps + phase * row;
        const uint32_t reach = phase == 0 ? taps + 1 : taps;
        typename V::doubles s = V::zero();
        for (uint32_t m = 0; m < reach; ++m)
            s = V::add(s, V::mul(V::load(w + size_t{W} * m), V::splat(h[m])));
        alignas(64) int32_t out[W];
        V::store_ints(out, sum_to_samples<V>(s));
        for (unsigned lane = 0; lane < W; ++lane) output[lane][k0 + k] = out[lane];
    }
}

// Outputs 0 .. outputs - 1 (whole periods, from phase 0 at frame 0) for
// each of the W lanes, a stretch of at most long_stretch_outputs(r) outputs
// at a time.
template <class V>
void long_lanes(const resampler_state &r, const int32_t *const input[], int32_t *const output[],
                uint64_t outputs) {
    constexpr unsigned W = V::width;
    const uint64_t L = r.up_factor;
    const uint64_t M = r.down_factor;
    const uint64_t stretch = long_stretch_outputs(r);
    for (uint64_t k0 = 0; k0 < outputs; k0 += stretch) {
        const uint32_t count =
            static_cast<uint32_t>(outputs - k0 < stretch ? outputs - k0 : stretch);
        const uint64_t first = (k0 * M + L - 1) / L;
        const uint64_t last = ((k0 + count - 1) * M + L - 1) / L;
        // Up to the last tap of the stretch's last output.
        const uint64_t frames = last - first + 2 * uint64_t{r.half_length} + 1;
        const int32_t *from[W];
        for (unsigned lane = 0; lane < W; ++lane) from[lane] = input[lane] + first;
        double *window = long_window(r);
        convert_window<V>(from, static_cast<uint32_t>(frames), window);
        long_stretch<V>(r, window, output, k0, count, first);
    }
}

// The kernel of the presets' filters for V: `channels` planes, n outputs
// each. The whole periods of each channel go as blocks of consecutive
// periods, one lane each, so many blocks a channel that the lanes of all
// channels fill whole groups of W; the periods left over go one a lane,
// the last group padded with copies of its first lane (which write the same
// outputs again); the part of a period at the end of a flush goes to the
// plain loop.
template <class V>
void long_planes(const resampler_state &r, const int32_t *const input[], int32_t *const output[],
                 uint32_t channels, uint32_t n) {
    constexpr unsigned W = V::width;
    if (r.phase_taps == nullptr) {
        polyphase_planes_reference(r, input, output, channels, n);
        return;
    }
    const uint32_t L = r.up_factor;
    const uint64_t M = r.down_factor;
    const uint32_t periods = n / L;
    unsigned common = W;
    for (unsigned a = channels; a != 0;) {
        const unsigned b = common % a;
        common = a;
        a = b;
    }
    const uint32_t blocks = W / common;  // per channel: channels * blocks fills groups
    const uint32_t block = periods / blocks;
    const int32_t *x[W];
    int32_t *y[W];
    unsigned count = 0;
    const auto add = [&](const int32_t *from, int32_t *to, uint64_t outputs) {
        x[count] = from;
        y[count] = to;
        if (++count == W) {
            long_lanes<V>(r, x, y, outputs);
            count = 0;
        }
    };
    if (block > 0)
        for (uint32_t c = 0; c < channels; ++c)
            for (uint32_t b = 0; b < blocks; ++b)
                add(input[c] + uint64_t{b} * block * M, output[c] + size_t{b} * block * L,
                    uint64_t{block} * L);
    for (uint32_t c = 0; c < channels; ++c)
        for (uint32_t p = block * blocks; p < periods; ++p)
            add(input[c] + p * M, output[c] + size_t{p} * L, L);
    if (count > 0) {
        for (unsigned lane = count; lane < W; ++lane) {
            x[lane] = x[0];
            y[lane] = y[0];
        }
        long_lanes<V>(r, x, y, L);
    }
    const uint32_t rest = n - periods * L;
    if (rest > 0)
        for (uint32_t c = 0; c < channels; ++c)
            polyphase_filter_reference(r, input[c] + periods * M, output[c] + size_t{periods} * L,
                                       rest);
}

}  // namespace
}  // namespace audioconverter
