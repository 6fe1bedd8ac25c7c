/*
 * Turns the command line's options and the description of the input into a conversion_plan, and
 * prints that plan for --info. make_plan fills the library's settings, where zero means "not
 * chosen", and resolves layouts, file type, depth, mixing matrix, order and dither in that
 * sequence, since later choices read earlier ones. The plan keeps two versions: `settings` is what
 * the converter is given, `effective` has the defaults filled in and describes the output the user
 * gets. They differ in depth when the tool dithers. output_for and print_info work from
 * `effective`.
 */
#include "conversion_plan.h"

#include <cerrno>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <numeric>
#include <sstream>

#include "downmix.h"
#include "audio_io.h"
#include "errors.h"
#include "metadata.h"
#include "layouts.h"

namespace audioconvert {
namespace {

// Wide enough for a 64-bit frame count times a 32-bit rate, which could overflow 64 bits.
__extension__ typedef unsigned __int128 wide_count;

// A map is indexed by speaker position and holds that position's place in the frame, counted from
// 1.
order_map map_of(const int8_t (&entries)[max_channels]) {
    order_map map{};
    for (unsigned p = 0; p < max_channels; ++p) map[p] = entries[p];
    return map;
}

void store_map(int8_t (&entries)[max_channels], const order_map &map) {
    for (unsigned p = 0; p < max_channels; ++p) entries[p] = map[p];
}

// 64 numbers: 8 rows (input positions) of 8 (output positions).
void read_matrix(const std::string &path, audio_converter_settings &s) {
    std::ifstream file(path);
    if (!file)
        throw usage_error("cannot read the matrix file '" + path + "': " + std::strerror(errno));
    std::vector<double> numbers;
    std::string line;
    unsigned line_number = 0;
    while (std::getline(file, line)) {
        ++line_number;
        // Drops a comment from '#' to the end of the line; without one, find gives npos and the
        // whole line stays.
        line = line.substr(0, line.find('#'));
        for (char &c : line)
            if (c == ',' || c == ';' || c == '\t') c = ' ';
        std::istringstream words(line);
        std::string word;
        while (words >> word) {
            char *end = nullptr;
            const double value = std::strtod(word.c_str(), &end);
            // The word must be a number to its last character, so "0.5x" is refused rather than
            // read as 0.5.
            if (end == word.c_str() || *end != '\0')
                throw usage_error("matrix file '" + path + "', line " +
                                  std::to_string(line_number) + ": '" + word + "' is not a number");
            numbers.push_back(value);
        }
    }
    // Only the total matters: the numbers may be spread over the lines in any way, and are taken
    // row after row.
    if (numbers.size() != 64)
        throw usage_error("matrix file '" + path + "' holds " + std::to_string(numbers.size()) +
                          " numbers; it needs 64 (8 rows of 8)");
    // The bytes are copied as they lie, so custom_matrix has to be 64 doubles, row by row.
    std::memcpy(s.custom_matrix, numbers.data(), sizeof s.custom_matrix);
}

const char *sample_text(uint8_t format) {
    return format == FORMAT_FLOAT ? "float" : format_name(format);
}

std::string describe_side(uint8_t format, unsigned bits, uint32_t rate, unsigned channels) {
    return std::string(sample_text(format)) + ", " + std::to_string(bits) + " bits, " +
           std::to_string(rate) + " Hz, " + std::to_string(channels) +
           (channels == 1 ? " channel" : " channels");
}

// One line per output channel: "FL = 0.4142 FL + 0.2929 FC ...".
void print_weights(const audio_converter_settings &e, bool mono, std::FILE *out) {
    // Without measured weights nothing is printed, and the --info text simply goes without these
    // lines.
    const auto weights = measured_weights(e);
    if (!weights) return;
    const order_map in_order = map_of(e.in_order), out_order = map_of(e.out_order);
    for (unsigned j = 0; j < e.out_channels; ++j) {
        // Channels count from 0 here but places from 1, hence the + 1. A negative result means
        // that no position has that place, and the number is printed instead.
        const int out_position = position_at_place(out_order, j + 1);
        std::string line = mono ? std::string("mono")
                                : (out_position >= 0 ? position_label(unsigned(out_position))
                                                     : std::to_string(j + 1));
        line += " =";
        bool any = false;
        for (unsigned i = 0; i < e.in_channels; ++i) {
            // Rows are inputs and columns outputs, always 8 to a row whatever the channel count:
            // input 2 into output 1 is entry 17.
            const double w = (*weights)[i * 8 + j];
            if (w == 0.0) continue;
            const int in_position = position_at_place(in_order, i + 1);
            const char *label = in_position >= 0 ? position_label(unsigned(in_position)) : "?";
            // The first term carries its minus sign alone, the others " + " or " - ".
            const char *sign = any ? (w < 0 ? " - " : " + ") : (w < 0 ? " -" : " ");
            char term[48];
            // The magnitude is printed, since `sign` already carries the minus.
            std::snprintf(term, sizeof term, "%s%.4f %s", sign, w < 0 ? -w : w, label);
            line += term;
            any = true;
        }
        if (!any) line += " silence";
        std::fprintf(out, "           %s\n", line.c_str());
    }
}

std::string join(const std::vector<std::string> &items) {
    std::string text;
    for (const std::string &item : items) text += (text.empty() ? "" : ", ") + item;
    return text;
}

// The first case that fits decides: the tool dithers, dither was asked for but is not applied, or
// bits are cut without it. If none fits, no line is printed.
void print_dither(const conversion_plan &plan, std::FILE *out) {
    const audio_converter_settings &e = plan.effective;
    if (plan.dither_bits != 0)
        std::fprintf(out,
                     "dither:    tpdf, +-1 LSB of %u bits, seed %llu (the library gives 32-bit "
                     "samples, the tool requantises them)%s\n",
                     plan.dither_bits, static_cast<unsigned long long>(plan.dither_seed),
                     plan.dither_default ? "; the default for 16 bits or fewer, --dither none "
                                           "truncates"
                                         : "");
    else if (plan.dither_asked)
        std::fprintf(out, "dither:    not needed (%s)\n",
                     e.out_format == FORMAT_FLOAT ? "float output" : "the samples pass unchanged");
    else if (e.out_format != FORMAT_FLOAT && e.in_format != FORMAT_AES3 &&
             (e.out_bits < e.in_bits || e.in_format == FORMAT_FLOAT))
        std::fprintf(out, "dither:    none, fewer bits truncate%s\n",
                     plan.dither_refused ? "" : " (--dither tpdf adds dither)");
}

// What of the input's tags and broadcast information the output receives.
void print_metadata(const conversion_plan &plan, std::FILE *out) {
    const file_metadata &m = plan.input.metadata;
    if (m.empty()) {
        std::fprintf(out, "metadata:  none in the input\n");
        return;
    }
    if (!plan.copy_metadata) {
        std::fprintf(out, "metadata:  not copied (--no-metadata)\n");
        return;
    }
    // For a raw stream this stays at its default value, as there is no file type to probe.
    metadata_support support;
    // libsndfile describes a file by type and sample format together, so the type is paired with
    // 16-bit PCM for the probe.
    if (plan.output_type != "raw")
        support = probe_metadata_support(file_type_major(plan.output_type) | SF_FORMAT_PCM_16);
    std::vector<std::string> copied, dropped;
    for (const auto &[type, text] : m.strings) {
        // Each string goes into exactly one of the two lists, by whether the output type supports
        // its kind.
        bool held = false;
        for (int t : support.strings) held = held || t == type;
        (held ? copied : dropped).push_back(string_name(type));
    }
    if (m.broadcast) {
        const audio_converter_settings &e = plan.effective;
        if (support.broadcast) {
            // A copy is rescaled, so the plan keeps the input's own value and both can be shown.
            // The reference counts samples: ten seconds is 441000 at 44100 Hz and 480000 at 48000
            // Hz.
            SF_BROADCAST_INFO moved = *m.broadcast;
            rescale_time_reference(moved, e.in_sample_rate, e.out_sample_rate);
            copied.push_back("broadcast information (bext, time reference " +
                             std::to_string(time_reference(*m.broadcast)) + " -> " +
                             std::to_string(time_reference(moved)) + " samples)");
        } else {
            dropped.push_back("broadcast information (bext)");
        }
    }
    std::fprintf(out, "metadata:  copied: %s\n", copied.empty() ? "nothing" : join(copied).c_str());
    if (!dropped.empty())
        std::fprintf(
            out, "           not held by %s: %s\n",
            plan.output_type == "raw" ? "a raw stream" : (plan.output_type + " files").c_str(),
            join(dropped).c_str());
}

}  // namespace

// Fills each field left at zero. The sequence matters: the output mask falls back on the input
// mask, which must be settled first, and both orders are derived from the final masks. The order
// flags are not set, so a caller can still tell a default order from a chosen one.
audio_converter_settings with_defaults(const audio_converter_settings &settings) {
    audio_converter_settings s = settings;
    if (s.in_channel_mask == 0) s.in_channel_mask = default_channel_mask(s.in_channels);
    if (s.out_channel_mask == 0) s.out_channel_mask = s.in_channel_mask;
    if (s.out_bits == 0) s.out_bits = s.in_bits;
    if (s.out_channels == 0) s.out_channels = s.in_channels;
    if (s.out_format == 0) s.out_format = s.in_format;
    if (s.out_sample_rate == 0) s.out_sample_rate = s.in_sample_rate;
    if (!s.in_order_set) store_map(s.in_order, default_order(s.in_channel_mask));
    if (!s.out_order_set) store_map(s.out_order, default_order(s.out_channel_mask));
    return s;
}

// Builds the whole plan without touching the output, and throws a usage_error for options that
// contradict each other or the output type. The settings are filled step by step; where a step
// needs a value that may still be unset, it asks with_defaults for a completed copy and leaves the
// settings themselves unset.
conversion_plan make_plan(const options &o, const stream_description &input,
                          const std::vector<std::string> &input_names, const std::string &output) {
    conversion_plan plan;
    plan.input = input;
    plan.input_names = input_names;
    audio_converter_settings &s = plan.settings;
    // Zero is the mark of a field not chosen, so everything has to start from it.
    std::memset(&s, 0, sizeof s);

    s.in_channels = input.channels;
    s.in_bits = input.bits;
    s.in_format = input.format;
    s.in_sample_rate = input.rate;
    // A mask given by the user replaces the file's layout entirely, its channel order included;
    // the file's order belongs to the file's own mask.
    if (o.in_mask) {
        s.in_channel_mask = *o.in_mask;
    } else if (input.layout) {
        s.in_channel_mask = input.layout->mask;
        s.in_order_set = 1;
        store_map(s.in_order, input.layout->order);
        plan.input_layout_from_file = true;
    }
    // The list is read against the mask in force, which may come from the user, the file or the
    // channel count, so this has to follow the choice above. It replaces an order taken from the
    // file.
    if (!o.in_order.empty()) {
        const uint32_t mask =
            s.in_channel_mask != 0 ? s.in_channel_mask : default_channel_mask(s.in_channels);
        s.in_order_set = 1;
        store_map(s.in_order, order_from_list(o.in_order, mask, "--in-order"));
    }

    // A changed channel count comes with the default layout of that count.
    s.out_channels =
        uint8_t(o.out_channels.value_or(o.out_mask ? channels_in_mask(*o.out_mask) : 0));
    // An explicit mask wins over the default of the count. With neither a mask nor a changed count
    // the field stays 0, and the output keeps the input's layout.
    if (o.out_mask)
        s.out_channel_mask = *o.out_mask;
    else if (s.out_channels != 0 && s.out_channels != s.in_channels)
        s.out_channel_mask = default_channel_mask(s.out_channels);
    // A mono output carries the mix of every input channel: the library's
    // matrix into the centre position folds all of them in, where the
    // default mono mask (the front-left position) would keep one.
    const uint32_t out_mask_so_far =
        s.out_channel_mask != 0 ? s.out_channel_mask
                                : (s.out_channels != 0 ? default_channel_mask(s.out_channels) : 0);
    // Stereo asked down to one channel arrives here with mask 0x01 and leaves with 0x04 and
    // mono_mix set, which output_for later uses to label the file as plain mono again. A matrix
    // file prevents this, as does a mono input, which has nothing to mix.
    if (o.matrix_file.empty() && out_mask_so_far == 0x01 && s.in_channels > 1) {
        s.out_channel_mask = 0x04;
        if (s.out_channels == 0) s.out_channels = 1;
        plan.mono_mix = true;
    }
    // Zero keeps the input's rate.
    s.out_sample_rate = o.out_rate.value_or(0);

    // A raw format on either side makes "-" and names of no known type raw.
    plan.output_type =
        output_type_for(output, o.out_type, o.in_format.has_value() || o.out_format.has_value());
    if (plan.output_type == "raw") {
        // In a raw stream, a format or depth left at 0 means that of the input. --float overrides
        // the format and brings 32 bits unless a depth was given.
        s.out_format = o.out_format.value_or(0);
        s.out_bits = uint8_t(o.out_bits.value_or(0));
        if (o.float_samples) {
            s.out_format = FORMAT_FLOAT;
            if (!o.out_bits) s.out_bits = 32;
        }
    } else {
        if (o.out_format && *o.out_format != FORMAT_PCM && *o.out_format != FORMAT_FLOAT)
            throw usage_error(std::string("--out-format ") + format_name(*o.out_format) +
                              " writes a raw stream; a " + plan.output_type +
                              " file takes pcm or float samples");
        const bool float_input = input.format == FORMAT_FLOAT;
        // Float is written when it is asked for by either option, or when the input is float and
        // neither format nor depth was chosen. Float input with only --bits 16 therefore becomes
        // 16-bit PCM.
        if (o.float_samples || (o.out_format && *o.out_format == FORMAT_FLOAT) ||
            (!o.out_format && float_input && !o.out_bits)) {
            s.out_format = FORMAT_FLOAT;
            s.out_bits = uint8_t(o.out_bits.value_or(32));
        } else {
            s.out_format = FORMAT_PCM;
            unsigned bits = o.out_bits.value_or(input.bits);
            // Without an asked depth, float input written as PCM gets 24 bits, and 20-bit input is
            // widened to 24 so that no bits are lost.
            if (!o.out_bits && (float_input || bits == 20)) bits = 24;
            s.out_bits = uint8_t(bits);
        }
        // A depth the type cannot hold, not asked for: the most it can.
        if (!o.out_bits && !o.float_samples && !o.out_format &&
            !file_type_takes(plan.output_type, s.out_format, s.out_bits)) {
            // The deeper one is tried first. For a type that takes no more than 16 bits, 24 is
            // passed over and 16 chosen; if neither fits, format and depth stay as they were.
            for (const unsigned bits : {24u, 16u}) {
                if (!file_type_takes(plan.output_type, FORMAT_PCM, uint8_t(bits))) continue;
                // The note names the format and depth that were refused, so it has to be composed
                // before they are overwritten below.
                plan.notes.push_back(plan.output_type + " files cannot hold " +
                                     (s.out_format == FORMAT_FLOAT
                                          ? std::string("float")
                                          : std::to_string(s.out_bits) + "-bit") +
                                     " samples; writing " + std::to_string(bits) +
                                     "-bit PCM (--bits chooses the depth)");
                s.out_format = FORMAT_PCM;
                s.out_bits = uint8_t(bits);
                break;
            }
        }
    }
    s.out_frame_size = o.frame_size;
    // The library's own matrix is the starting assumption; the name changes only where a custom
    // matrix is really installed.
    plan.matrix_name = downmix_label(downmix::library);
    const downmix preset = parse_downmix(o.downmix).value_or(downmix::automatic);
    if (!o.matrix_file.empty()) {
        if (preset != downmix::automatic)
            throw usage_error("--matrix and --downmix both choose the mix; give one of them");
        s.use_custom_matrix = 1;
        read_matrix(o.matrix_file, s);
        plan.matrix_name = "the matrix from the --matrix file";
    } else if (preset != downmix::library) {
        // Channel counts and masks may still be zero in `s`, so the comparison and the fold need
        // the completed copy.
        const audio_converter_settings defaulted = with_defaults(s);
        // A fold only: with as many output channels the library's own rules apply.
        if (defaulted.out_channels < defaulted.in_channels) {
            // A layout without a fold is an error only if --downmix itu was asked for by name; the
            // automatic choice then falls back on the library's matrix.
            const auto fold = itu_fold(defaulted.in_channel_mask, defaulted.out_channel_mask);
            if (!fold && preset == downmix::itu)
                throw usage_error(
                    "--downmix itu folds into mono or a layout up to 5.1 with the front pair; "
                    "the output layout " +
                    describe_mask(defaulted.out_channel_mask) + " is none of them");
            if (fold) {
                s.use_custom_matrix = 1;
                std::memcpy(s.custom_matrix, fold->data(), sizeof s.custom_matrix);
                plan.matrix_name = downmix_label(preset);
            }
        }
    }
    // Done only after the output mask is final, the mono change included, because the list is read
    // against that mask.
    if (!o.out_order.empty()) {
        const audio_converter_settings defaulted = with_defaults(s);
        s.out_order_set = 1;
        store_map(s.out_order,
                  order_from_list(o.out_order, defaulted.out_channel_mask, "--out-order"));
    }
    s.separate_in_channels = o.join_channels ? 1 : 0;
    s.separate_out_channels = o.split_channels ? 1 : 0;

    plan.copy_metadata = !o.no_metadata;
    plan.replace_read_only = o.force;
    // The option has three states: asked for, refused and not given. With it not given both flags
    // are false, and the depth rule below decides.
    plan.dither_asked = o.dither.value_or(false);
    plan.dither_refused = o.dither.has_value() && !*o.dither;
    plan.dither_seed = o.dither_seed;
    plan.quality = o.quality;
    {
        // Taken before the depth is widened to 32 bits, so `d` keeps describing the asked output
        // throughout this block.
        const audio_converter_settings d = with_defaults(s);
        // Float input counts as deeper than any PCM output, since its values need not fall on the
        // steps of an integer depth.
        const bool deeper = d.out_bits < d.in_bits || d.in_format == FORMAT_FLOAT;
        // Samples that keep depth, rate and layout come out as they went in, and dither would only
        // add noise to them. A change of channel order alone does not count as recomputing.
        const bool recomputed = deeper || d.in_sample_rate != d.out_sample_rate ||
                                d.in_channel_mask != d.out_channel_mask;
        // Unasked, a reduction to 16 bits or fewer dithers, as users expect
        // of a master going to CD depth; 24 bits keep the exact truncation.
        const bool by_default =
            !o.dither && d.out_format == FORMAT_PCM && d.out_bits <= 16 && deeper;
        if (o.dither.value_or(false) && d.out_format != FORMAT_PCM && d.out_format != FORMAT_FLOAT)
            throw usage_error(std::string("--dither tpdf works on pcm output, not ") +
                              format_name(d.out_format));
        // Dither, asked for or by default, is applied only to recomputed PCM of 8, 16 or 24 bits.
        // Going from 24 to 16 bits gets it unasked; from 32 to 24 only with --dither tpdf.
        if ((o.dither.value_or(false) || by_default) && d.out_format == FORMAT_PCM &&
            (d.out_bits == 8 || d.out_bits == 16 || d.out_bits == 24) && recomputed) {
            // The asked depth is saved here, because the next lines replace it in the settings.
            plan.dither_bits = d.out_bits;
            plan.dither_default = by_default;
            s.out_bits = 32;  // the library's full result, requantised by the tool
            // Its writes of 32-bit samples become writes of the asked size.
            const uint64_t widened = uint64_t(s.out_frame_size) * 32 / d.out_bits;
            // A limit of 4096 bytes for 16-bit output becomes 8192 bytes of 32-bit samples, which
            // shrink back to 4096. The 64-bit product is capped rather than wrapped, and a limit
            // of 0 stays 0.
            s.out_frame_size = uint32_t(widened < UINT32_MAX ? widened : UINT32_MAX);
        }
    }
    // After dithering, the asked depth and write size are put back, so that everything read from
    // `effective` shows what reaches the output and not the 32-bit step in between.
    plan.effective = with_defaults(s);
    if (plan.dither_bits != 0) {
        plan.effective.out_bits = uint8_t(plan.dither_bits);
        plan.effective.out_frame_size = o.frame_size;
    }
    if (o.split_channels) {
        // Files are numbered from 1, as are the places in a frame, while output_for takes channels
        // from 0.
        for (unsigned k = 1; k <= plan.effective.out_channels && k <= max_channels; ++k)
            plan.output_names.push_back(channel_file_name(output, k));
    } else {
        plan.output_names.push_back(output);
    }
    return plan;
}

// Describes one output: the whole stream for a negative `channel`, otherwise the mono file of that
// channel, counted from 0.
output_description output_for(const conversion_plan &plan, int channel) {
    const audio_converter_settings &e = plan.effective;
    output_description d;
    d.format = e.out_format;
    d.bits = e.out_bits;
    d.rate = e.out_sample_rate;
    d.frames = expected_output_frames(plan);
    d.replace_read_only = plan.replace_read_only;
    if (plan.copy_metadata) {
        d.metadata = plan.input.metadata;
        // Works on the description's own copy of the metadata, so repeated calls for several files
        // each start from the input's value and do not rescale it twice.
        if (d.metadata.broadcast)
            rescale_time_reference(*d.metadata.broadcast, e.in_sample_rate, e.out_sample_rate);
    }
    if (plan.grouped_channels != 0) {
        d.channels = uint8_t(plan.grouped_channels);  // no layout: more than the 8 positions
    } else if (plan.mono_mix) {
        // The centre position served only to make the library fold all channels; the file is
        // labelled with the usual mono layout, 0x01.
        d.channels = 1;
        d.layout.mask = 0x01;
        d.layout.order = default_order(0x01);
    } else if (channel < 0) {
        d.channels = e.out_channels;
        d.layout.mask = e.out_channel_mask;
        d.layout.order = map_of(e.out_order);
        // The file's original channel map is carried over only if mask, count and order are all
        // unchanged; after a mix or a reordering it would name the wrong speakers.
        if (plan.input_layout_from_file && e.in_channel_mask == e.out_channel_mask &&
            e.in_channels == e.out_channels && map_of(e.in_order) == map_of(e.out_order))
            d.channel_map = plan.input.channel_map;
    } else {
        d.channels = 1;
        // Finds which speaker this channel belongs to. Position 2, for example, gives mask 0x04,
        // with that speaker at place 1 of its mono file; a channel without a position gets no
        // layout.
        const int position = position_at_place(map_of(e.out_order), unsigned(channel) + 1);
        if (position >= 0) {
            d.layout.mask = 1u << position;
            d.layout.order[size_t(position)] = 1;
        }
    }
    return d;
}

// Scales the length by the rate ratio and rounds down: 1000 frames from 44100 to 48000 Hz, a ratio
// of 160/147, give 1088. The result is empty if the input's length or a rate is unknown.
std::optional<uint64_t> expected_output_frames(const conversion_plan &plan) {
    if (!plan.input.frames) return {};
    const uint32_t in_rate = plan.effective.in_sample_rate;
    const uint32_t out_rate = plan.effective.out_sample_rate;
    if (in_rate == 0 || out_rate == 0) return {};
    const uint64_t g = std::gcd(uint64_t(in_rate), uint64_t(out_rate));
    return uint64_t(wide_count(*plan.input.frames) * (out_rate / g) / (in_rate / g));
}

// Prints from `effective`, so a dithered output appears with the depth that was asked for.
void print_info(const conversion_plan &plan, std::FILE *out) {
    const audio_converter_settings &e = plan.effective;
    const order_map in_order = map_of(e.in_order);
    const order_map out_order = map_of(e.out_order);

    std::string inputs;
    for (const std::string &name : plan.input_names)
        inputs +=
            (inputs.empty() ? "" : ", ") + (name == "-" ? std::string("standard input") : name);
    std::fprintf(out, "input:     %s (%s)\n", inputs.c_str(), plan.input.kind.c_str());
    std::fprintf(out, "           %s",
                 describe_side(e.in_format, e.in_bits, e.in_sample_rate, e.in_channels).c_str());
    // The length of an AES3 stream is given as approximate, here and for the output derived from
    // it.
    if (plan.input.frames)
        std::fprintf(out, ", %s%llu frames", e.in_format == FORMAT_AES3 ? "about " : "",
                     static_cast<unsigned long long>(*plan.input.frames));
    if (plan.grouped_channels != 0)
        std::fprintf(out, "\n");
    else
        std::fprintf(out, "\n           layout %s, order %s%s\n",
                     describe_mask(e.in_channel_mask).c_str(),
                     describe_order(in_order, e.in_channel_mask).c_str(),
                     plan.input_layout_from_file ? " (from the file's channel map)" : "");
    if (e.separate_in_channels)
        std::fprintf(out, "           one mono file per channel, in frame order\n");

    std::string outputs;
    for (const std::string &name : plan.output_names)
        outputs +=
            (outputs.empty() ? "" : ", ") + (name == "-" ? std::string("standard output") : name);
    std::fprintf(out, "output:    %s (%s)\n", outputs.c_str(),
                 plan.output_type == "raw" ? "raw stream" : (plan.output_type + " file").c_str());
    std::fprintf(
        out, "           %s",
        describe_side(e.out_format, e.out_bits, e.out_sample_rate, e.out_channels).c_str());
    if (auto frames = expected_output_frames(plan))
        std::fprintf(out, ", %s%llu frames", e.in_format == FORMAT_AES3 ? "about " : "",
                     static_cast<unsigned long long>(*frames));
    if (plan.grouped_channels != 0)
        std::fprintf(out, "\n");
    else
        std::fprintf(out, "\n           layout %s, order %s\n",
                     describe_mask(e.out_channel_mask).c_str(),
                     describe_order(out_order, e.out_channel_mask).c_str());
    if (e.separate_out_channels) std::fprintf(out, "           one mono file per output channel\n");

    if (plan.grouped_channels != 0) {
        std::string sizes;
        // The same division that channel_groups makes: 20 channels print as 8 + 8 + 4.
        for (unsigned first = 0; first < plan.grouped_channels; first += 8)
            sizes += (sizes.empty() ? "" : " + ") +
                     std::to_string(
                         plan.grouped_channels - first < 8 ? plan.grouped_channels - first : 8);
        std::fprintf(out,
                     "channels:  neither mixing nor reordering, in groups of up to 8 (%s), one "
                     "converter each\n",
                     sizes.c_str());
    } else if (e.in_channel_mask != e.out_channel_mask) {
        std::fprintf(out, "channels:  mixing, through %s%s\n", plan.matrix_name.c_str(),
                     plan.mono_mix ? ", into one channel" : "");
        print_weights(e, plan.mono_mix, out);
    } else if (in_order != out_order)
        std::fprintf(out, "channels:  reordering\n");
    else
        std::fprintf(out, "channels:  neither mixing nor reordering\n");

    if (e.in_sample_rate != e.out_sample_rate && e.in_sample_rate != 0) {
        // Reducing by the greatest common divisor gives the factors L and M: 44100 to 48000 Hz is
        // 160/147.
        const uint64_t g = std::gcd(uint64_t(e.in_sample_rate), uint64_t(e.out_sample_rate));
        const uint64_t up = e.out_sample_rate / g, down = e.in_sample_rate / g;
        // The half-width of the filter in input frames: 20 for the fixed
        // filter, 54 or 80 periods of the lower rate for the presets (as
        // the library's header states).
        const uint64_t span = plan.quality == AUDIO_CONVERTER_QUALITY_HIGH        ? 54
                              : plan.quality == AUDIO_CONVERTER_QUALITY_VERY_HIGH ? 80
                                                                                  : 0;
        // The span is scaled from the lower rate to input frames and rounded up. For 48000 to
        // 44100 Hz at high quality, 54 * 160 / 147 gives 59, so the filter has 2 * 59 * 147 + 1 =
        // 17347 taps and uses 119 input frames per output. When the rate rises, the input has the
        // lower rate and the span stays 54.
        const uint64_t half = span == 0 ? 20 : (span * std::max(up, down) + up - 1) / up;
        const char *filter =
            plan.quality == AUDIO_CONVERTER_QUALITY_HIGH ? "high (within 0.1 dB up to 0.907 of "
                                                           "the lower Nyquist frequency, 120 dB "
                                                           "down above it)"
            : plan.quality == AUDIO_CONVERTER_QUALITY_VERY_HIGH
                ? "very-high (within 0.01 dB up to 0.907 of the lower Nyquist frequency, 170 dB "
                  "down above it)"
                : "fixed (the library's default: -0.28 dB at 0.907 of the lower Nyquist "
                  "frequency, about 14 dB down just above it)";
        std::fprintf(out,
                     "rate:      %u -> %u Hz, L/M = %llu/%llu, filter of %llu taps, %llu input "
                     "frames an output\n",
                     unsigned(e.in_sample_rate), unsigned(e.out_sample_rate),
                     static_cast<unsigned long long>(up), static_cast<unsigned long long>(down),
                     static_cast<unsigned long long>(2 * half * up + 1),
                     static_cast<unsigned long long>(2 * half + 1));
        std::fprintf(out, "filter:    %s (--quality)\n", filter);
    } else {
        std::fprintf(out, "rate:      unchanged\n");
    }
    print_dither(plan, out);
    print_metadata(plan, out);
    std::fprintf(out, "writes:    at most %u bytes each\n", unsigned(e.out_frame_size));
}

std::string channel_file_name(const std::string &pattern, unsigned number) {
    const std::string n = std::to_string(number);
    // The first "%d" in the pattern is replaced by the number as plain text; the pattern never
    // reaches printf, so other percent signs are harmless.
    const size_t marker = pattern.find("%d");
    if (marker != std::string::npos)
        return pattern.substr(0, marker) + n + pattern.substr(marker + 2);
    const size_t slash = pattern.rfind('/');
    const size_t dot = pattern.rfind('.');
    // The number goes before the extension, so "take.wav" becomes "take.2.wav". A dot in a
    // directory name or at the start of the file name is no extension: "mix.d/take" becomes
    // "mix.d/take.2" and ".wav" becomes ".wav.2".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash) &&
        dot > (slash == std::string::npos ? 0 : slash + 1))
        return pattern.substr(0, dot) + "." + n + pattern.substr(dot);
    return pattern + "." + n;
}

}  // namespace audioconvert
