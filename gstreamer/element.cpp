// The `audioconverter` element.
//
// A GstBaseTransform whose caps are transformed and fixated as audioconvert
// and audioresample users expect (the input's own values first, the nearest
// downstream choice otherwise, passthrough when nothing changes), and whose
// buffers go through one library converter per stream:
//
// - input buffers are fed as they come; what the library writes during the
//   call becomes the output buffers of that input buffer, stamped from
//   frame counts (timeline.h);
// - a DISCONT buffer, or one that does not begin where the last one ended,
//   ends the converter (its tail is written) and starts a new one there;
// - EOS ends the converter and pushes its tail; a flush (a seek) drops the
//   converter and starts a fresh one; new caps end the converter (its tail
//   goes out in the old caps) and start one for the new caps;
// - a refused setting or a refused AES3 packet posts an element error with
//   the library's message, after the frames converted before it went out.
//
// SMPTE 302M input whose caps do not say the channels and bits (tsdemux
// gives none) is negotiated when its first packet arrives: the element reads
// the header and sends itself the complete caps. A header that announces
// another channel count or depth renegotiates in the same way, at that
// packet.
#include "element.h"

#include "aes3_packets.h"
#include "channel_positions.h"
#include "library_converter.h"
#include "stream_format.h"
#include "timeline.h"

#include <gst/base/gstbasetransform.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

GST_DEBUG_CATEGORY_STATIC(audioconverter_debug);
#define GST_CAT_DEFAULT audioconverter_debug

namespace audioconverter_gst {
namespace {

// What the element keeps between calls (a C++ object inside the GObject).
struct element_state {
    // Properties, under the object lock.
    std::vector<std::vector<double>> rows;
    uint32_t quality = AUDIO_CONVERTER_QUALITY_HIGH;

    // The negotiated conversion.
    std::optional<stream_format> in;
    std::optional<stream_format> out;
    audio_converter_settings settings{};
    std::unique_ptr<library_converter> converter;
    bool converter_fed = false;
    std::string last_refusal;  // posted once, however often the same caps come

    timeline time;
    bool discont_pending = false;
    uint64_t run_in_bytes = 0;    // raw input bytes fed to this converter
    uint64_t aes3_in_frames = 0;  // AES3 frames fed to this converter
    std::deque<GstBuffer *> ready;

    // SMPTE 302M input.
    bool aes3_caps_waiting = false;  // caps without channels or bits: the packets tell
    bool events_held = false;        // segment or tags held back until the caps are known
    uint32_t aes3_caps_rate = smpte302m_default_rate;
    aes3_packet_walker walker;
    uint64_t aes3_buffer_frames = 0;  // the frames of the buffer being submitted
    GstPadChainFunction base_chain = nullptr;

    ~element_state() {
        for (GstBuffer *buffer : ready) gst_buffer_unref(buffer);
    }
};

}  // namespace
}  // namespace audioconverter_gst

using namespace audioconverter_gst;

struct AudioconverterElement {
    GstBaseTransform parent;
    element_state *state;
};

struct AudioconverterElementClass {
    GstBaseTransformClass parent_class;
};

G_DEFINE_TYPE(AudioconverterElement, audioconverter_element, GST_TYPE_BASE_TRANSFORM)

