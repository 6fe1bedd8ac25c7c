// Settings validation: a fixed sequence of checks on a private copy of the
// record with its defaults applied; the first check that fails ends it with
// one numbered message (order-map mismatches are refused silently). What
// each format admits, and the message of each refusal, is read from the
// format's table row.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "audio_converter.h"
#include "core/settings_defaults.h"
#include "formats/formats.h"

namespace audioconverter {
namespace {

// Validation's own printer when the host gives none: the text, cut to 510
// characters, and a newline, on standard output.
int stdout_printer(const char *format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(text, 511, format, args);
    va_end(args);
    if (length < 0) length = 0;
    if (length > 510) length = 510;
    text[length] = '\n';
    text[length + 1] = '\0';
    std::fwrite(text, 1, size_t(length) + 1, stdout);
    return length + 1;
}

audio_converter_printer validation_printer(resource_lookup lookup) {
    if (lookup != nullptr) {
        if (auto found = lookup("err_printf"))
            return reinterpret_cast<audio_converter_printer>(found);
    }
    return stdout_printer;
}

unsigned positions_in(uint32_t mask) { return unsigned(__builtin_popcount(mask & 0xFFu)); }

// An order map that is given must number exactly the positions of its mask,
// each with a distinct plane from 1 to the channel count.
class order_map_check {
public:
    order_map_check(const int8_t map[8], uint32_t mask, unsigned channels)
        : map_(map), mask_(mask), channels_(channels) {}

    bool accepts(unsigned position) {
        const int e = map_[position];
        const bool present = (mask_ >> position & 1u) != 0;
        if ((e != 0) != present) return false;
        if (e < 0 || e > 8) return false;
        if (e == 0) return true;
        if (unsigned(e) > channels_ || (used_ >> e & 1u)) return false;
        used_ |= 1u << e;
        return true;
    }

private:
    const int8_t *map_;
    uint32_t mask_;
    unsigned channels_;
    unsigned used_ = 0;
};

// Prints the message of `fault` with its int argument(s); returns 1.
int refuse(audio_converter_printer print, settings_fault fault, int value) {
    print(settings_fault_message(fault), value);
    return 1;
}
int refuse(audio_converter_printer print, settings_fault fault, int value, int second) {
    print(settings_fault_message(fault), value, second);
    return 1;
}

// The channel count and depth of one side against its format's row.
int check_side(audio_converter_printer print, const admitted_settings &a, bool input,
               unsigned channels, unsigned bits) {
    if (a.channel_counts != 0 && !admits(a.channel_counts, channels))
        return refuse(print, input ? a.input_channels_fault : a.output_channels_fault,
                      int(channels));
    if (!admits(a.depths, bits))
        return refuse(print, input ? a.input_bits_fault : a.output_bits_fault, int(bits));
    return 0;
}

// Formats in increasing check order, the input side before the output side
// of the same order.
int check_formats(const audio_converter_settings &s, audio_converter_printer print) {
    const admitted_settings &in = format_facts_for(s.in_format)->admitted;
    const admitted_settings &out = format_facts_for(s.out_format)->admitted;
    const unsigned last = in.check_order > out.check_order ? in.check_order : out.check_order;
    for (unsigned order = 0; order <= last; ++order) {
        if (in.check_order == order && check_side(print, in, true, s.in_channels, s.in_bits))
            return 1;
        if (out.check_order == order && check_side(print, out, false, s.out_channels, s.out_bits))
            return 1;
    }
    return 0;
}

int check_channels(const audio_converter_settings &s, audio_converter_printer print) {
    order_map_check in_map(s.in_order, s.in_channel_mask, s.in_channels);
    order_map_check out_map(s.out_order, s.out_channel_mask, s.out_channels);
    for (unsigned i = 0; i < 8; ++i) {
        if (s.in_order_set && !in_map.accepts(i)) return 1;
        if (s.out_order_set && !out_map.accepts(i)) return 1;
    }
    if (positions_in(s.in_channel_mask) != s.in_channels)
        return refuse(print, settings_fault::input_channel_mask, int(s.in_channel_mask),
                      int(s.in_channels));
    if (positions_in(s.out_channel_mask) != s.out_channels)
        return refuse(print, settings_fault::output_channel_mask, int(s.out_channel_mask),
                      int(s.out_channels));
    return 0;
}

}  // namespace
}  // namespace audioconverter

extern "C" AUDIOCONVERTER_API int audioConverterCheckSettings(
    resource_lookup lookup, const audio_converter_settings *settings, int /*reserved1*/,
    int /*reserved2*/) {
    using namespace audioconverter;
    const audio_converter_printer print = validation_printer(lookup);
    if (settings == nullptr) return 1;

    audio_converter_settings s;
    std::memcpy(&s, settings, sizeof s);

    if (s.in_channels == 0 || s.in_channels > 8)
        return refuse(print, settings_fault::input_channels, int(s.in_channels), 8);
    apply_setting_defaults(&s);
    if (s.out_channels > 8)
        return refuse(print, settings_fault::output_channels, int(s.out_channels), 8);
    if (format_facts_for(s.in_format) == nullptr)
        return refuse(print, settings_fault::input_format, int(s.in_format));
    if (format_facts_for(s.out_format) == nullptr)
        return refuse(print, settings_fault::output_format, int(s.out_format));
    if (check_formats(s, print)) return 1;
    if (s.in_sample_rate == 0)
        return refuse(print, settings_fault::input_rate, int(s.in_sample_rate));
    if (check_channels(s, print)) return 1;
    if (s.out_frame_size == 0)
        return refuse(print, settings_fault::frame_size, int(s.out_frame_size));
    return 0;
}
