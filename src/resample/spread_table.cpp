// Lays out the spread loops' taps (see spread_table.h) from the designed
// filter: for each step and lane the output it computes, where that
// output's taps start among the rows the step walks, and the taps in that
// order.
#include "resample/spread_table.h"

#include "resample/polyphase.h"
#include "resample/resampler.h"

namespace audioconverter {
namespace {

// Output o of a period (0 <= o < L): its first frame ceil(o M / L), its
// first tap (phase) and how many taps it takes (41 at phase 0, else 40).
struct output_taps {
    uint32_t frame;
    uint32_t phase;
    uint32_t count;
};

output_taps taps_of_output(const resampler_state &r, uint32_t o) {
    const uint64_t L = r.up_factor;
    const uint64_t position = uint64_t{o} * r.down_factor;
    const uint64_t frame = (position + L - 1) / L;
    const auto phase = static_cast<uint32_t>(frame * L - position);
    return {static_cast<uint32_t>(frame), phase, phase == 0 ? polyphase_taps + 1 : polyphase_taps};
}

// The first row the pair of step t walks.
uint32_t row_of_pair_of(const resampler_state &r, uint32_t t) {
    return taps_of_output(r, t / 2 * 2).frame;
}

// Where the taps of lane j's output at step t start among the rows of its
// pair of steps.
uint32_t lateness(const resampler_state &r, const spread_table &plan, unsigned j, uint32_t t) {
    return taps_of_output(r, plan.first_output[j] + t).frame - plan.first_frame[j] -
           row_of_pair_of(r, t);
}

// Everything but the taps and the steps' rows; false when spreading does
// not pay.
// The stretches, their steps and pairs; false when spreading cannot pay.
bool shape_spread(const resampler_state &r, spread_table *plan) {
    const uint32_t L = r.up_factor;
    constexpr unsigned lanes = spread_stretches;
    if (L < spread_shortest_period) return false;
    for (unsigned j = 0; j < lanes; ++j)
        plan->first_output[j] = static_cast<uint32_t>(uint64_t{j} * L / lanes);
    plan->steps = L - plan->first_output[lanes - 1];
    plan->pairs = (plan->steps + 1) / 2;
    // A stretch's outputs reach about steps * M / L + 40 frames: far too
    // many for a window when the rates are far apart or periods long.
    return uint64_t{plan->steps} * r.down_factor / L + polyphase_taps <= spread_max_rows;
}

// The most rows a pair can walk: its second step starts at most ceil(M / L)
// frames after its first, a stretch's taps one frame later than the
// earliest, and an output takes 41 taps at most.
uint32_t most_walk(const resampler_state &r) {
    return (r.down_factor + r.up_factor - 1) / r.up_factor + 1 + polyphase_taps + 1;
}

bool plan_spread(const resampler_state &r, spread_table *plan) {
    constexpr unsigned lanes = spread_stretches;
    if (!shape_spread(r, plan)) return false;
    uint32_t walk = 0;
    for (unsigned j = 0; j < lanes; ++j) {
        // The lane's frames start where its earliest output, relative to
        // lane 0's, starts; the others start at most one frame later.
        uint32_t lowest = UINT32_MAX;
        for (uint32_t t = 0; t < plan->steps; ++t) {
            const uint32_t shift =
                taps_of_output(r, plan->first_output[j] + t).frame - taps_of_output(r, t).frame;
            if (shift < lowest) lowest = shift;
        }
        plan->first_frame[j] = lowest;
        uint32_t reach = 0;
        for (uint32_t t = 0; t < plan->steps; ++t) {
            const output_taps o = taps_of_output(r, plan->first_output[j] + t);
            const uint32_t end = lateness(r, *plan, j, t) + o.count;
            if (end > walk) walk = end;
            if (o.frame - lowest + o.count > reach) reach = o.frame - lowest + o.count;
        }
        plan->frames[j] = reach;
    }
    plan->walk = walk;
    plan->rows = row_of_pair_of(r, plan->steps - 1) + walk;
    return plan->rows <= spread_max_rows && walk <= UINT8_MAX;
}

size_t round_up(size_t bytes, size_t to) { return (bytes + to - 1) / to * to; }

size_t header_bytes() { return round_up(sizeof(spread_table), alignof(double)); }

// The pairs' rows, first rows and end rows, before the taps.
size_t pairs_bytes(const spread_table &plan) {
    return round_up(plan.pairs * (sizeof(uint32_t) + 2), alignof(double));
}

}  // namespace

size_t spread_table_bytes(const resampler_state &r) {
    // Room for the longest walk the rates allow, so that set-up need not
    // plan the table to obtain its room.
    spread_table plan{};
    if (!shape_spread(r, &plan)) return 0;
    return header_bytes() + pairs_bytes(plan) +
           size_t{plan.pairs} * most_walk(r) * 2 * spread_stretches * sizeof(double);
}

const spread_table *spread_table_build(const resampler_state &r, void *block) {
    auto *table = static_cast<spread_table *>(block);
    *table = {};
    if (!plan_spread(r, table) || table->walk > most_walk(r)) return nullptr;
    unsigned char *const bytes = static_cast<unsigned char *>(block) + header_bytes();
    auto *row_of_pair = reinterpret_cast<uint32_t *>(bytes);
    auto *first_row = reinterpret_cast<uint8_t *>(row_of_pair + table->pairs);
    uint8_t *end_row = first_row + table->pairs;
    auto *taps = reinterpret_cast<double *>(bytes + pairs_bytes(*table));
    const uint32_t L = r.up_factor;
    constexpr unsigned W = spread_stretches;
    const uint32_t walk = table->walk;
    for (size_t k = 0; k < size_t{table->pairs} * walk * 2 * W; ++k) taps[k] = 0.0;
    for (uint32_t g = 0; g < table->pairs; ++g) {
        row_of_pair[g] = row_of_pair_of(r, 2 * g);
        first_row[g] = static_cast<uint8_t>(walk);
        end_row[g] = 0;
    }
    for (uint32_t t = 0; t < table->steps; ++t) {
        const uint32_t g = t / 2;
        double *step = taps + (size_t{g} * walk * 2 + t % 2) * W;
        for (unsigned j = 0; j < W; ++j) {
            const output_taps o = taps_of_output(r, table->first_output[j] + t);
            const uint32_t late = lateness(r, *table, j, t);
            if (late < first_row[g]) first_row[g] = static_cast<uint8_t>(late);
            if (late + o.count > end_row[g]) end_row[g] = static_cast<uint8_t>(late + o.count);
            for (uint32_t m = 0; m < o.count; ++m)
                step[size_t{late + m} * 2 * W + j] = r.coefficients[o.phase + size_t{m} * L];
        }
    }
    table->row_of_pair = row_of_pair;
    table->first_row = first_row;
    table->end_row = end_row;
    table->taps = taps;
    return table;
}

bool spread_pays(const spread_table &table, const resampler_state &r, unsigned lanes,
                 unsigned periods) {
    // Rough costs in vector operations: a multiply and an add per tap row,
    // about three for converting a row of a window. A vector takes lanes / 4
    // periods.
    const uint64_t vectors = (uint64_t{periods} * spread_stretches + lanes - 1) / lanes;
    const uint64_t spread = vectors * (uint64_t{table.pairs} * table.walk * 2 + 3 * table.rows);
    const uint64_t padded = uint64_t{r.up_factor} * (polyphase_taps + 1) +
                            3 * (uint64_t{r.down_factor} + polyphase_taps);
    return spread < padded;
}

}  // namespace audioconverter