namespace {

enum { PROP_0, PROP_MIX_MATRIX, PROP_QUALITY };

// The quality property's values: the library's resampling filters.
GType quality_type() {
    static GType type = 0;
    if (g_once_init_enter(&type)) {
        static const GEnumValue values[] = {
            {AUDIO_CONVERTER_QUALITY_FIXED, "The library's fixed filter (audioConverterNew)",
             "fixed"},
            {AUDIO_CONVERTER_QUALITY_HIGH,
             "Within 0.1 dB up to 0.907 of the lower Nyquist frequency, 120 dB down above it",
             "high"},
            {AUDIO_CONVERTER_QUALITY_VERY_HIGH,
             "Within 0.01 dB up to 0.907 of the lower Nyquist frequency, 170 dB down above it",
             "very-high"},
            {0, nullptr, nullptr}};
        g_once_init_leave(&type, g_enum_register_static("AudioconverterQuality", values));
    }
    return type;
}

AudioconverterElement *self_of(gpointer object) {
    return reinterpret_cast<AudioconverterElement *>(object);
}

GstBaseTransformClass *parent_class_of() {
    return GST_BASE_TRANSFORM_CLASS(audioconverter_element_parent_class);
}

void post_error(AudioconverterElement *self, GQuark domain, gint code, const std::string &text,
                const std::string &debug) {
    gst_element_message_full(
        GST_ELEMENT(self), GST_MESSAGE_ERROR, domain, code, g_strdup(text.c_str()),
        debug.empty() ? nullptr : g_strdup(debug.c_str()), __FILE__, GST_FUNCTION, __LINE__);
}

std::string caps_text(GstCaps *caps);

// A negotiation refusal: posted once for the same message and caps, however
// often upstream tries them again.
void post_refusal(AudioconverterElement *self, const std::string &message, GstCaps *caps) {
    std::string key = message + "\n" + (caps != nullptr ? caps_text(caps) : std::string());
    if (key == self->state->last_refusal) return;
    self->state->last_refusal = key;
    post_error(self, GST_CORE_ERROR, GST_CORE_ERROR_NEGOTIATION, message,
               "caps " + (caps != nullptr ? caps_text(caps) : std::string()));
}

std::string caps_text(GstCaps *caps) {
    gchar *text = gst_caps_to_string(caps);
    std::string result = text != nullptr ? text : "";
    g_free(text);
    return result;
}

// ---- output -----------------------------------------------------------

// Stamps what a library call wrote and queues it for the source pad.
void queue_output(element_state &st, std::vector<GstBuffer *> &buffers,
                  const std::vector<uint64_t> &frames) {
    for (size_t i = 0; i < buffers.size(); ++i) {
        st.time.stamp(buffers[i], frames[i]);
        if (st.discont_pending) {
            GST_BUFFER_FLAG_SET(buffers[i], GST_BUFFER_FLAG_DISCONT);
            st.discont_pending = false;
        }
        st.ready.push_back(buffers[i]);
    }
    buffers.clear();
}

// Pushes every queued buffer now (outside the base class's output loop).
GstFlowReturn push_ready(AudioconverterElement *self) {
    element_state &st = *self->state;
    GstFlowReturn result = GST_FLOW_OK;
    while (!st.ready.empty()) {
        GstBuffer *buffer = st.ready.front();
        st.ready.pop_front();
        GstFlowReturn pushed = gst_pad_push(GST_BASE_TRANSFORM_SRC_PAD(self), buffer);
        if (result == GST_FLOW_OK) result = pushed;
    }
    return result;
}

// What the end of a converter's stream cannot write, said as a warning: the
// bytes of an incomplete last frame, and the odd last frame of big-endian PCM
// (which goes in pairs of frames).
void warn_of_lost_tail(AudioconverterElement *self) {
    element_state &st = *self->state;
    uint32_t frame_bytes = st.in->frame_bytes();
    uint64_t in_frames = st.in->aes3 ? st.aes3_in_frames : st.run_in_bytes / frame_bytes;
    uint64_t partial_bytes = st.in->aes3 ? 0 : st.run_in_bytes % frame_bytes;
    std::string lost;
    if (partial_bytes > 0) {
        lost = std::to_string(partial_bytes) + (partial_bytes == 1 ? " byte" : " bytes") +
               " of an incomplete input frame";
    }
    if (st.in->format == FORMAT_PCM_BE && in_frames % 2 == 1) {
        lost += (lost.empty() ? "" : " and ") + std::string("the odd last input frame");
        --in_frames;
    }
    uint64_t out_frames = gst_util_uint64_scale_int(in_frames, static_cast<gint>(st.out->rate),
                                                    static_cast<gint>(st.in->rate));
    if (st.out->format == FORMAT_PCM_BE && out_frames % 2 == 1) {
        lost += (lost.empty() ? "" : " and ") + std::string("the odd last output frame");
    }
    if (lost.empty()) return;
    std::string text =
        "The end of the stream drops " + lost + " (big-endian PCM is converted in pairs of frames)";
    gst_element_message_full(GST_ELEMENT(self), GST_MESSAGE_WARNING, GST_STREAM_ERROR,
                             GST_STREAM_ERROR_FORMAT, g_strdup(text.c_str()), nullptr, __FILE__,
                             GST_FUNCTION, __LINE__);
}

// Ends the converter's stream: its tail is queued. Returns false (with the
// error posted) when the library fails.
bool drain(AudioconverterElement *self) {
    element_state &st = *self->state;
    if (!st.converter || !st.converter_fed) return true;
    warn_of_lost_tail(self);
    std::vector<GstBuffer *> buffers;
    std::vector<uint64_t> frames;
    std::string message;
    int status = st.converter->done(buffers, frames, message);
    queue_output(st, buffers, frames);
    st.converter_fed = false;
    if (status != 0) {
        post_error(self, GST_STREAM_ERROR, GST_STREAM_ERROR_FAILED, message,
                   "the converter failed at the end of the stream");
        return false;
    }
    return true;
}

// A fresh converter for the negotiated settings.
bool restart_converter(AudioconverterElement *self) {
    element_state &st = *self->state;
    st.converter.reset();
    st.converter_fed = false;
    st.run_in_bytes = 0;
    st.aes3_in_frames = 0;
    if (!st.in || !st.out) return true;
    std::string message;
    GST_OBJECT_LOCK(self);
    const uint32_t quality = st.quality;
    GST_OBJECT_UNLOCK(self);
    st.converter = library_converter::create(st.settings, *st.out, quality, message);
    if (!st.converter) {
        post_error(self, GST_CORE_ERROR, GST_CORE_ERROR_NEGOTIATION, message,
                   "the converter refused the negotiated settings");
        return false;
    }
    return true;
}

// ---- caps ---------------------------------------------------------------

std::vector<std::vector<double>> rows_of(AudioconverterElement *self) {
    GST_OBJECT_LOCK(self);
    std::vector<std::vector<double>> rows = self->state->rows;
    GST_OBJECT_UNLOCK(self);
    return rows;
}

// The complete input format of caps, with an AES3 stream's channels and
// bits taken from its packets when the caps lack them.
std::optional<stream_format> input_format_of(AudioconverterElement *self, GstCaps *caps,
                                             std::string &message) {
    if (caps == nullptr || gst_caps_get_size(caps) == 0) return std::nullopt;
    std::optional<stream_format> in =
        stream_format_from_structure(gst_caps_get_structure(caps, 0), message);
    if (in && in->aes3 && in->channels == 0 && self->state->in && self->state->in->aes3) {
        in->channels = self->state->in->channels;
        in->bits = self->state->in->bits;
        in->mask = self->state->in->mask;
    }
    return in;
}

GstCaps *transform_caps(GstBaseTransform *trans, GstPadDirection direction, GstCaps *caps,
                        GstCaps *filter) {
    AudioconverterElement *self = self_of(trans);
    GstPad *other = direction == GST_PAD_SINK ? GST_BASE_TRANSFORM_SRC_PAD(trans)
                                              : GST_BASE_TRANSFORM_SINK_PAD(trans);
    GstCaps *other_template = gst_pad_get_pad_template_caps(other);
    std::vector<std::vector<double>> rows = rows_of(self);

    // The input's own structures first (nothing changes), then each media
    // type with every field open.
    GstCaps *result = gst_caps_new_empty();
    guint n = gst_caps_get_size(caps);
    for (guint i = 0; i < n; ++i) {
        result =
            gst_caps_merge_structure(result, gst_structure_copy(gst_caps_get_structure(caps, i)));
    }
    for (guint i = 0; i < n; ++i) {
        const char *name = gst_structure_get_name(gst_caps_get_structure(caps, i));
        result = gst_caps_merge_structure(result, gst_structure_new_empty(name));
    }
    result = gst_caps_merge_structure(result, gst_structure_new_empty("audio/x-raw"));
    result = gst_caps_merge_structure(result, gst_structure_new_empty(smpte302m_media_type));

    // A mix matrix fixes the channel counts: rows on the source side,
    // columns on the sink side.
    if (!rows.empty()) {
        int channels = direction == GST_PAD_SINK ? static_cast<int>(rows.size())
                                                 : static_cast<int>(rows[0].size());
        result = gst_caps_make_writable(result);
        for (guint i = 0; i < gst_caps_get_size(result); ++i) {
            GstStructure *s = gst_caps_get_structure(result, i);
            int had = 0;
            if (gst_structure_get_int(s, "channels", &had) && had != channels) {
                gst_structure_remove_field(s, "channel-mask");
            }
            gst_structure_set(s, "channels", G_TYPE_INT, channels, nullptr);
        }
    }

    GstCaps *allowed = gst_caps_intersect_full(result, other_template, GST_CAPS_INTERSECT_FIRST);
    gst_caps_unref(result);
    gst_caps_unref(other_template);
    if (filter != nullptr) {
        GstCaps *filtered = gst_caps_intersect_full(filter, allowed, GST_CAPS_INTERSECT_FIRST);
        gst_caps_unref(allowed);
        allowed = filtered;
    }
    GST_DEBUG_OBJECT(trans, "transformed %s into %s", caps_text(caps).c_str(),
                     caps_text(allowed).c_str());
    return allowed;
}

// Picks, from a format field (a string or a list), the format nearest to
// the input's: the same kind (integer or float) first, then the smallest
// depth that loses nothing, then the same byte order.
void fixate_format(GstStructure *s, int in_depth, bool in_float, bool in_big_endian) {
    const GValue *value = gst_structure_get_value(s, "format");
    if (value == nullptr || G_VALUE_HOLDS_STRING(value)) return;
    if (!GST_VALUE_HOLDS_LIST(value)) return;
    const char *best = nullptr;
    int best_score = 0;
    for (guint i = 0; i < gst_value_list_get_size(value); ++i) {
        const GValue *item = gst_value_list_get_value(value, i);
        if (!G_VALUE_HOLDS_STRING(item)) continue;
        const char *name = g_value_get_string(item);
        int depth = 0;
        bool is_float = false;
        bool big_endian = false;
        if (!raw_format_traits(name, depth, is_float, big_endian)) continue;
        int score = (is_float != in_float ? 10000 : 0) +
                    (depth >= in_depth ? 2 * (depth - in_depth) : 1000 + 2 * (in_depth - depth)) +
                    (big_endian != in_big_endian ? 1 : 0);
        if (best == nullptr || score < best_score) {
            best = name;
            best_score = score;
        }
    }
    if (best != nullptr) gst_structure_fixate_field_string(s, "format", best);
}

GstCaps *fixate_caps(GstBaseTransform *trans, GstPadDirection direction, GstCaps *caps,
                     GstCaps *othercaps) {
    AudioconverterElement *self = self_of(trans);
    if (direction != GST_PAD_SINK || gst_caps_is_empty(othercaps)) {
        return gst_caps_fixate(othercaps);
    }
    std::string message;
    std::optional<stream_format> in = input_format_of(self, caps, message);
    if (!in) return gst_caps_fixate(othercaps);

    // The first structure of the input's media type, else the first.
    const char *in_name = in->aes3 ? smpte302m_media_type : "audio/x-raw";
    guint chosen = 0;
    for (guint i = 0; i < gst_caps_get_size(othercaps); ++i) {
        if (gst_structure_has_name(gst_caps_get_structure(othercaps, i), in_name)) {
            chosen = i;
            break;
        }
    }
    GstCaps *result = gst_caps_new_empty();
    gst_caps_append_structure(result,
                              gst_structure_copy(gst_caps_get_structure(othercaps, chosen)));
    gst_caps_unref(othercaps);
    GstStructure *s = gst_caps_get_structure(result, 0);

    int in_depth = in->bits;
    bool in_float = in->format == FORMAT_FLOAT;
    bool in_big_endian = in->format == FORMAT_PCM_BE;
    gst_structure_fixate_field_nearest_int(s, "rate", static_cast<int>(in->rate));
    if (in->channels > 0) gst_structure_fixate_field_nearest_int(s, "channels", in->channels);
    if (gst_structure_has_name(s, "audio/x-raw")) {
        fixate_format(s, in_depth, in_float, in_big_endian);
        gst_structure_fixate_field_string(s, "layout", "interleaved");
        // The input's positions, or the library's default layout; no mask
        // when the input had none for the same count.
        int channels = 0;
        bool in_has_mask = gst_structure_has_field(gst_caps_get_structure(caps, 0), "channel-mask");
        if (gst_structure_get_int(s, "channels", &channels) &&
            !gst_structure_has_field(s, "channel-mask") &&
            (channels != in->channels || in_has_mask || in->aes3)) {
            uint32_t mask =
                channels == in->channels && in->mask != 0
                    ? in->mask
                    : (channels == 1 ? library_mono_mask()
                                     : library_default_mask(static_cast<uint8_t>(channels)));
            uint64_t gst_mask = gst_mask_from_library(mask);
            if (gst_mask != 0) {
                gst_structure_set(s, "channel-mask", GST_TYPE_BITMASK, gst_mask, nullptr);
            }
        }
    } else {
        gst_structure_fixate_field_nearest_int(s, "bits", in_depth > 24 ? 24 : in_depth);
    }
    result = gst_caps_fixate(result);
    GST_DEBUG_OBJECT(trans, "fixated to %s", caps_text(result).c_str());
    return result;
}

gboolean set_caps(GstBaseTransform *trans, GstCaps *incaps, GstCaps *outcaps) {
    AudioconverterElement *self = self_of(trans);
    element_state &st = *self->state;
    std::string message;
    std::optional<stream_format> in = input_format_of(self, incaps, message);
    std::optional<stream_format> out;
    if (in && in->aes3 && in->channels == 0) {
        message = "The channels and bits of the SMPTE 302M stream are not known yet";
        in.reset();
    }
    if (in) {
        out = stream_format_from_structure(gst_caps_get_structure(outcaps, 0), message);
    }
    std::vector<std::vector<double>> rows = rows_of(self);
    if (in && out && !rows.empty()) {
        bool fits = rows.size() == out->channels;
        for (const std::vector<double> &row : rows) fits = fits && row.size() == in->channels;
        if (!fits) {
            message = "The mix-matrix has " + std::to_string(rows.size()) + " rows of " +
                      std::to_string(rows[0].size()) + " weights; the conversion needs " +
                      std::to_string(out->channels) + " rows (output channels) of " +
                      std::to_string(in->channels) + " (input channels)";
            out.reset();
        }
    }
    audio_converter_settings settings{};
    if (in && out) {
        settings = settings_for(*in, *out, rows);
        message = check_settings(settings);
        if (!message.empty()) out.reset();
    }
    if (!in || !out) {
        post_refusal(self, message, incaps);
        return FALSE;
    }
    st.last_refusal.clear();

    // The old converter's tail goes out in the caps it was made for.
    if (st.converter && st.converter_fed) {
        bool drained = drain(self);
        push_ready(self);
        if (!drained) return FALSE;
    }
    bool passthrough = *in == *out && rows.empty();
    gst_base_transform_set_passthrough(trans, passthrough);
    if (in->aes3 && (!st.in || !(*st.in == *in))) st.walker.reset(in->channels, in->bits);
    st.in = in;
    st.out = out;
    st.settings = settings;
    st.converter.reset();
    if (!passthrough && !restart_converter(self)) return FALSE;
    st.time.carry_on(in->rate, out->rate);
    GST_INFO_OBJECT(trans, "converting %s to %s%s", caps_text(incaps).c_str(),
                    caps_text(outcaps).c_str(), passthrough ? " (passthrough)" : "");
    return TRUE;
}

// ---- buffers -----------------------------------------------------------

GstFlowReturn submit_input_buffer(GstBaseTransform *trans, gboolean is_discont, GstBuffer *input) {
    AudioconverterElement *self = self_of(trans);
    element_state &st = *self->state;
    // Downstream may have asked for other caps, which may also end or start
    // passthrough (the base class's own submission does this first too).
    if (!gst_base_transform_reconfigure(trans)) {
        gst_buffer_unref(input);
        return GST_PAD_IS_FLUSHING(GST_BASE_TRANSFORM_SRC_PAD(trans)) ? GST_FLOW_FLUSHING
                                                                      : GST_FLOW_NOT_NEGOTIATED;
    }
    if (gst_base_transform_is_passthrough(trans)) {
        return parent_class_of()->submit_input_buffer(trans, is_discont, input);
    }
    if (!st.converter) {
        gst_buffer_unref(input);
        return GST_FLOW_NOT_NEGOTIATED;
    }
    GstClockTime pts = GST_BUFFER_PTS(input);
    if (st.time.running() && (GST_BUFFER_IS_DISCONT(input) || !st.time.continues(pts))) {
        GST_DEBUG_OBJECT(trans, "discontinuity at %" GST_TIME_FORMAT ", expected %" GST_TIME_FORMAT,
                         GST_TIME_ARGS(pts), GST_TIME_ARGS(st.time.expected_input_time()));
        bool drained = drain(self);
        st.time.reset();
        if (!drained || !restart_converter(self)) {
            push_ready(self);
            gst_buffer_unref(input);
            return GST_FLOW_ERROR;
        }
    }
    if (!st.time.running()) {
        GstClockTime start = pts;
        if (!GST_CLOCK_TIME_IS_VALID(start) && trans->segment.format == GST_FORMAT_TIME) {
            start = trans->segment.start;
        }
        st.time.start(start, st.in->rate, st.out->rate);
        st.discont_pending = true;
    }

    GstMapInfo map;
    if (!gst_buffer_map(input, &map, GST_MAP_READ)) {
        gst_buffer_unref(input);
        post_error(self, GST_STREAM_ERROR, GST_STREAM_ERROR_FAILED, "Cannot read an input buffer",
                   "");
        return GST_FLOW_ERROR;
    }
    if (st.in->aes3) {
        st.time.add_input_frames(st.aes3_buffer_frames);
        st.aes3_in_frames += st.aes3_buffer_frames;
        st.aes3_buffer_frames = 0;
    } else {
        uint32_t frame_bytes = st.in->frame_bytes();
        st.time.add_input_frames((st.run_in_bytes + map.size) / frame_bytes -
                                 st.run_in_bytes / frame_bytes);
        st.run_in_bytes += map.size;
    }
    std::vector<GstBuffer *> buffers;
    std::vector<uint64_t> frames;
    std::string message;
    int status = st.converter->put(map.data, map.size, buffers, frames, message);
    st.converter_fed = true;
    gst_buffer_unmap(input, &map);
    gst_buffer_unref(input);
    queue_output(st, buffers, frames);
    if (status != 0) {
        // What was converted before the refused bytes goes out first.
        push_ready(self);
        st.walker.restart();
        post_error(self, GST_STREAM_ERROR, GST_STREAM_ERROR_DECODE,
                   message.empty() ? "The converter refused the input" : message,
                   "audioConverterPutBytes returned " + std::to_string(status));
        return GST_FLOW_ERROR;
    }
    return GST_FLOW_OK;
}

GstFlowReturn generate_output(GstBaseTransform *trans, GstBuffer **output) {
    AudioconverterElement *self = self_of(trans);
    element_state &st = *self->state;
    if (gst_base_transform_is_passthrough(trans) && st.ready.empty()) {
        return parent_class_of()->generate_output(trans, output);
    }
    *output = nullptr;
    if (!st.ready.empty()) {
        *output = st.ready.front();
        st.ready.pop_front();
    }
    return GST_FLOW_OK;
}

// ---- SMPTE 302M negotiation from the packets ------------------------------

// The segment and tags that came while the caps waited for the first packet
// follow the caps downstream, in their order.
gboolean replay_held_event(GstPad *, GstEvent **event, gpointer user_data) {
    GstEventType type = GST_EVENT_TYPE(*event);
    if (type == GST_EVENT_SEGMENT || type == GST_EVENT_TAG) {
        parent_class_of()->sink_event(GST_BASE_TRANSFORM(user_data), gst_event_ref(*event));
    }
    return TRUE;
}

bool negotiate_aes3(AudioconverterElement *self, const aes3_header &header, uint32_t rate) {
    stream_format stream;
    stream.aes3 = true;
    stream.format = FORMAT_AES3;
    stream.channels = header.channels;
    stream.bits = header.bits;
    stream.mask = library_default_mask(header.channels);
    stream.rate = rate;
    GstCaps *caps = caps_from_stream_format(stream);
    GST_INFO_OBJECT(self, "SMPTE 302M packets: %s", caps_text(caps).c_str());
    gboolean sent = gst_pad_send_event(GST_BASE_TRANSFORM_SINK_PAD(self), gst_event_new_caps(caps));
    gst_caps_unref(caps);
    return sent != 0;
}

GstFlowReturn chain(GstPad *pad, GstObject *parent, GstBuffer *buffer) {
    AudioconverterElement *self = self_of(parent);
    element_state &st = *self->state;
    bool aes3_input = st.aes3_caps_waiting || (st.in && st.in->aes3);
    if (!aes3_input) return st.base_chain(pad, parent, buffer);

    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        gst_buffer_unref(buffer);
        return GST_FLOW_ERROR;
    }
    if (GST_BUFFER_IS_DISCONT(buffer)) st.walker.restart();
    if (st.aes3_caps_waiting) {
        if (map.size < 4) {
            // Not even a header yet: leave it to the packets that follow.
            gst_buffer_unmap(buffer, &map);
            gst_buffer_unref(buffer);
            post_error(self, GST_STREAM_ERROR, GST_STREAM_ERROR_DECODE,
                       "The first SMPTE 302M buffer holds no whole packet header", "");
            return GST_FLOW_ERROR;
        }
        aes3_header header = read_aes3_header(map.data);
        if (!header.valid) {
            gst_buffer_unmap(buffer, &map);
            gst_buffer_unref(buffer);
            post_error(self, GST_STREAM_ERROR, GST_STREAM_ERROR_DECODE,
                       "Invalid AES3 packet header", "the first packet of the stream");
            return GST_FLOW_ERROR;
        }
        st.aes3_caps_waiting = false;
        bool same = st.in && st.in->aes3 && st.in->channels == header.channels &&
                    st.in->bits == header.bits && st.in->rate == st.aes3_caps_rate;
        if (!same) {
            // The walker starts at this packet, in its format.
            st.walker.reset(header.channels, header.bits);
            if (!negotiate_aes3(self, header, st.aes3_caps_rate)) {
                gst_buffer_unmap(buffer, &map);
                gst_buffer_unref(buffer);
                return GST_FLOW_NOT_NEGOTIATED;
            }
        }
        if (st.events_held) {
            st.events_held = false;
            gst_pad_sticky_events_foreach(pad, replay_held_event, self);
        }
    }

