// Stream formats: the table of stream_format.h and the caps it reads and
// writes.
#include "stream_format.h"

#include "audio_converter.h"
#include "channel_positions.h"

#include <cstring>

namespace audioconverter_gst {

namespace {

// One row ties a GStreamer format name to the library's format code and bits. Lookups run both
// ways, so each name and each pair of code and bits may occur once; of two equal keys only the
// first row would be found.
struct raw_format {
    const char *name;
    uint8_t format;
    uint8_t bits;
    // Kept apart from `bits` because the container can be wider than the sample: S20BE holds 20
    // bits in 3 bytes.
    uint8_t bytes;  // per sample
    bool is_float;
    bool big_endian;
};

// In the order fixation prefers among equals.
constexpr raw_format raw_formats[] = {
    {"S16LE", FORMAT_PCM, 16, 2, false, false},   {"S24LE", FORMAT_PCM, 24, 3, false, false},
    {"S32LE", FORMAT_PCM, 32, 4, false, false},   {"F32LE", FORMAT_FLOAT, 32, 4, true, false},
    {"U8", FORMAT_PCM, 8, 1, false, false},       {"S16BE", FORMAT_PCM_BE, 16, 2, false, true},
    {"S20BE", FORMAT_PCM_BE, 20, 3, false, true}, {"S24BE", FORMAT_PCM_BE, 24, 3, false, true},
};

// Has to name the same formats as raw_formats. The template caps are built from this list, so a
// name without a row there would be offered to peers and then refused by find_raw.
constexpr const char *raw_format_name_list[] = {"S16LE", "S24LE", "S32LE", "F32LE",
                                                "U8",    "S16BE", "S20BE", "S24BE"};

// Takes null because gst_structure_get_string returns null for an absent field; the caller then
// reports the format as unsupported.
const raw_format *find_raw(const char *name) {
    if (name == nullptr) return nullptr;
    for (const raw_format &f : raw_formats) {
        if (std::strcmp(f.name, name) == 0) return &f;
    }
    return nullptr;
}

// The code is part of the key, since bits alone are ambiguous: 24 bits is S24LE under FORMAT_PCM
// and S24BE under FORMAT_PCM_BE, and 32 bits is S32LE or F32LE.
const raw_format *find_raw(uint8_t format, uint8_t bits) {
    for (const raw_format &f : raw_formats) {
        if (f.format == format && f.bits == bits) return &f;
    }
    return nullptr;
}

std::string raw_caps_text() {
    std::string formats;
    for (const char *name : raw_format_name_list) {
        // The separator goes before each name but the first, so the list has no trailing comma for
        // the caps parser to trip on.
        formats += (formats.empty() ? "" : ", ") + std::string(name);
    }
    return "audio/x-raw, format=(string){ " + formats +
           " }, layout=(string)interleaved, rate=(int)[ 1, 2147483647 ], channels=(int)[ 1, 8 ]";
}

}  // namespace

uint32_t stream_format::frame_bytes() const {
    // Each sample takes four bits more than its depth, so a pair of 16 bits is 2 * 20 = 40 bits or
    // 5 bytes, and pairs of 20 and 24 bits are 6 and 7. Six channels of 20 bits make 3 * 6 = 18
    // bytes. A stream not read yet has 0 channels and gives 0.
    if (aes3) return channels / 2 * (bits == 16 ? 5u : bits == 20 ? 6u : 7u);
    const raw_format *f = find_raw(format, bits);
    return f != nullptr ? uint32_t{f->bytes} * channels : 0;
}

// gst_format is not compared: for raw audio it follows from format and bits, and comparing the
// pointers would say nothing more.
bool stream_format::operator==(const stream_format &other) const {
    return aes3 == other.aes3 && format == other.format && bits == other.bits &&
           channels == other.channels && mask == other.mask && rate == other.rate;
}

GstCaps *sink_template_caps() {
    // The bare media type puts no limit on fields, so 302M caps that lack channels or bits still
    // intersect with it.
    std::string text = raw_caps_text() + "; " + smpte302m_media_type;
    return gst_caps_from_string(text.c_str());
}

GstCaps *src_template_caps() {
    std::string text = raw_caps_text() + "; " + smpte302m_media_type +
                       ", rate=(int)[ 1, 2147483647 ], channels=(int){ 2, 4, 6, 8 }, "
                       "bits=(int){ 16, 20, 24 }";
    return gst_caps_from_string(text.c_str());
}

const char *const *raw_format_names() { return raw_format_name_list; }
int raw_format_count() { return static_cast<int>(std::size(raw_format_name_list)); }

bool raw_format_traits(const char *gst_format, int &depth, bool &is_float, bool &big_endian) {
    const raw_format *f = find_raw(gst_format);
    if (f == nullptr) return false;
    depth = f->bits;
    is_float = f->is_float;
    big_endian = f->big_endian;
    return true;
}

std::optional<stream_format> stream_format_from_structure(const GstStructure *structure,
                                                          std::string &message) {
    stream_format stream;
    int rate = 0;
    int channels = 0;
    if (gst_structure_has_name(structure, smpte302m_media_type)) {
        stream.aes3 = true;
        stream.format = FORMAT_AES3;
        // Set first and replaced only when the caps carry a rate, so a stream without that field
        // still has a usable one.
        stream.rate = smpte302m_default_rate;
        if (gst_structure_get_int(structure, "rate", &rate)) {
            if (rate < 1) {
                message = "Invalid rate " + std::to_string(rate);
                return std::nullopt;
            }
            stream.rate = static_cast<uint32_t>(rate);
        }
        int bits = 0;
        // Channels and bits are taken only as a pair. If either is absent both stay 0, which tells
        // the user of the result to wait for a packet header.
        if (gst_structure_get_int(structure, "channels", &channels) &&
            gst_structure_get_int(structure, "bits", &bits)) {
            if (channels < 2 || channels > 8 || channels % 2 != 0 ||
                (bits != 16 && bits != 20 && bits != 24)) {
                message = "SMPTE 302M carries 2, 4, 6 or 8 channels of 16, 20 or 24 bits, not " +
                          std::to_string(channels) + " of " + std::to_string(bits);
                return std::nullopt;
            }
            stream.channels = static_cast<uint8_t>(channels);
            stream.bits = static_cast<uint8_t>(bits);
            // 302M caps carry no channel positions, so the library's default layout for the count
            // stands in for them.
            stream.mask = library_default_mask(stream.channels);
        }
        return stream;
    }
    if (!gst_structure_has_name(structure, "audio/x-raw")) {
        message = std::string("Unsupported media type ") + gst_structure_get_name(structure);
        return std::nullopt;
    }
    const raw_format *f = find_raw(gst_structure_get_string(structure, "format"));
    if (f == nullptr) {
        const char *name = gst_structure_get_string(structure, "format");
        message = std::string("Unsupported sample format ") + (name != nullptr ? name : "(none)");
        return std::nullopt;
    }
    const char *layout = gst_structure_get_string(structure, "layout");
    // An absent layout is accepted as interleaved; only a field that says otherwise is refused.
    if (layout != nullptr && std::strcmp(layout, "interleaved") != 0) {
        message = "The converter takes interleaved audio only";
        return std::nullopt;
    }
    if (!gst_structure_get_int(structure, "rate", &rate) || rate < 1 ||
        !gst_structure_get_int(structure, "channels", &channels)) {
        message = "The caps give no rate or no channel count";
        return std::nullopt;
    }
    guint64 gst_mask = 0;
    bool has_mask =
        gst_structure_get(structure, "channel-mask", GST_TYPE_BITMASK, &gst_mask, nullptr) != 0;
    // A count that does not fit in 8 bits is passed as 0, because a plain cast would wrap it: 258
    // would look like stereo.
    std::optional<uint32_t> mask =
        library_mask_from_gst(static_cast<uint8_t>(channels < 0 || channels > 255 ? 0 : channels),
                              has_mask, gst_mask, message);
    if (!mask) return std::nullopt;
    stream.format = f->format;
    stream.bits = f->bits;
    // Points at the string literal in the static table and not into the structure, so it stays
    // valid after the caps are freed and in copies of the result.
    stream.gst_format = f->name;
    stream.channels = static_cast<uint8_t>(channels);
    stream.mask = *mask;
    stream.rate = static_cast<uint32_t>(rate);
    return stream;
}

GstCaps *caps_from_stream_format(const stream_format &stream) {
    if (stream.aes3) {
        return gst_caps_new_simple(
            smpte302m_media_type, "rate", G_TYPE_INT, static_cast<int>(stream.rate), "channels",
            G_TYPE_INT, int{stream.channels}, "bits", G_TYPE_INT, int{stream.bits}, nullptr);
    }
    const raw_format *f = find_raw(stream.format, stream.bits);
    GstCaps *caps = gst_caps_new_simple(
        "audio/x-raw", "format", G_TYPE_STRING, f != nullptr ? f->name : "", "layout",
        G_TYPE_STRING, "interleaved", "rate", G_TYPE_INT, static_cast<int>(stream.rate), "channels",
        G_TYPE_INT, int{stream.channels}, nullptr);
    uint64_t gst_mask = gst_mask_from_library(stream.mask);
    // A zero mask leaves the field out, so the caps make no statement about positions.
    if (gst_mask != 0) {
        gst_caps_set_simple(caps, "channel-mask", GST_TYPE_BITMASK, gst_mask, nullptr);
    }
    return caps;
}

}  // namespace audioconverter_gst
