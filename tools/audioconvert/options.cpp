// Command-line parsing. Options take their value as the next argument or
// after '=' (long options) or attached (short options); "--" ends the
// options and "-" alone names standard input or output.
#include "options.h"

#include <sndfile.h>

#include <charconv>
#include <limits>
#include <string_view>

#include "audio_converter.h"
#include "downmix.h"
#include "errors.h"
#include "layouts.h"

namespace audioconvert {
namespace {

using apply_fn = void (*)(options &, std::string_view value, std::string_view name);

// One row of the option table. A row whose names is nullptr is a group heading: its help is the
// title and its apply stays null. The two find functions skip such rows, so apply is called only
// on real options. The fields are filled by position, so their order has to match the table's
// initializers.
struct option_entry {
    const char *names;  // "--rate", or "--rate --out-rate" with aliases
    char short_name;    // 0 when none
    // Also steers the parser: with nullptr an attached value is an error and the next argument is
    // left alone.
    const char *value;  // name of the value, nullptr for a flag
    const char *help;
    const char *default_text;
    // Gets the name as the user typed it, so an error cites the alias used. The value is only a
    // view of the argument, so text that is to be kept is copied into a string.
    apply_fn apply;
};

struct format_entry {
    const char *name;
    uint8_t code;
};
// Read in both directions, by format_code from name to code and by format_name back. The error
// text in format_code lists the names separately and has to follow a change here.
constexpr format_entry format_names[] = {
    {"pcm", FORMAT_PCM},       {"pcm-grouped", FORMAT_PCM_GROUPED},
    {"pcm-be", FORMAT_PCM_BE}, {"aes3", FORMAT_AES3},
    {"float", FORMAT_FLOAT},
};

// Being [[noreturn]], it may end functions such as format_code and layout_mask without a return
// value after it.
[[noreturn]] void bad_value(std::string_view name, std::string_view value, const std::string &why) {
    throw usage_error("invalid value '" + std::string(value) + "' for " + std::string(name) + ": " +
                      why);
}

// Accepts plain decimal digits only, with both bounds included.
uint64_t parse_number(std::string_view name, std::string_view value, uint64_t low, uint64_t high) {
    uint64_t number = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    // from_chars stops at the first character that is no digit, so the end is compared to refuse
    // "48x". A sign, a leading blank and a number beyond 64 bits are refused here too.
    if (value.empty() || error != std::errc() || end != value.data() + value.size())
        bad_value(name, value, "expected a whole number");
    if (number < low || number > high)
        bad_value(name, value, "expected " + std::to_string(low) + " to " + std::to_string(high));
    return number;
}

unsigned small_number(std::string_view name, std::string_view value) {
    // The bound of 255 covers bit depths and channel counts alike. What the conversion can really
    // handle is not decided here.
    return unsigned(parse_number(name, value, 1, 255));
}

// Hertz, or kilohertz with a 'k' ("44.1k", "48k"): a whole number of hertz.
unsigned rate(std::string_view name, std::string_view value) {
    constexpr uint64_t highest = std::numeric_limits<uint32_t>::max();
    // A lone "k" is too short for the kilohertz form and goes to parse_number, which refuses it.
    if (value.size() < 2 || (value.back() != 'k' && value.back() != 'K'))
        return unsigned(parse_number(name, value, 1, highest));
    std::string_view number = value.substr(0, value.size() - 1);
    const size_t dot = number.find('.');
    std::string_view whole = number.substr(0, dot), fraction;
    // fraction stays empty both without a dot and with a trailing one; the test of dot below tells
    // them apart, so "48k" passes and "48.k" does not.
    if (dot != std::string_view::npos) fraction = number.substr(dot + 1);
    if (whole.empty() || fraction.size() > 3 || (dot != std::string_view::npos && fraction.empty()))
        bad_value(name, value,
                  "expected hertz (44100) or kilohertz with at most three decimals (44.1k)");
    // The limit of 4294967 kilohertz turns away values whose hertz could not fit 32 bits before
    // they are multiplied.
    const uint64_t kilo = parse_number(name, whole, 0, highest / 1000);
    uint64_t part = fraction.empty() ? 0 : parse_number(name, fraction, 0, 999);
    // Scales the fraction to thousandths by the number of digits written, so leading zeros count.
    // "44.1k" gives 1, multiplied twice to 100, and 44100 Hz; "22.05k" gives 5, multiplied once to
    // 50, and 22050 Hz.
    for (size_t digits = fraction.size(); digits < 3; ++digits) part *= 10;
    const uint64_t hertz = kilo * 1000 + part;
    // Needed although both parts were checked: "0k" yields 0, and "4294967.296k" passes each check
    // but is one hertz above the limit.
    if (hertz < 1 || hertz > highest) bad_value(name, value, "expected 1 Hz to 4294967295 Hz");
    return unsigned(hertz);
}

uint8_t format_code(std::string_view name, std::string_view value) {
    // The match is exact, so upper case or a shortened name falls through to the error.
    for (const format_entry &f : format_names)
        if (value == f.name) return f.code;
    bad_value(name, value, "expected pcm, pcm-be, pcm-grouped, aes3 or float");
}

uint32_t layout_mask(std::string_view name, std::string_view value) {
    // parse_layout takes names and numbers; an empty result is the only sign of failure, which
    // becomes a usage error here.
    if (auto mask = parse_layout(value)) return *mask;
    bad_value(name, value, "expected a layout name (see below) or a mask such as 0x3F");
}

std::vector<int> order_list(std::string_view name, std::string_view value) {
    std::vector<int> places;
    size_t start = 0;
    // The <= lets a value that is empty or ends in a comma run once more with an empty item, which
    // is then refused. For "1,2," the last round starts at 4, the size; for "1,2" start becomes 4,
    // past the size of 3, and the loop ends.
    while (start <= value.size()) {
        size_t comma = value.find(',', start);
        if (comma == std::string_view::npos) comma = value.size();
        std::string_view item = value.substr(start, comma - start);
        int place = 0;
        // Parsed as int and then held to -128..127, the range of an order_map entry, so that a
        // later narrowing cannot change the value.
        auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), place);
        if (item.empty() || error != std::errc() || end != item.data() + item.size() ||
            place < -128 || place > 127)
            bad_value(name, value, "expected places separated by commas, such as 1,2,5,6,3,4");
        places.push_back(place);
        start = comma + 1;
    }
    // Only the upper limit is checked. Whether the count suits the layout cannot be told yet, as
    // the layout option may come later on the command line.
    if (places.size() > max_channels) bad_value(name, value, "at most 8 entries");
    return places;
}