    // Cut the buffer where a header announces another format, and
    // renegotiate there.
    GstFlowReturn result = GST_FLOW_OK;
    size_t offset = 0;
    while (result == GST_FLOW_OK) {
        std::optional<size_t> changed_at;
        aes3_header changed;
        uint64_t frames = st.walker.walk(map.data + offset, map.size - offset, changed_at, changed);
        size_t end = changed_at ? offset + *changed_at : map.size;
        if (end > offset) {
            GstBuffer *part =
                offset == 0 && end == map.size
                    ? gst_buffer_ref(buffer)
                    : gst_buffer_copy_region(buffer, GST_BUFFER_COPY_ALL, offset, end - offset);
            if (offset > 0) {
                GST_BUFFER_PTS(part) = GST_CLOCK_TIME_NONE;
                GST_BUFFER_DTS(part) = GST_CLOCK_TIME_NONE;
                GST_BUFFER_FLAG_UNSET(part, GST_BUFFER_FLAG_DISCONT);
            }
            st.aes3_buffer_frames = frames;
            result = st.base_chain(pad, parent, part);
        }
        if (!changed_at || result != GST_FLOW_OK) break;
        st.walker.reset(changed.channels, changed.bits);
        uint32_t rate = st.in ? st.in->rate : smpte302m_default_rate;
        if (!negotiate_aes3(self, changed, rate)) result = GST_FLOW_NOT_NEGOTIATED;
        offset = end;
    }
    gst_buffer_unmap(buffer, &map);
    gst_buffer_unref(buffer);
    return result;
}

