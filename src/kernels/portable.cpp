// The portable lane type: four lanes in plain arrays, for any processor.
// The compiler may vectorise it as it sees fit (never fusing a multiply with
// an add: the build forbids contraction). Chosen only where no instruction
// set of the registry runs, and tested everywhere.
#include "kernels/lanes.h"

namespace audioconverter {
namespace {

struct portable_lanes {
    static constexpr unsigned width = 4;
    static constexpr unsigned sums_in_flight = 4;
    // The presets' long loops: one phase at a time.
    static constexpr unsigned pair_periods = 0;
    static constexpr unsigned slide_vectors = 0;
    struct doubles {
        double v[4];
    };
    struct ints {
        int32_t v[4];
    };
    static doubles zero() { return {{0.0, 0.0, 0.0, 0.0}}; }
    static doubles splat(double x) { return {{x, x, x, x}}; }
    // Reads element by element, so p needs only the alignment of a double; that is why load_any
    // can forward here.
    static doubles load(const double *p) { return {{p[0], p[1], p[2], p[3]}}; }
    static doubles load_any(const double *p) { return load(p); }
    // Empty, which the lane contract allows: the call only steers register use and never changes a
    // value.
    static void in_register(doubles &) {}
    // A transpose: the row index becomes the offset in the output, the lane picks the output. With
    // at = 8, rows[2].v[1] lands in out[1][10].
    static void store_four_columns(const ints rows[4], int32_t *const out[], size_t at) {
        for (unsigned lane = 0; lane < 4; ++lane)
            for (unsigned q = 0; q < 4; ++q) out[lane][at + q] = rows[q].v[lane];
    }
    static void store(double *p, doubles a) { std::memcpy(p, a.v, sizeof a.v); }
    static doubles add(doubles a, doubles b) {
        return {{a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3]}};
    }
    static doubles mul(doubles a, doubles b) {
        return {{a.v[0] * b.v[0], a.v[1] * b.v[1], a.v[2] * b.v[2], a.v[3] * b.v[3]}};
    }
    static ints load_ints(const int32_t *p) { return {{p[0], p[1], p[2], p[3]}}; }
    static void store_ints(int32_t *p, ints a) { std::memcpy(p, a.v, sizeof a.v); }
    static ints gather_ints(const int32_t *const x[], size_t j) {
        return {{x[0][j], x[1][j], x[2][j], x[3][j]}};
    }
    // Reads frames j .. j + 3 of all four inputs, so all of them must be readable. With j = 10,
    // t[2] holds x[0][12], x[1][12], x[2][12], x[3][12].
    static void four_taps(const int32_t *const x[], size_t j, ints t[4]) {
        for (unsigned k = 0; k < 4; ++k) t[k] = gather_ints(x, j + k);
    }
    // Exact, since a double's 53-bit significand holds any 32-bit integer.
    static doubles to_doubles(ints a) {
        return {{static_cast<double>(a.v[0]), static_cast<double>(a.v[1]),
                 static_cast<double>(a.v[2]), static_cast<double>(a.v[3])}};
    }
    // A plain cast would be undefined in C++ for a NaN or a value out of range, so each lane goes
    // through saturated_sample.
    static ints to_samples(doubles a) {
        return {{saturated_sample(a.v[0]), saturated_sample(a.v[1]), saturated_sample(a.v[2]),
                 saturated_sample(a.v[3])}};
    }
};

}  // namespace
}  // namespace audioconverter

#include "channels/mix_lanes.h"
#include "resample/polyphase_lanes.h"
#include "resample/long_lanes.h"

namespace audioconverter {

namespace {
constexpr polyphase_lane_loops portable_lane_loops = lane_loops_of<portable_lanes>();
}

extern const mix_kernels portable_mix = {
    .mix = mix_lane_kernels<portable_lanes, mix_weights::any>(),
    .mix_bounded = mix_lane_kernels<portable_lanes, mix_weights::bounded>(),
    .mix_words = mix_word_lane_kernels<portable_lanes, mix_weights::any>(),
    .mix_words_bounded = mix_word_lane_kernels<portable_lanes, mix_weights::bounded>(),
};

extern const resample_kernels portable_resample = {
    .filter = planes_by_lanes<portable_lane_loops>,
    .lanes = portable_lane_loops,
    .long_filter = long_planes<portable_lanes>,
};

}  // namespace audioconverter