// The single source for parsing, --help and the manual page. Rows appear in the help in this
// order, and a heading covers the rows up to the next one. A new option needs just a row here,
// with a long name and a short letter not used elsewhere, as the searches return the first match.
const option_entry option_table[] = {
    {nullptr, 0, nullptr,
     "Input (a file is read through libsndfile unless --in-format is given):", nullptr, nullptr},
    {"--in-format", 0, "FMT",
     "read a raw stream in one of the library's formats: pcm (little-endian), pcm-be "
     "(big-endian), pcm-grouped (big-endian in pairs of frames), aes3 (AES3 data packets), "
     "float (32-bit little-endian)",
     "a file; its type is read from its content",
     [](options &o, std::string_view v, std::string_view n) { o.in_format = format_code(n, v); }},
    {"--in-bits", 0, "N", "bits per sample of the raw input",
     "32 for float, none (required) otherwise",
     [](options &o, std::string_view v, std::string_view n) { o.in_bits = small_number(n, v); }},
    {"--in-rate", 0, "HZ", "sample rate of the raw input, in Hz or with k (48k)",
     "none (required with --in-format)",
     [](options &o, std::string_view v, std::string_view n) { o.in_rate = rate(n, v); }},
    {"--in-channels", 0, "N", "channels of the raw input",
     "the count of --in-layout, else none (required)",
     [](options &o, std::string_view v, std::string_view n) {
         // Counts above 8 pass although a layout names at most 8 positions, since larger files can
         // convert in groups when nothing is mixed.
         o.in_channels = small_number(n, v);
     }},
    {"--in-layout", 0, "LAYOUT", "the input's channel layout, a name or a mask",
     "the file's channel map, else the library's default for the count",
     [](options &o, std::string_view v, std::string_view n) { o.in_mask = layout_mask(n, v); }},
    {"--in-order", 0, "LIST",
     "place of each input position in the frame, from position 0 up (e.g. 1,2,5,6,3,4: the "
     "frame carries FL FR BL BR FC LFE), or all 8 entries of the order map",
     "the file's channel map, else the positions in ascending order",
     [](options &o, std::string_view v, std::string_view n) { o.in_order = order_list(n, v); }},

    {nullptr, 0, nullptr, "Output:", nullptr, nullptr},
    {"--rate --out-rate", 'r', "HZ", "output sample rate, in Hz or with k: 44100, 44.1k, 48k, 96k",
     "the input rate",
     [](options &o, std::string_view v, std::string_view n) { o.out_rate = rate(n, v); }},
    {"--channels --out-channels", 'c', "N",
     "output channel count; 1 is a mono mix of every input channel (the library's fold into "
     "its centre position), not the first channel",
     "the count of --layout, else the input count",
     [](options &o, std::string_view v, std::string_view n) {
         o.out_channels = small_number(n, v);
     }},
    {"--bits --out-bits", 'b', "N",
     "bits per output sample; 16 or fewer from a deeper input are dithered (--dither)",
     "the input's; 24 when a file takes PCM from 20-bit or float input, and when the "
     "output type cannot hold the input's (float or 32 bits into FLAC, with a note)",
     [](options &o, std::string_view v, std::string_view n) { o.out_bits = small_number(n, v); }},
    {"--layout --out-layout", 0, "LAYOUT", "the output's channel layout, a name or a mask",
     "the input layout when the count stays, else the default for the count",
     [](options &o, std::string_view v, std::string_view n) { o.out_mask = layout_mask(n, v); }},
    {"--out-order", 0, "LIST", "place of each output position in the frame, as --in-order",
     "the positions in ascending order",
     [](options &o, std::string_view v, std::string_view n) { o.out_order = order_list(n, v); }},
    {"--out-format", 0, "FMT",
     "the output's sample format, a name of --in-format; a file takes pcm or float, a raw "
     "output any (OUTPUT named .raw, .pcm or .aes3, of no known type, or '-')",
     "pcm in files, the input's format in raw streams",
     [](options &o, std::string_view v, std::string_view n) { o.out_format = format_code(n, v); }},
    {"--out-type", 0, "TYPE",
     "output file type: wav (WAV, WAVE_FORMAT_EXTENSIBLE when needed, RF64 when too large), "
     "wavex, rf64, w64, aiff, caf, flac, au, raw",
     "from the extension of OUTPUT; for '-' raw when a raw format is given, else wav",
     [](options &o, std::string_view v, std::string_view) { o.out_type = std::string(v); }},
    {"--force", 0, nullptr, "replace an existing read-only OUTPUT", "refuse it",
     [](options &o, std::string_view, std::string_view) { o.force = true; }},
    {"--float", 0, nullptr,
     "write 32-bit float samples into the output file (WAV files get the extensible header "
     "and a fact chunk)",
     "integer PCM, float when the input is float and --bits is not given",
     [](options &o, std::string_view, std::string_view) { o.float_samples = true; }},

    {nullptr, 0, nullptr, "Conversion:", nullptr, nullptr},
    {"--matrix", 0, "FILE",
     "mix through the 8x8 matrix in FILE: 8 rows of 8 numbers, row r the input position r, "
     "column c the output position c ('#' starts a comment); used when the layouts differ",
     "the library's matrix built from the two layouts",
     [](options &o, std::string_view v, std::string_view) { o.matrix_file = std::string(v); }},
    {"--downmix", 0, "NAME",
     "how more channels fold into fewer: itu (ITU-R BS.775, into mono or any layout up to "
     "5.1: positions the output has keep weight 1, the centre into the fronts and the "
     "surrounds into the fronts (Lo/Ro) or into the surround pair at -3 dB, 7.1's side pair "
     "into the surrounds with the back pair, the LFE dropped where the output has none; a "
     "fold into the fronts alone is scaled so that a full-scale input cannot clip, one that "
     "keeps surrounds keeps every level) or library (the library's matrix: surrounds into "
     "both sides, in anti-phase on the left, the LFE mixed in, scaled to the largest output)",
     "itu for a fold into mono or a layout up to 5.1, else library",
     [](options &o, std::string_view v, std::string_view n) {
         // Only tests the name, so that a mistake is reported against the option; the text itself
         // is stored and the parsed result dropped.
         if (v.empty() || !parse_downmix(std::string(v)))
             bad_value(n, v, "expected library or itu");
         o.downmix = std::string(v);
     }},
    {"--dither", 0, "NAME",
     "none: fewer bits truncate (the library's exact result); tpdf: triangular dither of "
     "+-1 LSB of the output depth, then rounding, when the depth shrinks or the samples are "
     "recomputed (rate, mix, float input); PCM output only",
     "tpdf when PCM output of 16 bits or fewer comes from deeper or float input, else none",
     [](options &o, std::string_view v, std::string_view n) {
         // Any other word is refused first, so the comparison below can treat everything that is
         // not tpdf as none.
         if (v != "none" && v != "tpdf") bad_value(n, v, "expected none or tpdf");
         o.dither = v == "tpdf";
     }},
    {"--quality", 0, "NAME",
     "the resampling filter: high (within 0.1 dB up to 0.907 of the lower Nyquist frequency, "
     "20 kHz at 44.1 kHz, everything above it 120 dB down), very-high (0.01 dB, 170 dB) or "
     "fixed (the filter hosts of the library get from audioConverterNew: -0.28 dB at 20 kHz, "
     "about 14 dB down just above the Nyquist frequency); all three exact, with no delay",
     "high",
     [](options &o, std::string_view v, std::string_view n) {
         // Maps the names to the library's own constants; a name added here also belongs in the
         // error text and the help.
         if (v == "fixed")
             o.quality = AUDIO_CONVERTER_QUALITY_FIXED;
         else if (v == "high")
             o.quality = AUDIO_CONVERTER_QUALITY_HIGH;
         else if (v == "very-high")
             o.quality = AUDIO_CONVERTER_QUALITY_VERY_HIGH;
         else
             bad_value(n, v, "expected fixed, high or very-high");
     }},
    {"--dither-seed", 0, "N", "seed of the dither's generator: the same seed, the same output", "1",
     [](options &o, std::string_view v, std::string_view n) {
         // The bounds span all of uint64_t, so 0 is a valid seed and only text that is no 64-bit
         // number fails.
         o.dither_seed = parse_number(n, v, 0, std::numeric_limits<uint64_t>::max());
     }},
    {"--frame-size", 0, "BYTES",
     "the most bytes of one write into the output (for aes3 the "
     "payload of one packet)",
     "4096",
     [](options &o, std::string_view v, std::string_view n) {
         // The upper bound is 2^26, or 67108864 bytes, which makes the cast to 32 bits lossless.
         // Zero passes this check.
         o.frame_size = uint32_t(parse_number(n, v, 0, uint64_t(1) << 26));
     }},
    {"--discard-tail", 0, nullptr,
     "drop the frames the resampler still holds at the end instead of flushing them", "flush them",
     [](options &o, std::string_view, std::string_view) { o.discard_tail = true; }},
    {"--split-channels", 0, nullptr,
     "write one mono file per output channel; \"%d\" in OUTPUT becomes the channel number "
     "(from 1), else \".N\" goes before the extension",
     "one interleaved output",
     [](options &o, std::string_view, std::string_view) { o.split_channels = true; }},
    {"--join-channels", 0, nullptr,
     "read one mono file per input channel: INPUT1 INPUT2 ... OUTPUT, in the order of the "
     "input's frame",
     "one interleaved input",
     [](options &o, std::string_view, std::string_view) { o.join_channels = true; }},

    {"--no-metadata", 0, nullptr,
     "do not copy the input's tags (WAV LIST/INFO, AIFF, FLAC/Vorbis comments, CAF) and "
     "broadcast information (BWF bext, its time reference moved to the new rate)",
     "copy every tag and the broadcast information the output type can hold",
     [](options &o, std::string_view, std::string_view) { o.no_metadata = true; }},

    {"--allow-truncated", 0, nullptr,
     "exit 0 when an input holds less than its header promises (it is converted as far as it "
     "goes, with a warning either way)",
     "exit 1 for a truncated input",
     [](options &o, std::string_view, std::string_view) { o.allow_truncated = true; }},

    {nullptr, 0, nullptr, "Many files (audioconvert [OPTIONS] INPUT... --output-dir DIR):", nullptr,
     nullptr},
    {"--output-dir", 0, "DIR",
     "convert every INPUT into DIR (made when missing) under its own name, the extension that "
     "of --out-type when given; one line per file, then a summary; a failed file does not "
     "stop the others, and the exit status is 1 when any failed",
     "one INPUT and one OUTPUT",
     [](options &o, std::string_view v, std::string_view) { o.output_dir = std::string(v); }},
    {"--jobs", 'j', "N", "run N conversions at once with --output-dir",
     "the processors the process may run on (its affinity mask)",
     [](options &o, std::string_view v, std::string_view n) {
         // At least one job, and at most 1024, so a mistyped number cannot ask for an absurd count
         // of conversions.
         o.jobs = unsigned(parse_number(n, v, 1, 1024));
     }},

    {nullptr, 0, nullptr, "Program:", nullptr, nullptr},
    {"--info", 0, nullptr,
     "print what the conversion will be (both sides after the defaults, channel stage and "
     "weights, L/M and filter length, dither, metadata) and exit without converting; with "
     "one FILE alone, what it holds (type, sample type and depth, rate, channels and "
     "layout, frames and duration, tags), as soxi prints",
     "convert", [](options &o, std::string_view, std::string_view) { o.info = true; }},
    {"--quiet", 'q', nullptr, "no progress bar",
     "a progress bar when standard error is a terminal and the input length is known",
     [](options &o, std::string_view, std::string_view) { o.quiet = true; }},
    {"--summary", 0, nullptr,
     "after converting, print one line about the result (to standard error when OUTPUT is '-')",
     "off", [](options &o, std::string_view, std::string_view) { o.summary = true; }},
    {"--help", 'h', nullptr, "print this help and exit", nullptr,
     [](options &o, std::string_view, std::string_view) { o.help = true; }},
    {"--version", 'V', nullptr, "print the version and exit", nullptr,
     [](options &o, std::string_view, std::string_view) { o.version = true; }},
    {"--man-page", 0, nullptr, "print this text as a manual page (roff) and exit", nullptr,
     [](options &o, std::string_view, std::string_view) { o.man_page = true; }},
};