// ---- events ---------------------------------------------------------------

gboolean sink_event(GstBaseTransform *trans, GstEvent *event) {
    AudioconverterElement *self = self_of(trans);
    element_state &st = *self->state;
    switch (GST_EVENT_TYPE(event)) {
        case GST_EVENT_CAPS: {
            GstCaps *caps = nullptr;
            gst_event_parse_caps(event, &caps);
            std::string message;
            std::optional<stream_format> format =
                caps != nullptr && gst_caps_get_size(caps) > 0
                    ? stream_format_from_structure(gst_caps_get_structure(caps, 0), message)
                    : std::nullopt;
            if (!format) {
                post_refusal(self, message.empty() ? "Empty caps" : message, caps);
                gst_event_unref(event);
                return FALSE;
            }
            std::vector<std::vector<double>> rows = rows_of(self);
            if (!rows.empty() && format->channels != 0 && rows[0].size() != format->channels) {
                post_refusal(self,
                             "The mix-matrix has " + std::to_string(rows[0].size()) +
                                 " weights a row, one for each input channel, but the input "
                                 "has " +
                                 std::to_string(format->channels) + " channels",
                             caps);
                gst_event_unref(event);
                return FALSE;
            }
            if (format->aes3 && format->channels == 0) {
                // The first packet says the rest.
                st.aes3_caps_waiting = true;
                st.aes3_caps_rate = format->rate;
                gst_event_unref(event);
                return TRUE;
            }
            st.aes3_caps_waiting = false;
            break;
        }
        case GST_EVENT_SEGMENT:
        case GST_EVENT_TAG:
            if (st.aes3_caps_waiting) {
                // Downstream sees them after the caps (the pad keeps them).
                st.events_held = true;
                gst_event_unref(event);
                return TRUE;
            }
            break;
        case GST_EVENT_EOS:
            if (!gst_base_transform_is_passthrough(trans)) {
                drain(self);
                push_ready(self);
                // Whatever comes after (a new stream) starts afresh.
                if (st.converter) restart_converter(self);
            }
            st.time.reset();
            break;
        case GST_EVENT_FLUSH_STOP:
            for (GstBuffer *buffer : st.ready) gst_buffer_unref(buffer);
            st.ready.clear();
            st.time.reset();
            st.walker.restart();
            if (st.converter) restart_converter(self);
            break;
        default:
            break;
    }
    return parent_class_of()->sink_event(trans, event);
}

