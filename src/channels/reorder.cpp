// Reordering planes between the input and the output order map.
//
// With equal masks the channels only change places: the channel of position
// b travels in input plane in_map[b] - 1 and must leave in output plane
// out_map[b] - 1. The source of every output plane is found once per batch;
// each frame is then read whole into a temporary before it is written back,
// so the permutation can be done in place whatever its cycles.
#include "channels/channels.h"

namespace audioconverter {

status reorder_channels(int32_t *const planes[8], uint32_t n, const int8_t in_map[8],
                        const int8_t out_map[8], uint8_t channels) {
    const unsigned c = channels <= 8 ? channels : 8;
    unsigned source[8];
    for (unsigned q = 0; q < c; ++q) {
        unsigned b = 0;
        while (b < 8 && out_map[b] != static_cast<int>(q + 1)) ++b;
        if (b == 8 || in_map[b] < 1 || in_map[b] > static_cast<int>(c))
            return status::no_channel_source;
        source[q] = static_cast<unsigned>(in_map[b] - 1);
    }

    for (uint32_t f = 0; f < n; ++f) {
        int32_t frame[8];
        for (unsigned p = 0; p < c; ++p) frame[p] = planes[p][f];
        for (unsigned q = 0; q < c; ++q) planes[q][f] = frame[source[q]];
    }
    return status::ok;
}

}  // namespace audioconverter