// Each alias of an option, separated by spaces in `names`.
bool names_match(const char *names, std::string_view wanted) {
    // Compares whole names, so an abbreviation such as "--rat" matches nothing. For "--out-rate"
    // against "--rate --out-rate", the first name differs, seven characters are dropped and the
    // second matches.
    std::string_view all(names);
    while (!all.empty()) {
        size_t space = all.find(' ');
        std::string_view one = all.substr(0, space);
        if (one == wanted) return true;
        // No further space means the last name was just compared; without this exit, npos + 1
        // would wrap to 0 and the loop would never end.
        if (space == std::string_view::npos) break;
        all.remove_prefix(space + 1);
    }
    return false;
}

// Expects the name with its dashes and without "=value", as the table spells it. The pointer
// refers to the static table and stays valid.
const option_entry *find_long(std::string_view name) {
    for (const option_entry &entry : option_table)
        if (entry.names != nullptr && names_match(entry.names, name)) return &entry;
    return nullptr;
}

const option_entry *find_short(char name) {
    // Rows without a short letter hold 0. The parser passes the character after a dash, which is
    // never 0 there, so they cannot match by accident.
    for (const option_entry &entry : option_table)
        if (entry.names != nullptr && entry.short_name == name) return &entry;
    return nullptr;
}

}  // namespace