gboolean stop(GstBaseTransform *trans) {
    element_state &st = *self_of(trans)->state;
    st.converter.reset();
    st.converter_fed = false;
    st.in.reset();
    st.out.reset();
    st.time.reset();
    st.aes3_caps_waiting = false;
    st.events_held = false;
    st.last_refusal.clear();
    for (GstBuffer *buffer : st.ready) gst_buffer_unref(buffer);
    st.ready.clear();
    return TRUE;
}

// The library keeps frames for its filter but places output frame k on
// input time k * M / L: it adds no latency.
gboolean query(GstBaseTransform *trans, GstPadDirection direction, GstQuery *q) {
    if (direction == GST_PAD_SRC && GST_QUERY_TYPE(q) == GST_QUERY_LATENCY) {
        GstPad *peer = gst_pad_get_peer(GST_BASE_TRANSFORM_SINK_PAD(trans));
        if (peer == nullptr) return FALSE;
        gboolean answered = gst_pad_query(peer, q);
        gst_object_unref(peer);
        if (answered) {
            gboolean live = FALSE;
            GstClockTime min = 0;
            GstClockTime max = 0;
            gst_query_parse_latency(q, &live, &min, &max);
            GST_DEBUG_OBJECT(trans, "upstream latency %" GST_TIME_FORMAT ", adding none",
                             GST_TIME_ARGS(min));
            gst_query_set_latency(q, live, min, max);
        }
        return answered;
    }
    return parent_class_of()->query(trans, direction, q);
}

