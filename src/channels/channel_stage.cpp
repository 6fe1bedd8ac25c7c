// The per-batch channel stage: two flag tests, then the mix (through the
// kernel chosen at creation) or the reordering over the batch's frames, in
// place.
#include "channels/channels.h"

namespace audioconverter {

status channel_stage_run(const channel_stage &stage, plane_set *planes, uint32_t n) {
    int32_t *batch[max_channels];
    plane_pointers_at(*planes, planes->fill, batch);

    status outcome = status::ok;
    if (stage.mix_needed)
        stage.mix_kernel(stage.mix_matrix, batch, n, stage.in_channels, stage.out_channels);
    else if (stage.reorder_needed)
        outcome = reorder_channels(batch, n, stage.in_order, stage.out_order, stage.in_channels);
    planes->fill += n;
    return outcome;
}

}  // namespace audioconverter
