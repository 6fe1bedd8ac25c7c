// The presets' prototypes from their pieces, tap by tap (see
// preset_filters.h).
#include "resample/preset_filters.h"

namespace audioconverter {
namespace {

#include "resample/preset_pieces.inc"

constexpr preset_prototype high = {high_oversampling, high_degree, high_first_piece,
                                   sizeof high_pieces / sizeof high_pieces[0], &high_pieces[0][0]};
constexpr preset_prototype very_high = {
    very_high_oversampling, very_high_degree, very_high_first_piece,
    sizeof very_high_pieces / sizeof very_high_pieces[0], &very_high_pieces[0][0]};

// Taps evaluated side by side: independent Horner chains, so the
// evaluation runs at the throughput of the multiplies and adds, not their
// latency. Each tap keeps its own order of operations.
constexpr uint32_t taps_at_once = 8;

}  // namespace

const preset_prototype &high_prototype() { return high; }
const preset_prototype &very_high_prototype() { return very_high; }

uint32_t preset_span(const preset_prototype &p) {
    // h ends at x = first + pieces - (d + 1) / 2 base samples.
    const uint32_t twice_end = 2 * (p.first_piece + p.pieces) - (p.degree + 1);
    const uint32_t twice_b = 2 * p.oversampling;
    return (twice_end + twice_b - 1) / twice_b;
}

namespace {

// Taps i = first + n * stride of the filter for n = 0 .. count - 1, each
// handed to put(n, tap): a run of the prototype's points, its piece and
// the point within the piece stepped in whole numbers.
template <class Put>
void evaluate_run(const preset_prototype &p, uint64_t up, uint64_t down, uint64_t first,
                  uint64_t stride, uint64_t count, Put &&put) {
    const uint64_t D = up > down ? up : down;
    const uint32_t d = p.degree;
    const uint32_t row = d + 1;
    const uint64_t end = p.first_piece + p.pieces;
    const double scale =
        static_cast<double>(uint64_t{p.oversampling} * up) / static_cast<double>(D);
    // y = x + (d + 1) / 2 = (2 b i + (d + 1) D) / (2 D): piece floor(y),
    // psi = y - floor(y) - 1/2, both from whole numbers.
    const uint64_t denominator = 2 * D;
    const uint64_t start = 2 * uint64_t{p.oversampling} * first + uint64_t{d + 1} * D;
    uint64_t piece = start / denominator;
    uint64_t remainder = start % denominator;
    const uint64_t step = 2 * uint64_t{p.oversampling} * stride;
    const uint64_t step_pieces = step / denominator;
    const uint64_t step_remainder = step % denominator;
    const double twice_denominator = static_cast<double>(2 * denominator);
    for (uint64_t n0 = 0; n0 < count; n0 += taps_at_once) {
        const uint64_t batch = count - n0 < taps_at_once ? count - n0 : taps_at_once;
        double psi[taps_at_once];
        const double *rows[taps_at_once];
        bool inside[taps_at_once];
        for (uint64_t l = 0; l < taps_at_once; ++l) {
            inside[l] = l < batch && piece < end;
            rows[l] = p.table + (inside[l] ? piece - p.first_piece : 0) * row;
            psi[l] = static_cast<double>(static_cast<int64_t>(2 * remainder) -
                                         static_cast<int64_t>(denominator)) /
                     twice_denominator;
            piece += step_pieces;
            remainder += step_remainder;
            if (remainder >= denominator) {
                remainder -= denominator;
                ++piece;
            }
        }
        double v[taps_at_once];
        for (uint64_t l = 0; l < taps_at_once; ++l) v[l] = rows[l][d];
        for (uint32_t k = d; k-- > 0;)
            for (uint64_t l = 0; l < taps_at_once; ++l) v[l] = v[l] * psi[l] + rows[l][k];
        for (uint64_t l = 0; l < batch; ++l) put(n0 + l, inside[l] ? v[l] * scale : 0.0);
    }
}

}  // namespace

void design_preset_filter(double *coefficients, uint32_t tap_count, const preset_prototype &p,
                          uint32_t up, uint32_t down) {
    double *const centre = coefficients + tap_count / 2;
    evaluate_run(p, up, down, 0, 1, uint64_t{tap_count / 2} + 1, [&](uint64_t i, double tap) {
        centre[i] = tap;
        centre[-static_cast<int64_t>(i)] = tap;
    });
}

void design_preset_phases(double *rows, uint32_t half_length, const preset_prototype &p,
                          uint32_t up, uint32_t down) {
    // Row r, tap m is tap r + m L of the table, at distance r + (m - H) L
    // from its centre H L: the taps m >= H of each row lie at or after the
    // centre, at r, r + L, ...; their mirrors are those of row L - r (row 0
    // for row 0) read backwards.
    const uint64_t H = half_length;
    const uint64_t row = 2 * H + 1;
    for (uint64_t r = 0; r < up; ++r) {
        double *upper = rows + r * row + H;
        double *mirror = r == 0 ? rows + H : rows + (up - r) * row + H - 1;
        evaluate_run(p, up, down, r, up, r == 0 ? H + 1 : H, [&](uint64_t n, double tap) {
            upper[n] = tap;
            mirror[-static_cast<int64_t>(n)] = tap;
        });
        if (r != 0) rows[r * row + 2 * H] = 0.0;  // beyond the table
    }
}

}  // namespace audioconverter