// ---- properties -------------------------------------------------------------

void set_property(GObject *object, guint id, const GValue *value, GParamSpec *param) {
    AudioconverterElement *self = self_of(object);
    if (id == PROP_QUALITY) {
        // Taken by the next converter (the next negotiation or flush).
        GST_OBJECT_LOCK(self);
        self->state->quality = static_cast<uint32_t>(g_value_get_enum(value));
        GST_OBJECT_UNLOCK(self);
        return;
    }
    if (id != PROP_MIX_MATRIX) {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, param);
        return;
    }
    std::vector<std::vector<double>> rows;
    bool ok = true;
    for (guint r = 0; r < gst_value_array_get_size(value); ++r) {
        const GValue *row = gst_value_array_get_value(value, r);
        std::vector<double> weights;
        for (guint c = 0; c < gst_value_array_get_size(row); ++c) {
            weights.push_back(g_value_get_float(gst_value_array_get_value(row, c)));
        }
        if (weights.empty() || (!rows.empty() && weights.size() != rows[0].size()) ||
            weights.size() > 8) {
            ok = false;
        }
        rows.push_back(weights);
    }
    if (rows.size() > 8) ok = false;
    if (!ok) {
        g_warning(
            "audioconverter: a mix-matrix has 1 to 8 rows of the same 1 to 8 weights; "
            "the matrix is not changed");
        return;
    }
    GST_OBJECT_LOCK(self);
    self->state->rows = rows;
    GST_OBJECT_UNLOCK(self);
    gst_base_transform_reconfigure_sink(GST_BASE_TRANSFORM(self));
}

