// The separate input part: input one channel at a time, one buffer of
// decoded frames per channel position, and which positions are still
// expected to deliver.
#pragma once

#include <cstdint>

#include "base/host.h"
#include "base/plane_set.h"
#include "base/status.h"

namespace audioconverter {

struct separate_input {
    int32_t *buffers[max_channels];
    uint32_t capacity[max_channels];
    uint32_t fill[max_channels];
    bool active[max_channels];      // the position still delivers
    int8_t plane_of[max_channels];  // the plane a position feeds, -1 for none
};

// Takes the completed input order map.
void separate_input_setup(separate_input *separate, const int8_t in_order[max_channels]);

void separate_input_release(separate_input *separate, const host_services &host);

// Marks the positions that feed a plane as expected to deliver.
void separate_input_activate(separate_input *separate);

// Whether an active position holds fewer than `run_frames` frames.
bool separate_input_waits(const separate_input &separate, uint32_t run_frames);

// Makes the buffer of `position` hold `frames` more than its fill, exactly.
status separate_input_grow(separate_input *separate, const host_services &host, unsigned position,
                           uint32_t frames);

// Where the next frames of `position` go (null while it has no buffer), and
// counting them once written.
int32_t *separate_input_end(const separate_input &separate, unsigned position);
void separate_input_append(separate_input *separate, unsigned position, uint32_t frames);

// The position delivers no more: what it holds is followed by silence.
void separate_input_finish(separate_input *separate, unsigned position);

// Points the planes of `decoded` that positions feed at frames
// offset .. offset + n - 1 of the buffers: the buffers themselves when
// `in_place` and the position holds those frames, else copies behind the
// fill (padded with silence). `owned` receives the set's own blocks, to be
// given back by separate_input_restore.
void separate_input_place_run(const separate_input &separate, plane_set *decoded, uint32_t offset,
                              uint32_t n, bool in_place, int32_t *owned[max_channels]);

// Gives `decoded` its own blocks back; frames the output side left in a
// channel buffer move into the set's own block first. `head_before` is the
// set's head when the blocks were put aside: the output side may since have
// passed over written frames, in the set's own planes as in the others.
void separate_input_restore(plane_set *decoded, int32_t *const owned[max_channels],
                            uint32_t head_before);

// Drops a run's n frames from every position that is active or has a buffer.
void separate_input_drop_run(separate_input *separate, uint32_t n);

// The drain: marks the positions that still hold frames as active and sets
// *n to the frames of the next pass. Returns false when none holds frames.
bool separate_input_next_drain_run(separate_input *separate, uint32_t *n);

}  // namespace audioconverter