const char *format_name(uint8_t format) {
    for (const format_entry &f : format_names)
        if (f.code == format) return f.name;
    // Codes outside the table get a word fit for messages rather than a null pointer.
    return "unknown";
}

// Walks the arguments once; options and paths may be mixed in any order. Each option is applied as
// soon as it is read and simply assigns its field, so the last of several repeats wins. Rules
// between options, such as which ones require another, are not checked here.
options parse_options(int argc, char **argv) {
    options o;
    bool only_paths = false;
    // Starts at 1 because argv[0] is the program's name.
    for (int i = 1; i < argc; ++i) {
        std::string_view arg(argv[i]);
        // The empty test must come before arg[0] is looked at. An empty argument counts as a path,
        // as does everything after "--", even when it starts with a dash.
        if (only_paths || arg == "-" || arg.empty() || arg[0] != '-') {
            o.paths.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            only_paths = true;
            continue;
        }
        const option_entry *entry = nullptr;
        std::string_view name, value;
        bool has_value = false;
        if (arg.starts_with("--")) {
            // Only the first '=' splits, so a value may contain more of them. "--rate=" counts as
            // having a value, the empty one, and is then refused by the option instead of
            // swallowing the next argument.
            size_t equals = arg.find('=');
            name = arg.substr(0, equals);
            if (equals != std::string_view::npos) {
                value = arg.substr(equals + 1);
                has_value = true;
            }
            entry = find_long(name);
        } else {
            // The value follows the letter directly: "-r48k" gives "-r" and "48k". An '=' is not
            // removed, so "-r=48k" passes "=48k" on. Short flags cannot be bundled either: "-qh"
            // is read as -q with the value "h" and refused.
            name = arg.substr(0, 2);
            entry = find_short(arg[1]);
            if (arg.size() > 2) {
                value = arg.substr(2);
                has_value = true;
            }
        }
        // Has to precede any use of entry, which is null for an unknown name.
        if (entry == nullptr) throw usage_error("unknown option '" + std::string(name) + "'");
        if (entry->value == nullptr) {
            if (has_value) throw usage_error("option '" + std::string(name) + "' takes no value");
        } else if (!has_value) {
            if (i + 1 >= argc)
                throw usage_error("option '" + std::string(name) + "' needs a value (" +
                                  entry->value + ")");
            // Takes the next argument whatever it looks like, even with a leading dash, and moves
            // i on so that the loop does not read it again as an option or path.
            value = argv[++i];
        }
        entry->apply(o, value, name);
    }
    return o;
}

