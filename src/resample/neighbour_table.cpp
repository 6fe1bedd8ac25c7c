// The output-order copy of the filter for rates a little apart.
#include "resample/neighbour_table.h"

namespace audioconverter {

void neighbour_table_fill(const resampler_state &r, double *taps) {
    const uint32_t L = r.up_factor;
    const double *h = r.coefficients;
    const uint32_t groups = neighbour_group_count(L);
    for (uint32_t g = 0; g < groups; ++g) {
        uint32_t phases[neighbour_group];
        // Starts at output 1 because output 0 has phase 0, which takes a 41st tap the rows have no
        // room for. With L = 44101 and M = 44100, group 0 gets phases 1 to 8.
        for (uint32_t i = 0; i < neighbour_group; ++i)
            phases[i] = neighbour_position_of(L, r.down_factor, 1 + neighbour_group * g + i).phase;
        for (uint32_t m = 0; m < neighbour_rows; ++m) {
            double *row = taps + size_t{g} * neighbour_group_taps + size_t{m} * neighbour_group;
            // Phases stay below L, so row m reads only within h[m L] .. h[m L + L - 1].
            const double *from = h + size_t{m} * L;
            for (uint32_t i = 0; i < neighbour_group; ++i) row[i] = from[phases[i]];
        }
    }
}

}  // namespace audioconverter
