// The output-order copy of the filter for rates a little apart.
#include "resample/neighbour_table.h"

#include <cstring>

namespace audioconverter {

void neighbour_table_fill(const resampler_state &r, double *taps) {
    const uint32_t L = r.up_factor;
    const bool rising = uint64_t{r.down_factor} + 1 == L;
    const double *h = r.coefficients;
    const uint32_t groups = neighbour_group_count(L);
    for (uint32_t g = 0; g < groups; ++g) {
        const uint32_t first = 1 + neighbour_group * g;  // the group's first output
        for (uint32_t m = 0; m < neighbour_rows; ++m) {
            double *row = taps + size_t{g} * neighbour_group_taps + size_t{m} * neighbour_group;
            const size_t row_start = size_t{m} * L;
            if (rising) {
                // Phases first .. first + 7, consecutive taps.
                std::memcpy(row, h + row_start + first, neighbour_group * sizeof(double));
            } else {
                // Phases L - first down to L - first - 7.
                const double *from = h + row_start + (L - first);
                for (uint32_t i = 0; i < neighbour_group; ++i) row[i] = from[-ptrdiff_t{i}];
            }
        }
    }
}

}  // namespace audioconverter
