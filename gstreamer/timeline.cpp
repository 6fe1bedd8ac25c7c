// Output time: see timeline.h.
#include "timeline.h"

namespace audioconverter_gst {

namespace {

// Converts frame counts into nanosecond times and offsets for output buffers, and predicts where
// the next input buffer should begin. start() anchors both sides at one timestamp; after that,
// times are an anchor plus a rounded frame count, so rounding errors don't accumulate. carry_on()
// moves the anchors when rates change, and does nothing unless a run is active.
GstClockTime frames_to_time(uint64_t frames, uint32_t rate) {
    return gst_util_uint64_scale_int_round(frames, GST_SECOND, static_cast<gint>(rate));
}

}  // namespace

void timeline::start(GstClockTime start, uint32_t in_rate, uint32_t out_rate) {
    running_ = true;
    in_rate_ = in_rate;
    out_rate_ = out_rate;
    in_start_ = start;
    in_frames_ = 0;
    out_start_ = start;
    out_offset_start_ =
        GST_CLOCK_TIME_IS_VALID(start)
            ? gst_util_uint64_scale_int_round(start, static_cast<gint>(out_rate), GST_SECOND)
            : 0;
    out_frames_ = 0;
}

void timeline::carry_on(uint32_t in_rate, uint32_t out_rate) {
    if (!running_) return;
    // Must come before the count and rate are overwritten, since the expected time is computed
    // from their old values.
    in_start_ = expected_input_time();
    in_frames_ = 0;
    in_rate_ = in_rate;
    // At an unchanged rate the output anchor and count stay, so no extra rounding enters the
    // timestamps.
    if (out_rate != out_rate_) {
        out_start_ = output_end_time();
        out_offset_start_ = GST_CLOCK_TIME_IS_VALID(out_start_)
                                ? gst_util_uint64_scale_int_round(
                                      out_start_, static_cast<gint>(out_rate), GST_SECOND)
                                : out_offset_start_ + out_frames_;
        out_frames_ = 0;
        out_rate_ = out_rate;
    }
}

GstClockTime timeline::expected_input_time() const {
    // Also keeps the initial zero rate from being used as a divisor before the first start().
    if (!GST_CLOCK_TIME_IS_VALID(in_start_)) return GST_CLOCK_TIME_NONE;
    return in_start_ + frames_to_time(in_frames_, in_rate_);
}

GstClockTime timeline::output_end_time() const {
    if (!GST_CLOCK_TIME_IS_VALID(out_start_)) return GST_CLOCK_TIME_NONE;
    return out_start_ + frames_to_time(out_frames_, out_rate_);
}

bool timeline::continues(GstClockTime pts) const {
    GstClockTime expected = expected_input_time();
    if (!GST_CLOCK_TIME_IS_VALID(pts) || !GST_CLOCK_TIME_IS_VALID(expected)) return true;
    // The times are unsigned, so the smaller is subtracted from the larger.
    GstClockTime distance = pts > expected ? pts - expected : expected - pts;
    return distance <= tolerance;
}

void timeline::stamp(GstBuffer *buffer, uint64_t frames) {
    if (GST_CLOCK_TIME_IS_VALID(out_start_)) {
        GstClockTime begin = out_start_ + frames_to_time(out_frames_, out_rate_);
        GstClockTime end = out_start_ + frames_to_time(out_frames_ + frames, out_rate_);
        GST_BUFFER_PTS(buffer) = begin;
        GST_BUFFER_DTS(buffer) = GST_CLOCK_TIME_NONE;
        // Taken as a difference so that buffers abut: at 44100 Hz, one-frame buffers end at 22676
        // and 45351 ns, giving durations of 22676 and 22675.
        GST_BUFFER_DURATION(buffer) = end - begin;
    } else {
        GST_BUFFER_PTS(buffer) = GST_CLOCK_TIME_NONE;
        GST_BUFFER_DTS(buffer) = GST_CLOCK_TIME_NONE;
        GST_BUFFER_DURATION(buffer) = GST_CLOCK_TIME_NONE;
    }
    GST_BUFFER_OFFSET(buffer) = out_offset_start_ + out_frames_;
    GST_BUFFER_OFFSET_END(buffer) = out_offset_start_ + out_frames_ + frames;
    out_frames_ += frames;
}

}  // namespace audioconverter_gst