// Gives the documentation code the table without the apply functions. Headings are included,
// recognisable by their null names, and the rows keep their order, on which the help's grouping
// depends.
std::vector<option_doc> option_docs() {
    std::vector<option_doc> docs;
    for (const option_entry &e : option_table)
        docs.push_back({e.names, e.short_name, e.value, e.help, e.default_text});
    return docs;
}

std::string version_text() {
    char tool_version[32];
    // These numbers come from the header the tool was compiled with; with a shared library they
    // can differ from the loaded one's, which is why both are printed.
    std::snprintf(tool_version, sizeof tool_version, "%d.%d.%d.%d", AUDIOCONVERTER_VERSION_MAJOR,
                  AUDIOCONVERTER_VERSION_MINOR, AUDIOCONVERTER_VERSION_PATCH,
                  AUDIOCONVERTER_VERSION_TWEAK);
    // The version of the library actually loaded, as it reports itself
    // (zero-padded numbers), written as the one version string is.
    char reported[13] = "";
    // Stays in place when there is no query function, when the query returns other than 0, or when
    // its text is not four numbers, so the version line can always be printed.
    std::string loaded = "unknown";
    if (const audio_converter_api_ext_query query = audioConverterGetAPIExt(1)) {
        unsigned parts[4] = {};
        if (query(4, reported) == 0 &&
            std::sscanf(reported, "%u.%u.%u.%u", &parts[0], &parts[1], &parts[2], &parts[3]) == 4)
            loaded = std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." +
                     std::to_string(parts[2]) + "." + std::to_string(parts[3]);
    }
    return "audioconvert " + std::string(tool_version) + " (audioconverter library " + loaded +
           ", " + sf_version_string() + ")\n";
}

}  // namespace audioconvert
