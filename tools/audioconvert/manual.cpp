// The documentation the tool carries: --help for the terminal and the
// manual page audioconvert.1, both rendered from the option table and the
// sections below, so that the two never say different things.
#include <string>
#include <string_view>

#include "audio_converter.h"
#include "layouts.h"
#include "options.h"

namespace audioconvert {
namespace {

// Shared by both renderings: help_text puts "Usage: " or matching blanks in front, manual_page
// escapes each line for roff.
const char *const usage_lines[] = {
    "audioconvert [OPTIONS] INPUT OUTPUT",
    "audioconvert [OPTIONS] INPUT... --output-dir DIR",
    "audioconvert --info FILE",
    "audioconvert --join-channels [OPTIONS] INPUT1 INPUT2 ... OUTPUT",
};

// Broken into lines by hand, because help_text prints it as it stands; only roff fills the lines
// anew.
const char *const description =
    "Convert audio between sample formats, bit depths, channel layouts and sample\n"
    "rates in one pass. INPUT and OUTPUT are files (WAV, WAVE_FORMAT_EXTENSIBLE,\n"
    "RF64, W64, AIFF, FLAC, CAF and the other types libsndfile reads) or raw\n"
    "streams; '-' is standard input or output, '--' ends the options.\n";

// Text wrapped for the terminal; a blank line starts a paragraph, a line
// indented by two spaces is shown as it is (commands).
struct section {
    // Written without a colon and in normal case: help_text adds the colon and manual_page the
    // capitals. It goes between double quotes in the .SH line without passing through roff(), so
    // it must hold neither quotes nor backslashes.
    const char *title;
    // Has to end with a newline, since help_text starts the next section directly behind it.
    const char *text;
};

// These texts do not pass through wrap(), so their lines must already fit the terminal. The order
// here is the order of the sections in both outputs.
const section conversion_sections[] = {
    {"Bit depth",
     "Reducing to 16 bits or fewer from a deeper or float input dithers by\n"
     "default, with triangular dither of +-1 LSB of the output depth and rounding\n"
     "(the library gives 32-bit samples and the tool requantises them), from a\n"
     "seeded generator, so runs repeat. --dither none truncates as the library\n"
     "does: it keeps the top bits of each sample, which leaves an offset of about\n"
     "half a step and an error that follows the signal. Fewer bits truncate at 24\n"
     "bits unless --dither tpdf.\n"},
    {"Channels",
     "A layout that changes goes through a mixing matrix. A fold into mono or a\n"
     "layout up to 5.1 takes the ITU-R BS.775 fold by default (--downmix itu picks\n"
     "the ITU-R BS.775 fold explicitly): positions the output has keep weight 1;\n"
     "the centre goes into the fronts at -3 dB where the output has none; the\n"
     "surrounds go into the fronts at -3 dB (Lo/Ro) or into the output's surround\n"
     "pair, 7.1's side pair with the back pair at -3 dB each; the LFE is dropped\n"
     "where the output has none. Folds into the fronts alone are scaled so that a\n"
     "full-scale input cannot clip; folds that keep surrounds keep every level.\n"
     "--downmix library takes the library's own matrix, built from the two\n"
     "layouts: 5.1 to stereo puts the centre, the LFE and the surrounds into both\n"
     "sides (the surrounds in anti-phase on the left) and leaves the fronts at\n"
     "-11.7 dB. --matrix FILE takes your own weights; --info prints the weights of\n"
     "the conversion.\n"
     "\n"
     "--channels 1 gives one channel that carries the mix of every input channel\n"
     "(the ITU fold: both sides added, the LFE dropped), not the first channel;\n"
     "the file is plain mono.\n"
     "\n"
     "More than 8 channels (up to 255) convert in groups of up to 8, one converter\n"
     "each, when the channels are not mixed (rate, depth and format only); each\n"
     "group comes out as it would alone. Mixing takes 1 to 8 channels. A layout\n"
     "that does not change keeps the input's channel map (5.1 with side\n"
     "surrounds stays side).\n"},
    {"Sample rate",
     "--quality picks the library's resampling filter, exact and with no delay each.\n"
     "high (the default) keeps within 0.1 dB up to 0.907\n"
     "of the lower Nyquist frequency (20 kHz when it is 22.05 kHz), everything at\n"
     "and above it at least 120 dB down, aliases and images alike; very-high:\n"
     "0.01 dB and 170 dB. Their filters grow with the ratio when decimating (a\n"
     "longer set-up, and 44100 -> 44101 Hz takes up to 55 MB). fixed is the\n"
     "filter hosts of the library get from audioConverterNew, cut at half the\n"
     "lower rate with no guard band. Measured through this tool for 48000 -> 44100\n"
     "Hz with --quality fixed: -0.01 dB at 19 kHz, -0.28 dB at 20 kHz, -3 dB near\n"
     "21.4 kHz, and only about -14 dB of rejection at 23 kHz, just above the new\n"
     "Nyquist frequency, where such a tone comes back as an alias at 21.1 kHz.\n"},
    {"Pipes, files and tags",
     "Standard input from a pipe is read as it arrives when it holds WAV, W64,\n"
     "AIFF, AU or FLAC (and raw streams); other types are copied to a temporary\n"
     "file first, with a note. WAV written to a pipe goes out as it converts, its\n"
     "header's sizes marked unknown (0xFFFFFFFF).\n"
     "\n"
     "Output files are written under a temporary name beside OUTPUT and renamed\n"
     "only when the run succeeds: a run that exits with a status other than 0\n"
     "never replaces an existing file, OUTPUT or the input converted in place,\n"
     "and leaves no partial output (a file of --output-dir reported FAILED leaves\n"
     "none); --allow-truncated keeps what a truncated input gave. A read-only\n"
     "OUTPUT is replaced only with --force, and a symbolic link is written through\n"
     "to its target. Float WAV files get the extensible header and a fact chunk.\n"
     "Tags and broadcast information are copied into the types that hold them\n"
     "(--info says which; --no-metadata turns it off).\n"
     "\n"
     "A WAV on a pipe whose sizes say 0xFFFFFFFF, or whose data runs past what its\n"
     "header declares (past 4 GiB), is read to the end of the stream.\n"
     "\n"
     "At the end the tool reports an input that holds less than its header\n"
     "promises and counts the output samples that the conversion pushed past full\n"
     "scale (resampling, mixing with gain, float input beyond full scale). In a\n"
     "batch every message names its file.\n"},
    {"Exit status",
     "0 on success; 1 when the conversion fails (a file cannot be read or written,\n"
     "the library cannot convert it, a file of more than 8 channels would be\n"
     "mixed, an input is truncated and --allow-truncated is not given, a file of\n"
     "--output-dir failed); 2 for a bad command line or a setting the library\n"
     "refuses; 130 when interrupted (Ctrl-C), the unfinished output removed.\n"
     "Messages go to standard error, prefixed with the program name.\n"},
    {"Examples",
     "Until it is installed (cmake --install), the tool is\n"
     "build/tools/audioconvert/audioconvert in the source tree.\n"
     "\n"
     "  audioconvert --rate 44.1k --bits 16 master.wav cd.wav\n"
     "  audioconvert --channels 2 film-5.1.wav stereo.wav\n"
     "  audioconvert --layout 5.1 film-7.1.wav film-5.1.wav\n"
     "  audioconvert --channels 1 interview.wav mono.wav\n"
     "  audioconvert --info song.flac\n"
     "  audioconvert --rate 48k --out-type flac *.wav --output-dir converted -j 4\n"
     "  cat in.wav | audioconvert --rate 48k - - > out.wav\n"},
};

// Fills lines greedily, word by word. column says where the cursor already stands on the current
// line, indent where each following line starts; nothing is written for the first line's
// indentation, which the caller has already put out.
void wrap(std::string &out, const std::string &text, size_t indent, size_t column) {
    const size_t width = 79;
    size_t position = column;
    size_t start = 0;
    bool first = true;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const size_t length = end - start;
        // The 1 is the space before the word. With position 58 a word of 20 letters ends at 79 and
        // stays; one of 25 would end at 84, so it moves to a new line and leaves position at
        // indent + 25. The first word is exempt, and a word wider than the line is never split.
        if (!first && position + 1 + length > width) {
            out += '\n';
            out.append(indent, ' ');
            position = indent;
        } else if (!first) {
            out += ' ';
            ++position;
        }
        out.append(text, start, length);
        position += length;
        first = false;
        // Steps over the space. After the last word this lands beyond the text and ends the loop.
        start = end + 1;
    }
    out += '\n';
}

// The option's own text, its aliases and its default.
std::string option_text(const option_doc &d) {
    // The first name is the one shown in the option's head; the rest follow here. For "--rate
    // --out-rate" the result ends in "(also --out-rate); default: the input rate." The closing
    // period is added here, so the table's help and default texts go without one.
    std::string_view names(d.names);
    const size_t space = names.find(' ');
    std::string text = d.help;
    if (space != std::string_view::npos)
        text += " (also " + std::string(names.substr(space + 1)) + ")";
    // Options such as --help have no default text, and the clause is left out for them.
    if (d.default_text != nullptr) text += std::string("; default: ") + d.default_text;
    return text + '.';
}

// Builds the part that names the option, such as "-r, --rate HZ", or "--force" for a flag with no
// short letter. Aliases are left to option_text.
std::string option_head(const option_doc &d) {
    std::string_view names(d.names);
    std::string head = d.short_name != 0 ? std::string("-") + d.short_name + ", " : "";
    head += std::string(names.substr(0, names.find(' ')));
    if (d.value != nullptr) head += std::string(" ") + d.value;
    return head;
}

// roff: backslashes and leading dots or quotes made literal, and the
// hyphens of options made minus signs.
std::string roff(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Checked at each character rather than once, because the text may hold several lines and
        // roff treats a leading dot or quote on any of them as a request.
        const bool line_start = i == 0 || text[i - 1] == '\n';
        // \& is a character of no width: the dot is then no longer first on its line but prints as
        // before.
        if (line_start && (c == '.' || c == '\'')) out += "\\&";
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    return out;
}

// Translates the sections' plain text line by line. Ordinary lines are left for roff to fill, a
// blank line becomes .PP, and a run of lines indented by two spaces becomes one unfilled, indented
// block. The verbatim flag remembers whether such a block is open, so its macros are written only
// where a run begins or ends.
void roff_text(std::string &out, const std::string &text) {
    bool verbatim = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        // Looks for the two spaces at offset 0 only, so it is a prefix test. A blank line does not
        // pass it and therefore closes an open block.
        const bool command = line.rfind("  ", 0) == 0;
        if (command && !verbatim) out += ".PP\n.nf\n.RS\n";
        if (!command && verbatim) out += ".RE\n.fi\n";
        verbatim = command;
        if (line.empty())
            out += ".PP\n";
        else
            out += roff(command ? line.substr(2) : line) + "\n";
    }
    // A text may end inside a block, as the Examples section does. Without this the unfilled block
    // would still be open when the next section begins.
    if (verbatim) out += ".RE\n.fi\n";
}

}  // namespace

