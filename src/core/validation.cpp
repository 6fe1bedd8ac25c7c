// Settings validation: a fixed sequence of checks on a private copy of the
// record with its defaults applied; the first check that fails ends it with
// one numbered message (order-map mismatches are refused silently).
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "audio_converter.h"
#include "core/pipeline.h"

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

bool is_one_of(unsigned value, std::initializer_list<unsigned> allowed) {
    for (unsigned a : allowed)
        if (value == a) return true;
    return false;
}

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

int check_formats(const audio_converter_settings &s, audio_converter_printer print) {
    if (s.in_format == FORMAT_AES3) {
        if (!is_one_of(s.in_channels, {2, 4, 6, 8}))
            return print("V05:Invalid intput channels number (%d) for AES3, range is 2, 4, 6, 8.",
                         int(s.in_channels)), 1;
        if (!is_one_of(s.in_bits, {16, 20, 24}))
            return print("V06:Invalid intput bits per sample (%d) for AES3, range is 16, 20, 24.",
                         int(s.in_bits)), 1;
    }
    if (s.out_format == FORMAT_AES3) {
        if (!is_one_of(s.out_channels, {2, 4, 6, 8}))
            return print("V07:Invalid output channels number (%d) for AES3, range is 2, 4, 6, 8.",
                         int(s.out_channels)), 1;
        if (!is_one_of(s.out_bits, {16, 20, 24}))
            return print("V08:Invalid output bits per sample (%d) for AES3, range is 16, 20, 24.",
                         int(s.out_bits)), 1;
    }
    if (s.in_format == FORMAT_PCM && !is_one_of(s.in_bits, {8, 16, 24, 32}))
        return print("V09:Invalid intput bits per sample (%d) for PCM, range is 8, 16, 24, 32.",
                     int(s.in_bits)), 1;
    if (s.out_format == FORMAT_PCM && !is_one_of(s.out_bits, {8, 16, 24, 32}))
        return print("V10:Invalid output bits per sample (%d) for PCM, range is 8, 16, 24, 32.",
                     int(s.out_bits)), 1;
    if (s.in_format == FORMAT_FLOAT && s.in_bits != 32)
        return print("V09:Invalid intput bits per sample (%d) for FLOAT, should be 32.",
                     int(s.in_bits)), 1;
    if (s.out_format == FORMAT_FLOAT && s.out_bits != 32)
        return print("V10:Invalid output bits per sample (%d) for FLOAT, should be 32.",
                     int(s.out_bits)), 1;
    const bool in_be = s.in_format == FORMAT_PCM_GROUPED || s.in_format == FORMAT_PCM_BE;
    const bool out_be = s.out_format == FORMAT_PCM_GROUPED || s.out_format == FORMAT_PCM_BE;
    if (in_be && !is_one_of(s.in_bits, {16, 20, 24}))
        return print("V11:Invalid input bits per sample (%d), range is 16, 20, 24.",
                     int(s.in_bits)), 1;
    if (out_be && !is_one_of(s.out_bits, {16, 20, 24}))
        return print("V12:Invalid output bits per sample (%d), range is 16, 20, 24.",
                     int(s.out_bits)), 1;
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
        return print("V15:Invalid channel mask (%d) for (%d) input channels.",
                     int(s.in_channel_mask), int(s.in_channels)), 1;
    if (positions_in(s.out_channel_mask) != s.out_channels)
        return print("V16:Invalid channel mask (%d) for (%d) output channels.",
                     int(s.out_channel_mask), int(s.out_channels)), 1;
    return 0;
}

}  // namespace
}  // namespace audioconverter

extern "C" AUDIOCONVERTER_API int audioConverterCheckSettings(resource_lookup lookup,
                                                              const audio_converter_settings *settings,
                                                              int /*reserved1*/, int /*reserved2*/) {
    using namespace audioconverter;
    const audio_converter_printer print = validation_printer(lookup);
    if (settings == nullptr) return 1;

    audio_converter_settings s;
    std::memcpy(&s, settings, sizeof s);

    if (s.in_channels == 0 || s.in_channels > 8)
        return print("V01:Invalid input channels number (%d), range is 1 .. %d.", int(s.in_channels), 8), 1;
    apply_setting_defaults(&s);
    if (s.out_channels > 8)
        return print("V02:Invalid output channels number (%d), range is 1 .. %d.", int(s.out_channels), 8), 1;
    if (s.in_format == 0 || s.in_format > 5)
        return print("V03:Invalid input format (%d), range is 1 .. 5.", int(s.in_format)), 1;
    if (s.out_format > 5)
        return print("V04:Invalid output format (%d), range is 1 .. 5.", int(s.out_format)), 1;
    if (check_formats(s, print)) return 1;
    if (s.in_sample_rate == 0)
        return print("V13:Invalid input sample rate (%d).", int(s.in_sample_rate)), 1;
    if (check_channels(s, print)) return 1;
    if (s.out_frame_size == 0)
        return print("V17:Invalid out frame size (%d).", int(s.out_frame_size)), 1;
    return 0;
}
