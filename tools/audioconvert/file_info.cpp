/*
 * Prints a report on an opened audio file as aligned label and value lines, taken from the
 * reader's description and its damage text. Stream properties come first, then tags and broadcast
 * data where the file has them, and a truncation warning last. Sample counts become clock times by
 * way of the sample rate, so each division is guarded against a rate of zero.
 */
#include "file_info.h"

#include <cinttypes>

#include "audio_converter.h"
#include "layouts.h"
#include "metadata.h"

namespace audioconvert {
namespace {

// Rounds to whole milliseconds before splitting, so a carry reaches every field: 59.9996 s becomes
// 60000 ms and prints as 00:01:00.000. Hours are not wrapped at 24. The value must not be
// negative, as it is converted to an unsigned integer.
std::string clock_time(double seconds) {
    const uint64_t ms = uint64_t(seconds * 1000.0 + 0.5);
    char text[48];
    std::snprintf(text, sizeof text, "%02" PRIu64 ":%02" PRIu64 ":%02" PRIu64 ".%03" PRIu64,
                  ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
    return text;
}

// A fixed-size text field of the bext chunk, which need not end in a zero.
std::string field(const char *text, size_t size) {
    // The size is tested before the byte is read, so a field filled to its last byte, such as a
    // ten-character date, is returned whole without reading past it.
    size_t n = 0;
    while (n < size && text[n] != '\0') ++n;
    return std::string(text, n);
}

}  // namespace

void print_inspection(const std::string &name, const audio_reader &reader, std::FILE *out) {
    const stream_description &d = reader.description();
    auto line = [out](const char *label, const std::string &value) {
        std::fprintf(out, "%-15s: %s\n", label, value.c_str());
    };
    line("Input File", "'" + (name == "-" ? std::string("standard input") : name) + "'");
    line("File Type", d.type_name);
    line("Sample Type", d.sample_name);
    line("Bits Per Sample", d.format == FORMAT_FLOAT ? "32 (float)" : std::to_string(d.bits));
    line("Sample Rate", std::to_string(d.rate));
    line("Channels", std::to_string(d.channels));
    // A map from the file wins over the default for the channel count; a default mask of 0 means
    // there is no layout to name.
    if (d.layout)
        line("Channel Layout", describe_mask(d.layout->mask) + ", order " +
                                   describe_order(d.layout->order, d.layout->mask) +
                                   " (the file's channel map)");
    else if (default_channel_mask(d.channels) != 0)
        line("Channel Layout", describe_mask(default_channel_mask(d.channels)) +
                                   " (no map in the file: the default for " +
                                   std::to_string(d.channels) + " channels)");
    else
        line("Channel Layout",
             "none: more channels than the 8 positions (converted in groups of 8, never mixed)");
    if (d.frames && d.rate != 0) {
        line("Frames", std::to_string(*d.frames));
        line("Duration", clock_time(double(*d.frames) / d.rate) + " = " +
                             std::to_string(*d.frames) + " samples");
    } else {
        line("Frames", "unknown (a stream)");
    }
    for (const auto &[type, text] : d.metadata.strings)
        line("Tag", std::string(string_name(type)) + "=" + text);
    if (d.metadata.broadcast) {
        const SF_BROADCAST_INFO &b = *d.metadata.broadcast;
        const uint64_t reference = time_reference(b);
        line("Broadcast", "description '" + field(b.description, sizeof b.description) +
                              "', originator '" + field(b.originator, sizeof b.originator) + "'");
        const std::string date = field(b.origination_date, sizeof b.origination_date),
                          time = field(b.origination_time, sizeof b.origination_time);
        // The space goes in only when both parts are present, so a lone date or time prints
        // without a stray blank.
        if (!date.empty() || !time.empty())
            line("Origination", date + (date.empty() || time.empty() ? "" : " ") + time);
        // At 48000 Hz a reference of 172800000 samples is 3600 s, shown as 01:00:00.000; with no
        // rate only the sample count is printed.
        line("Time Reference",
             std::to_string(reference) + " samples" +
                 (d.rate != 0 ? " (" + clock_time(double(reference) / d.rate) + ")"
                              : std::string()));
    }
    if (!reader.damage().empty()) line("Warning", "truncated: " + reader.damage());
}

}  // namespace audioconvert
