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

// Shared by help_text and manual_page. The terminal version puts "Usage: " before the first line
// and seven spaces before the others to keep them aligned.
const char *const usage_lines[] = {
    "audioconvert [OPTIONS] INPUT OUTPUT",
    "audioconvert [OPTIONS] INPUT... --output-dir DIR",
    "audioconvert --info FILE",
    "audioconvert --join-channels [OPTIONS] INPUT1 INPUT2 ... OUTPUT",
};

// Line breaks are part of the text: help_text prints it unchanged, while roff_text passes it on
// line by line for the formatter to fill.
const char *const description =
    "Convert audio between sample formats, bit depths, channel layouts and sample\n"
    "rates in one pass. INPUT and OUTPUT are files (WAV, WAVE_FORMAT_EXTENSIBLE,\n"
    "RF64, W64, AIFF, FLAC, CAF and the other types libsndfile reads) or raw\n"
    "streams; '-' is standard input or output, '--' ends the options.\n";

// Text wrapped for the terminal; a blank line starts a paragraph, a line
// indented by two spaces is shown as it is (commands).
struct section {
    const char *title;
    const char *text;
};

const section conversion_sections[] = {
    {"Bit depth",
     "Fewer bits truncate: the library keeps the top bits of each sample, which\n"
     "leaves an offset of about half a step and an error that follows the signal.\n"
     "--dither tpdf adds triangular dither of +-1 LSB and rounds instead (the\n"
     "library then gives 32-bit samples and the tool requantises them).\n"},
    {"Channels",
     "A layout that changes goes through a mixing matrix. The default is the\n"
     "library's own, built from the two layouts: 5.1 to stereo puts the centre, the\n"
     "LFE and the surrounds into both sides (the surrounds in anti-phase on the\n"
     "left) and leaves the fronts at -11.7 dB. --downmix itu picks the ITU-R BS.775\n"
     "Lo/Ro fold instead: centre and surrounds at -3 dB into their sides, the LFE\n"
     "dropped, scaled so that a full-scale input cannot clip. --matrix FILE takes\n"
     "your own weights; --info prints the weights of the conversion.\n"
     "\n"
     "--channels 1 gives one channel that carries the mix of every input channel\n"
     "(the library's fold into its centre position), not the first channel; the\n"
     "file is plain mono.\n"},
    {"Sample rate",
     "The library's resampler has one fixed filter, a Kaiser-windowed sinc cut at\n"
     "half the lower rate. Measured through this tool for 48000 -> 44100 Hz: -0.01\n"
     "dB at 19 kHz, -0.28 dB at 20 kHz, -3 dB near 21.4 kHz, and only about -14 dB\n"
     "of rejection at 23 kHz, just above the new Nyquist frequency, where such a\n"
     "tone comes back as an alias at 21.1 kHz. When you need a steeper or deeper\n"
     "stopband, use a resampler whose filter you can choose.\n"},
    {"Pipes, files and tags",
     "Standard input from a pipe is read as it arrives when it holds WAV, W64,\n"
     "AIFF, AU or FLAC (and raw streams); other types are copied to a temporary\n"
     "file first, with a note. WAV written to a pipe goes out as it converts, its\n"
     "header's sizes marked unknown (0xFFFFFFFF).\n"
     "\n"
     "Output files are written under a temporary name and renamed when complete,\n"
     "so a failed conversion never leaves a truncated file; an existing OUTPUT is\n"
     "replaced only on success, a read-only one only with --force, and a symbolic\n"
     "link is written through to its target. Float WAV files get the extensible\n"
     "header and a fact chunk. Tags and broadcast information are copied into the\n"
     "types that hold them (--info says which; --no-metadata turns it off).\n"
     "\n"
     "At the end the tool warns about an input that holds less than its header\n"
     "promises and counts the output samples that reached full scale.\n"},
    {"Exit status",
     "0 on success; 1 when the conversion fails (a file cannot be read or written,\n"
     "the library cannot convert it, a file has more than 8 channels, an input is\n"
     "truncated and --allow-truncated is not given, a file of --output-dir\n"
     "failed); 2 for a bad command line or a setting the library refuses; 130 when\n"
     "interrupted (Ctrl-C), the unfinished output removed. Messages go to\n"
     "standard error, prefixed with the program name.\n"},
    {"Examples",
     "  audioconvert --rate 44.1k --bits 16 --dither tpdf master.wav cd.wav\n"
     "  audioconvert --channels 2 --downmix itu film-5.1.wav stereo.wav\n"
     "  audioconvert --channels 1 interview.wav mono.wav\n"
     "  audioconvert --info song.flac\n"
     "  audioconvert --rate 48k --out-type flac *.wav --output-dir converted -j 4\n"
     "  cat in.wav | audioconvert --rate 48k - - > out.wav\n"},
};

// Appends text word by word, starting a new line whenever the next word would pass the width. The
// caller has already written up to `column`; continuation lines begin at `indent`. A newline ends
// the output even when the text is empty.
void wrap(std::string &out, const std::string &text, size_t indent, size_t column) {
    const size_t width = 79;
    size_t position = column;
    size_t start = 0;
    bool first = true;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const size_t length = end - start;
        // The 1 is the space before the word. At position 74 a word of four letters ends exactly
        // at 79 and stays, while one of five would reach 80 and moves down. The first word skips
        // this test, and a word longer than a line is written whole, since there is no splitting.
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
        // Steps over the space. For the last word this lands one past the end of the text, which
        // stops the loop.
        start = end + 1;
    }
    out += '\n';
}