std::string help_text() {
    std::string out;
    // The seven blanks are as wide as "Usage: ", which lines up the commands.
    for (size_t i = 0; i < std::size(usage_lines); ++i)
        out += std::string(i == 0 ? "Usage: " : "       ") + usage_lines[i] + "\n";
    out += description;
    const size_t indent = 28;
    for (const option_doc &d : option_docs()) {
        // An entry without names is a group heading whose title sits in help; it must be handled
        // before option_head and option_text, which build a string_view from names.
        if (d.names == nullptr) {
            out += std::string("\n") + d.help + "\n";
            continue;
        }
        // Two blanks plus "-r, " take six columns, so options without a short letter get six
        // blanks and the long names line up.
        std::string head = std::string(d.short_name != 0 ? "  " : "      ") + option_head(d);
        out += head;
        // A head of 27 or more characters puts the description on its own line, so at least two
        // blanks separate the columns. "      --in-format FMT" has 21 and is padded with 7.
        if (head.size() + 1 >= indent) {
            out += '\n';
            out.append(indent, ' ');
        } else {
            out.append(indent - head.size(), ' ');
        }
        // Both branches above leave the cursor at column 28, hence the same number for the indent
        // and the starting column.
        wrap(out, option_text(d), indent, indent);
    }
    out += '\n';
    out += layout_help();
    for (const section &s : conversion_sections)
        out += std::string("\n") + s.title + ":\n" + s.text;
    return out;
}

