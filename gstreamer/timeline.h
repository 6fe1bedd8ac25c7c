// Output time: timestamps, durations and offsets from frame counts.
//
// A run begins at an input timestamp. The library puts output frame k at
// input time k * M / L from the run's first input frame (it adds no delay),
// so output frame k of the run lies at start + k / out_rate: each buffer's
// timestamp and end are computed from the run's start and the frames before
// them, never summed from rounded durations, and offsets count output frames
// (the first one is the start time in frames of the output rate).
//
// The input side counts frames the same way, to tell where the next input
// buffer should begin: one that begins more than `tolerance` away, or
// carries the DISCONT flag, starts a new run. When the caps change, the
// next run carries on the output where this one stopped (the same rate) or
// from its end time (a new output rate).
#ifndef AUDIOCONVERTER_GSTREAMER_TIMELINE_H
#define AUDIOCONVERTER_GSTREAMER_TIMELINE_H

#include <gst/gst.h>

#include <cstdint>

namespace audioconverter_gst {

class timeline {
public:
    static constexpr GstClockTime tolerance = 40 * GST_MSECOND;

    // No run: the next input buffer starts one.
    void reset() { running_ = false; }
    bool running() const { return running_; }

    // A run from input timestamp `start` (GST_CLOCK_TIME_NONE: the output has
    // no timestamps, offsets count from 0).
    void start(GstClockTime start, uint32_t in_rate, uint32_t out_rate);
    // A new converter on the same stream: the input goes on from where it
    // was expected, the output from where it stopped.
    void carry_on(uint32_t in_rate, uint32_t out_rate);

    // Whether an input buffer at `pts` continues the run (NONE continues).
    bool continues(GstClockTime pts) const;
    void add_input_frames(uint64_t frames) { in_frames_ += frames; }

    // Stamps an output buffer of `frames` frames and counts them.
    void stamp(GstBuffer *buffer, uint64_t frames);

    GstClockTime expected_input_time() const;
    GstClockTime output_end_time() const;

private:
    bool running_ = false;
    uint32_t in_rate_ = 0;
    uint32_t out_rate_ = 0;
    GstClockTime in_start_ = GST_CLOCK_TIME_NONE;
    uint64_t in_frames_ = 0;
    GstClockTime out_start_ = GST_CLOCK_TIME_NONE;
    uint64_t out_offset_start_ = 0;
    uint64_t out_frames_ = 0;
};

}  // namespace audioconverter_gst

#endif