void get_property(GObject *object, guint id, GValue *value, GParamSpec *param) {
    AudioconverterElement *self = self_of(object);
    if (id == PROP_QUALITY) {
        GST_OBJECT_LOCK(self);
        g_value_set_enum(value, static_cast<gint>(self->state->quality));
        GST_OBJECT_UNLOCK(self);
        return;
    }
    if (id != PROP_MIX_MATRIX) {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, param);
        return;
    }
    std::vector<std::vector<double>> rows = rows_of(self);
    for (const std::vector<double> &weights : rows) {
        GValue row = G_VALUE_INIT;
        g_value_init(&row, GST_TYPE_ARRAY);
        for (double w : weights) {
            GValue weight = G_VALUE_INIT;
            g_value_init(&weight, G_TYPE_FLOAT);
            g_value_set_float(&weight, static_cast<float>(w));
            gst_value_array_append_and_take_value(&row, &weight);
        }
        gst_value_array_append_and_take_value(value, &row);
    }
}

void finalize(GObject *object) {
    AudioconverterElement *self = self_of(object);
    delete self->state;
    self->state = nullptr;
    G_OBJECT_CLASS(audioconverter_element_parent_class)->finalize(object);
}

}  // namespace

static void audioconverter_element_class_init(AudioconverterElementClass *klass) {
    GObjectClass *object_class = G_OBJECT_CLASS(klass);
    GstElementClass *element_class = GST_ELEMENT_CLASS(klass);
    GstBaseTransformClass *transform_class = GST_BASE_TRANSFORM_CLASS(klass);

    GST_DEBUG_CATEGORY_INIT(audioconverter_debug, "audioconverter", 0, "one-pass audio conversion");

    object_class->set_property = set_property;
    object_class->get_property = get_property;
    object_class->finalize = finalize;
    g_object_class_install_property(
        object_class, PROP_MIX_MATRIX,
        gst_param_spec_array(
            "mix-matrix", "Input/output channels matrix",
            "Weights of the input channels (columns) in each output channel (rows), "
            "used as given, with no scaling",
            gst_param_spec_array(
                "matrix-rows", "rows", "rows",
                g_param_spec_float(
                    "matrix-cols", "cols", "cols", -G_MAXFLOAT, G_MAXFLOAT, 0.0f,
                    static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)),
                static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)),
            static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));

    g_object_class_install_property(
        object_class, PROP_QUALITY,
        g_param_spec_enum("quality", "Resampling quality",
                          "The resampling filter: high (within 0.1 dB up to 0.907 of the lower "
                          "Nyquist frequency, 120 dB down above it), very-high (0.01 dB, 170 dB) "
                          "or fixed (the library's audioConverterNew filter); all exact, with no "
                          "delay",
                          quality_type(), AUDIO_CONVERTER_QUALITY_HIGH,
                          static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));

    GstCaps *sink_caps = sink_template_caps();
    GstCaps *src_caps = src_template_caps();
    gst_element_class_add_pad_template(
        element_class, gst_pad_template_new("sink", GST_PAD_SINK, GST_PAD_ALWAYS, sink_caps));
    gst_element_class_add_pad_template(
        element_class, gst_pad_template_new("src", GST_PAD_SRC, GST_PAD_ALWAYS, src_caps));
    gst_caps_unref(sink_caps);
    gst_caps_unref(src_caps);
    gst_element_class_set_static_metadata(
        element_class, "Audio converter (one pass)", "Filter/Converter/Audio",
        "Converts sample format, channel layout and sample rate of raw audio and SMPTE 302M "
        "packets in one exact pass",
        "audioconverter");

    transform_class->transform_caps = transform_caps;
    transform_class->fixate_caps = fixate_caps;
    transform_class->set_caps = set_caps;
    transform_class->submit_input_buffer = submit_input_buffer;
    transform_class->generate_output = generate_output;
    transform_class->sink_event = sink_event;
    transform_class->stop = stop;
    transform_class->query = query;
    transform_class->passthrough_on_same_caps = TRUE;
}

static void audioconverter_element_init(AudioconverterElement *self) {
    self->state = new element_state();
    GstPad *sink = GST_BASE_TRANSFORM_SINK_PAD(self);
    self->state->base_chain = GST_PAD_CHAINFUNC(sink);
    gst_pad_set_chain_function(sink, chain);
}

gboolean audioconverter_element_register(GstPlugin *plugin) {
    return gst_element_register(plugin, "audioconverter", GST_RANK_NONE,
                                audioconverter_element_get_type());
}
