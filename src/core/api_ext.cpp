// The API extension query: a host asks the loaded build for its version
// text and platform tag, without a converter.
#include <cstring>

#include "audio_converter.h"

namespace audioconverter {
namespace {

// The version as four dot-separated decimal numbers in exactly 12
// characters: "MM.mm.pp.ttt", zero-padded.
struct version_text {
    // No room for a terminating null: 9 digits and 3 dots fill all 12 bytes, so readers must go by
    // the length.
    char text[12];
};

constexpr version_text make_version_text() {
    constexpr int parts[4] = {AUDIOCONVERTER_VERSION_MAJOR, AUDIOCONVERTER_VERSION_MINOR,
                              AUDIOCONVERTER_VERSION_PATCH, AUDIOCONVERTER_VERSION_TWEAK};
    constexpr int widths[4] = {2, 2, 2, 3};
    version_text v{};
    int at = 0;
    for (int i = 0; i < 4; ++i) {
        // Starts at the highest digit's place: width 3 gives 100, so a value of 7 comes out as 0,
        // 0, 7.
        int divisor = 1;
        for (int d = 1; d < widths[i]; ++d) divisor *= 10;
        for (int value = parts[i]; divisor > 0; divisor /= 10)
            v.text[at++] = char('0' + value / divisor % 10);
        if (i < 3) v.text[at++] = '.';
    }
    return v;
}

// Without this bound a larger number would silently lose its leading digits: 123 in a two-digit
// field would read "23".
static_assert(AUDIOCONVERTER_VERSION_MAJOR < 100 && AUDIOCONVERTER_VERSION_MINOR < 100 &&
                  AUDIOCONVERTER_VERSION_PATCH < 100 && AUDIOCONVERTER_VERSION_TWEAK < 1000,
              "the version text has room for 2, 2, 2 and 3 digits");

constexpr version_text library_version = make_version_text();
constexpr char platform_tag[14] = {'K', 'V', 'P', 'L', 'A', 'T', 'F',
                                   'O', 'R', 'M', '_', 'X', '6', '4'};

// Returns 0 once the answer is written, or 1 with nothing written for a null `out` or an unknown
// query. No size is passed, so `out` must have room for the answer: 4, 12 or 14 bytes for queries
// 3, 4 and 5.
int api_ext_query(int32_t query, void *out) {
    if (out == nullptr) return 1;
    switch (query) {
        case 3: {
            const uint32_t one = 1;
            std::memcpy(out, &one, sizeof one);
            return 0;
        }
        case 4:
            std::memcpy(out, library_version.text, sizeof library_version.text);
            return 0;
        case 5:
            std::memcpy(out, platform_tag, sizeof platform_tag);
            return 0;
        default:
            return 1;
    }
}

}  // namespace
}  // namespace audioconverter

// Any id but 1 gives null, so the host must test the pointer before calling through it.
extern "C" AUDIOCONVERTER_API audio_converter_api_ext_query audioConverterGetAPIExt(int32_t id) {
    return id == 1 ? audioconverter::api_ext_query : nullptr;
}