std::string manual_page() {
    // The version comes from the library header's macros at compile time; version_text reports the
    // loaded library as well.
    std::string out = ".TH AUDIOCONVERT 1 \"\" \"audioconvert " +
                      std::to_string(AUDIOCONVERTER_VERSION_MAJOR) + "." +
                      std::to_string(AUDIOCONVERTER_VERSION_MINOR) + "." +
                      std::to_string(AUDIOCONVERTER_VERSION_PATCH) + "\" \"User Commands\"\n";
    out += ".SH NAME\naudioconvert \\- convert uncompressed audio: format, depth, channels, rate\n";
    // .nf keeps each usage line on a line of its own; filled, they would run together.
    out += ".SH SYNOPSIS\n.nf\n";
    for (const char *line : usage_lines) out += roff(line) + "\n";
    out += ".fi\n.SH DESCRIPTION\n";
    roff_text(out, description);
    out += ".SH OPTIONS\n";
    for (const option_doc &d : option_docs()) {
        if (d.names == nullptr) {
            std::string title = d.help;
            // Headings carry a colon for the terminal, which a manual page subheading does
            // without: "Output:" becomes "Output".
            if (!title.empty() && title.back() == ':') title.pop_back();
            out += ".SS \"" + roff(title) + "\"\n";
            continue;
        }
        // .TP takes the next line as the tag and what follows as its indented body, so the head
        // and the text must each stay on one line. No wrapping is needed, as roff fills the body.
        out += ".TP\n.B " + roff(option_head(d)) + "\n" + roff(option_text(d)) + "\n";
    }
    out += ".SH \"CHANNEL LAYOUTS\"\n";
    roff_text(out, layout_help());
    for (const section &s : conversion_sections) {
        std::string title = s.title;
        // The cast keeps a negative char out of toupper, for which that would be undefined.
        for (char &c : title) c = char(std::toupper(static_cast<unsigned char>(c)));
        out += ".SH \"" + title + "\"\n";
        roff_text(out, s.text);
    }
    return out;
}

}  // namespace audioconvert
