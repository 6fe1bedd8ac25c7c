// The command line: what the user asked for, before it meets the input.
// Every option is one row of a table that both the parser and --help read,
// so the help always lists every option with its default.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "audio_converter.h"

namespace audioconvert {

struct options {
    std::vector<std::string> paths;  // the inputs, then the output

    // Input side. A format makes the input a raw stream.
    std::optional<uint8_t> in_format;
    std::optional<unsigned> in_bits, in_rate, in_channels;
    std::optional<uint32_t> in_mask;
    std::vector<int> in_order;

    // Output side. A format makes the output a raw stream.
    std::optional<uint8_t> out_format;
    std::optional<unsigned> out_bits, out_rate, out_channels;
    std::optional<uint32_t> out_mask;
    std::vector<int> out_order;
    std::string out_type;
    bool float_samples = false;
    bool force = false;  // replace a read-only output

    // The conversion.
    std::string matrix_file;
    std::string downmix;  // empty: the ITU fold where there is one, else the library's
    // --dither: tpdf (true) or none (false); unset, depth reductions to 16
    // bits or fewer dither.
    std::optional<bool> dither;
    uint64_t dither_seed = 1;
    // --quality: the library's resampling filter (AUDIO_CONVERTER_QUALITY_*).
    uint32_t quality = AUDIO_CONVERTER_QUALITY_HIGH;
    uint32_t frame_size = 4096;
    bool discard_tail = false;
    bool split_channels = false;
    bool join_channels = false;
    bool no_metadata = false;
    bool allow_truncated = false;

    // Many inputs at once.
    std::string output_dir;
    unsigned jobs = 0;  // 0: as many as the machine has cores

    // The program.
    bool info = false;
    bool quiet = false;
    bool summary = false;
    bool help = false;
    bool version = false;
    bool man_page = false;
};

// Throws a usage error for an unknown option, a missing or malformed value.
options parse_options(int argc, char **argv);

// The rows of the option table, for the help and the manual page: a row
// without names is the title of a group.
struct option_doc {
    const char *names;  // "--rate --out-rate": the option and its aliases
    char short_name;
    const char *value;
    const char *help;
    const char *default_text;
};
std::vector<option_doc> option_docs();

// The text of --help and the manual page audioconvert.1, made from the
// same option table and the same sections.
std::string help_text();
std::string manual_page();
std::string version_text();

// "pcm", "pcm-be", ... for a library format code.
const char *format_name(uint8_t format);

}  // namespace audioconvert