// The option's own text, its aliases and its default.
std::string option_text(const option_doc &d) {
    std::string_view names(d.names);
    const size_t space = names.find(' ');
    std::string text = d.help;
    // Whatever follows the first name is an alias: "--rate --out-rate" adds " (also --out-rate)".
    if (space != std::string_view::npos)
        text += " (also " + std::string(names.substr(space + 1)) + ")";
    if (d.default_text != nullptr) text += std::string("; default: ") + d.default_text;
    return text + '.';
}

// Builds the left column from the first name alone, leaving the aliases to option_text: "-r,
// --rate HZ" for an option with a value, "-q, --quiet" for a flag.
std::string option_head(const option_doc &d) {
    std::string_view names(d.names);
    std::string head = d.short_name != 0 ? std::string("-") + d.short_name + ", " : "";
    // A name without a space gives npos, and substr then takes the whole string.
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
        // roff reads a dot or a quote as a request just at the start of a line, so the position
        // has to be known for every character, also after a newline inside the text.
        const bool line_start = i == 0 || text[i - 1] == '\n';
        // "\&" prints nothing but keeps the following character from being first on its line.
        if (line_start && (c == '.' || c == '\'')) out += "\\&";
        // The input is read once and the escapes go straight to the output, so the backslashes
        // added here are not escaped a second time.
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    return out;
}

// Turns plain text with the line conventions of `section` into roff. `verbatim` remembers whether
// the previous line was a command, and the no-fill requests are written just where that changes,
// so neighbouring commands share one block.
void roff_text(std::string &out, const std::string &text) {
    bool verbatim = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        // rfind with position 0 is a prefix test: it looks for the two spaces at the start and
        // nowhere else.
        const bool command = line.rfind("  ", 0) == 0;
        if (command && !verbatim) out += ".PP\n.nf\n.RS\n";
        if (!command && verbatim) out += ".RE\n.fi\n";
        verbatim = command;
        // An empty line is not a command, so an open block has already been closed above before
        // this paragraph request is written.
        if (line.empty())
            out += ".PP\n";
        else
            out += roff(command ? line.substr(2) : line) + "\n";
    }
    // Text that ends with commands, as "Examples" does, has no later line to close its block.
    // Without this the rest of the page would stay indented and unfilled.
    if (verbatim) out += ".RE\n.fi\n";
}

}  // namespace

// Assembles the terminal help in a fixed order: usage, description, options, channel layouts, then
// the sections. Only the option texts pass through wrap; the other parts are appended with the
// line breaks they have.
std::string help_text() {
    std::string out;
    for (size_t i = 0; i < std::size(usage_lines); ++i)
        out += std::string(i == 0 ? "Usage: " : "       ") + usage_lines[i] + "\n";
    out += description;
    const size_t indent = 28;
    for (const option_doc &d : option_docs()) {
        // An entry without names is a group heading, and its help text is the title.
        if (d.names == nullptr) {
            out += std::string("\n") + d.help + "\n";
            continue;
        }
        // Six spaces take the place of two spaces plus "-r, ", so the long names line up whether
        // or not there is a short one.
        std::string head = std::string(d.short_name != 0 ? "  " : "      ") + option_head(d);
        out += head;
        // A head of 27 characters or more gets its own line, which leaves at least two spaces
        // between the columns. "      --dither-seed N" has 21 characters and is followed by seven
        // spaces.
        if (head.size() + 1 >= indent) {
            out += '\n';
            out.append(indent, ' ');
        } else {
            out.append(indent - head.size(), ' ');
        }
        wrap(out, option_text(d), indent, indent);
    }
    out += '\n';
    out += layout_help();
    for (const section &s : conversion_sections)
        out += std::string("\n") + s.title + ":\n" + s.text;
    return out;
}

// Renders the same tables as help_text into roff. Requests are appended as they are and text goes
// through roff or roff_text; passing a request through roff would turn its dot into a printed
// character.
std::string manual_page() {
    std::string out = ".TH AUDIOCONVERT 1 \"\" \"audioconvert " +
                      std::to_string(AUDIOCONVERTER_VERSION_MAJOR) + "." +
                      std::to_string(AUDIOCONVERTER_VERSION_MINOR) + "." +
                      std::to_string(AUDIOCONVERTER_VERSION_PATCH) + "\" \"User Commands\"\n";
    out += ".SH NAME\naudioconvert \\- convert uncompressed audio: format, depth, channels, rate\n";
    out += ".SH SYNOPSIS\n.nf\n";
    for (const char *line : usage_lines) out += roff(line) + "\n";
    out += ".fi\n.SH DESCRIPTION\n";
    roff_text(out, description);
    out += ".SH OPTIONS\n";
    for (const option_doc &d : option_docs()) {
        if (d.names == nullptr) {
            std::string title = d.help;
            // The headings end in a colon for the terminal; "Output:" becomes the subsection
            // "Output".
            if (!title.empty() && title.back() == ':') title.pop_back();
            out += ".SS \"" + roff(title) + "\"\n";
            continue;
        }
        // .TP takes the next line as the hanging tag, so the head must stay on one line of its
        // own. The option text follows unwrapped because the formatter fills it.
        out += ".TP\n.B " + roff(option_head(d)) + "\n" + roff(option_text(d)) + "\n";
    }
    out += ".SH \"CHANNEL LAYOUTS\"\n";
    roff_text(out, layout_help());
    for (const section &s : conversion_sections) {
        std::string title = s.title;
        // toupper is undefined for negative values other than EOF, hence the cast through unsigned
        // char.
        for (char &c : title) c = char(std::toupper(static_cast<unsigned char>(c)));
        out += ".SH \"" + title + "\"\n";
        roff_text(out, s.text);
    }
    return out;
}

}  // namespace audioconvert
