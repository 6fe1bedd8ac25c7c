// The per-batch channel stage: two flag tests, then the mix (through the
// kernel chosen at creation) or the reordering over the batch's frames, in
// place.
#include "channels/channels.h"
#include "core/converter.h"

namespace audioconverter {

int channel_stage(audio_converter *converter, uint32_t n) {
    plane_set &in = converter->in_planes;
    int32_t *planes[max_channels];
    plane_pointers_at(in, in.fill, planes);

    const audio_converter_settings &s = converter->settings;
    int status = 0;
    if (converter->mix_needed)
        converter->mix_kernel(converter->mix_matrix, planes, n, s.in_channels, s.out_channels);
    else if (converter->reorder_needed)
        status = reorder_channels(planes, n, s.in_order, s.out_order, s.in_channels);
    in.fill += n;
    return status;
}

}  // namespace audioconverter
