// Building the mixing matrix from the two channel masks, and moving it from
// channel positions into plane order.
//
// The weights come from a small set of fold rules keyed on how many members
// of each group (front 0/1/2, pair 4/5, pair 6/7, position 3) each side has:
// whatever the output cannot carry is folded into the positions it can, at
// half_root = sqrt(1/2) for a channel split over two outputs, or with the sign of the
// rear pairs flipped into the left front when folding to stereo. A
// normalisation by the largest column total then keeps every output within
// full scale. The rules look only at counts, never at which member of a
// group is present, and they may place weight in rows or columns of absent
// positions: such weights still count in the normalisation and are dropped
// by the permutation, so they lower the weights that remain. This is the
// defined behaviour, and the arithmetic (order of the column sums, the
// reciprocal multiply) is fixed so that every weight is reproducible bit
// for bit.
#include <bit>
#include <cmath>
#include <initializer_list>

#include "channels/channels.h"

namespace audioconverter {
namespace {

constexpr double half_root = 0.7071067811865476;  // nearest double to sqrt(2) / 2
constexpr double root_two = 1.4142135623730951;   // nearest double to sqrt(2)

// Members of `group` present in the low eight bits of `mask`.
int count(uint32_t mask, uint32_t group) { return std::popcount(mask & group); }

bool has(uint32_t mask, unsigned position) { return (mask >> position & 1u) != 0; }

// Entry (input position r, output position c).
double &at(double matrix[64], unsigned r, unsigned c) { return matrix[8 * r + c]; }

void stereo_rules(double m[64], int fi, int pi, int qi) {
    if (fi != 2) {
        at(m, 2, 0) = half_root;
        at(m, 2, 1) = half_root;
    }
    if (pi >= 1) {
        at(m, 4, 0) = -half_root;
        at(m, 4, 1) = half_root;
    }
    if (pi == 2) {
        at(m, 5, 0) = -half_root;
        at(m, 5, 1) = half_root;
    }
    if (qi >= 1) {
        at(m, 6, 0) = -half_root;
        at(m, 6, 1) = half_root;
    }
    if (qi == 2) {
        at(m, 7, 0) = -half_root;
        at(m, 7, 1) = half_root;
    }
}

void centre_only_rules(double m[64], int fi, int pi, int qi) {
    if (fi != 1) {
        at(m, 0, 2) = half_root;
        at(m, 1, 2) = half_root;
    }
    if (fi == 3) at(m, 2, 2) = root_two;
    if (pi >= 1) at(m, 4, 2) = half_root;
    if (pi == 2) at(m, 5, 2) = half_root;
    if (qi >= 1) at(m, 6, 2) = half_root;
    if (qi == 2) at(m, 7, 2) = half_root;
}

// One rear pair (first member at `first`) in the general layout.
void pair_rule(double m[64], unsigned first, int in_count, int out_count) {
    const unsigned second = first + 1;
    if (in_count == 1) {
        if (out_count == 0) {
            at(m, first, 0) = half_root;
            at(m, first, 1) = half_root;
        } else if (out_count == 2) {
            at(m, first, first) = half_root;
            at(m, first, second) = half_root;
        }
    } else if (in_count == 2) {
        if (out_count == 0) {
            at(m, first, 0) = 1.0;
            at(m, second, 1) = 1.0;
        } else if (out_count == 1) {
            at(m, first, first) = half_root;
            at(m, second, first) = half_root;
        }
    }
}

void general_rules(double m[64], int fi, int fo, int pi, int po, int qi, int qo) {
    if (fo == 2) {
        if (fi == 1) {
            at(m, 2, 0) = half_root;
            at(m, 2, 1) = half_root;
        } else if (fi == 3) {
            at(m, 2, 0) = 1.0;
            at(m, 2, 1) = 1.0;
        }
    }
    pair_rule(m, 4, pi, po);
    pair_rule(m, 6, qi, qo);
}

}  // namespace

void build_mix_matrix(double matrix[64], const audio_converter_settings *settings) {
    const uint32_t in = settings->in_channel_mask & 0xFFu;
    const uint32_t out = settings->out_channel_mask & 0xFFu;
    const int fi = count(in, 0x07), fo = count(out, 0x07);
    const int pi = count(in, 0x30), po = count(out, 0x30);
    const int qi = count(in, 0xC0), qo = count(out, 0xC0);
    const int outer_outputs = count(out, 0xF3);  // positions 0, 1, 4, 5, 6, 7 of the output

    for (unsigned e = 0; e < 64; ++e) matrix[e] = 0.0;
    for (unsigned p = 0; p < 8; ++p)
        if (has(in, p) && has(out, p)) at(matrix, p, p) = 1.0;

    switch (out & 0xF7u) {
        case 0x03:
            stereo_rules(matrix, fi, pi, qi);
            break;
        case 0x04:
            centre_only_rules(matrix, fi, pi, qi);
            break;
        default:
            general_rules(matrix, fi, fo, pi, po, qi, qo);
            break;
    }

    // Position 3 has no partner: spread it over the output's outer
    // positions, and into a lone centre.
    if (has(in, 3) && !has(out, 3)) {
        if (outer_outputs > 0) {
            const double outer_weight = 1.0 / std::sqrt(static_cast<double>(outer_outputs));
            for (unsigned c : {0u, 1u, 4u, 5u, 6u, 7u})
                if (has(out, c)) at(matrix, 3, c) = outer_weight;
        }
        if (has(in, 2) && fo == 1) at(matrix, 3, 2) = 1.0;
    }

    double largest = 0.0;
    for (unsigned c = 0; c < 8; ++c) {
        double total = 0.0;
        for (unsigned r = 0; r < 8; ++r) total += std::fabs(at(matrix, r, c));
        if (total > largest) largest = total;
    }
    if (largest > 0.0) {
        const double scale = 1.0 / largest;
        for (unsigned e = 0; e < 64; ++e) matrix[e] *= scale;
    } else {
        // No rule applied (the layouts share nothing the rules know): every
        // input feeds every output equally.
        const double equal_weight = 1.0 / static_cast<double>(settings->in_channels);
        for (unsigned r = 0; r < 8; ++r)
            for (unsigned c = 0; c < 8; ++c)
                if (has(in, r) && has(out, c)) at(matrix, r, c) = equal_weight;
    }
}

void permute_mix_matrix(double matrix[64], const int8_t in_order[8], const int8_t out_order[8]) {
    double planes[64] = {};
    for (unsigned r = 0; r < 8; ++r) {
        if (in_order[r] <= 0 || in_order[r] > 8) continue;
        for (unsigned c = 0; c < 8; ++c) {
            if (out_order[c] <= 0 || out_order[c] > 8) continue;
            planes[8 * (in_order[r] - 1) + (out_order[c] - 1)] = matrix[8 * r + c];
        }
    }
    for (unsigned e = 0; e < 64; ++e) matrix[e] = planes[e];
}

}  // namespace audioconverter
