// The conversion loop. The tool fills the settings record and lets the
// library decide: what the library refuses is refused with its own message,
// and whatever it serves works without the tool knowing how.
#include "convert.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "audio_converter.h"
#include "audio_io.h"
#include "channel_groups.h"
#include "clip_counter.h"
#include "conversion_plan.h"
#include "dither.h"
#include "errors.h"
#include "frame_sizes.h"
#include "file_info.h"
#include "library_host.h"
#include "progress.h"

namespace audioconvert {
namespace {

// The converter handle, freed on every way out.
struct converter_deleter {
    // unique_ptr calls this only for a non-null handle, so a converter that could not be created
    // needs no special case.
    void operator()(audio_converter *c) const { audioConverterFree(c); }
};
using converter_ptr = std::unique_ptr<audio_converter, converter_deleter>;

// The readers stand in the order of the names they were opened from; messages and channel
// numbering rely on that. The joined description starts as a copy of the first reader's, so
// changing it does not alter that reader's own description.
struct inputs {
    std::vector<std::unique_ptr<audio_reader>> readers;
    stream_description joined;  // what the library is fed
};

// With --join-channels every raw input is one channel.
stream_description raw_description(const options &o, bool one_channel) {
    // The input format must be set before this is called, because it is read here without a test;
    // open_inputs calls it only in that case.
    stream_description d;
    d.format = *o.in_format;
    // A depth given by the user wins, even for float. Without one, float counts as 32 bits, and
    // each other format is refused because nothing in a raw stream tells its sample size.
    if (o.in_bits)
        d.bits = uint8_t(*o.in_bits);
    else if (d.format == FORMAT_FLOAT)
        d.bits = 32;
    else
        throw usage_error("raw input needs --in-bits");
    if (!o.in_rate) throw usage_error("raw input needs --in-rate");
    d.rate = *o.in_rate;
    // Joining comes first, then an explicit count, then the number of bits set in the layout mask:
    // a mask of 0x3 alone gives 2 channels.
    if (one_channel)
        d.channels = 1;
    else if (o.in_channels)
        d.channels = uint8_t(*o.in_channels);
    else if (o.in_mask)
        d.channels = uint8_t(channels_in_mask(*o.in_mask));
    else
        throw usage_error("raw input needs --in-channels (or --in-layout)");
    return d;
}

// Needs at least one name, since the first reader is used without a test. Without --join-channels
// the result describes the first reader alone, so run_conversion lets through only one input in
// that case.
inputs open_inputs(const options &o, const std::vector<std::string> &names) {
    inputs in;
    // Refused rather than ignored, so that a user who forgot --in-format does not get a conversion
    // that disregards the description given.
    if (!o.in_format) {
        if (o.in_bits || o.in_rate || o.in_channels)
            throw usage_error(
                "--in-bits, --in-rate and --in-channels describe a raw input; "
                "give --in-format too (files describe themselves)");
    }
    for (const std::string &name : names) {
        if (o.in_format)
            in.readers.push_back(open_raw_reader(name, raw_description(o, o.join_channels)));
        else
            in.readers.push_back(open_file_reader(name));
    }
    in.joined = in.readers.front()->description();
    if (!o.join_channels) return in;

    // One mono file per channel, all at one rate, fed as one sample type.
    bool any_float = false;
    // Gathers the widest depth of the inputs. The loop also finds out whether one of them is
    // float, which decides the common sample type once all files have been seen.
    uint8_t bits = 0;
    for (size_t i = 0; i < in.readers.size(); ++i) {
        const stream_description &d = in.readers[i]->description();
        if (d.channels != 1)
            throw conversion_error("--join-channels takes mono files; '" + names[i] + "' has " +
                                   std::to_string(d.channels) + " channels");
        if (d.rate != in.joined.rate)
            throw conversion_error("--join-channels takes files of one rate; '" + names[i] +
                                   "' is at " + std::to_string(d.rate) + " Hz, '" + names[0] +
                                   "' at " + std::to_string(in.joined.rate) + " Hz");
        any_float = any_float || d.format == FORMAT_FLOAT;
        if (d.bits > bits) bits = d.bits;
        // The joined length is the longest one known, and inputs of unknown length do not count.
        // Lengths of 1000, unknown and 1500 frames give 1500.
        if (d.frames && (!in.joined.frames || *d.frames > *in.joined.frames))
            in.joined.frames = d.frames;
    }
    // Raw inputs all share one description and need no matching. Files may differ: 16-bit and
    // 24-bit PCM are all read as 24-bit PCM, while a single float file makes every reader deliver
    // 32-bit float.
    if (!o.in_format) {
        for (auto &reader : in.readers)
            reader->set_samples(any_float ? FORMAT_FLOAT : FORMAT_PCM, any_float ? 32 : bits);
        in.joined.format = any_float ? FORMAT_FLOAT : FORMAT_PCM;
        in.joined.bits = any_float ? 32 : bits;
    }
    // The count is capped before it is narrowed to 8 bits, where 256 files would turn into 0. At
    // 255 it is still above the limit of 8, so run_conversion refuses it.
    in.joined.channels = uint8_t(in.readers.size() > 255 ? 255 : in.readers.size());
    // The layout copied from the first file describes one mono file, not the joined frame.
    in.joined.layout.reset();
    return in;
}

// The library checks the settings; its message has been printed when it
// refuses, except for order maps that do not fit their masks.
void check_settings(const conversion_plan &plan) {
    // Comparing the message count before and after the call shows whether the library has
    // explained its refusal. If it has, the error is thrown with an empty text so that no second
    // explanation follows; if not, the cause is taken to be the order maps.
    const unsigned before = library_messages();
    if (audioConverterCheckSettings(library_lookup(), &plan.settings, 0, 0) == 0) return;
    if (library_messages() != before) throw usage_error("");
    throw usage_error(
        "the channel order (--in-order, --out-order or the file's channel map) "
        "does not fit the channel layout: it must give each position of the "
        "layout a different place from 1 to the channel count");
}

// Tests the effective settings, because a 0 in the plain ones only means that the library picks
// the value. Raw output has no file type that could limit the samples.
void check_file_type(const conversion_plan &plan) {
    if (plan.output_type == "raw") return;
    const audio_converter_settings &e = plan.effective;
    if (!file_type_takes(plan.output_type, e.out_format, e.out_bits))
        throw usage_error("a " + plan.output_type + " file cannot hold " +
                          (e.out_format == FORMAT_FLOAT ? std::string("float")
                                                        : std::to_string(e.out_bits) + "-bit") +
                          " samples");
}

converter_ptr create_converter(const conversion_plan &plan) {
    const unsigned before = library_messages();
    audio_converter_options options;
    // Every field not set below reads as 0. The record also carries its own size, so both steps
    // must stay ahead of the call that receives it.
    std::memset(&options, 0, sizeof options);
    options.size = sizeof options;
    options.quality = plan.quality;
    converter_ptr converter(
        audioConverterNewWithOptions(library_lookup(), &plan.settings, &options));
    if (!converter) {
        // As in check_settings, an empty text means that the library has already printed the
        // reason.
        if (library_messages() != before) throw conversion_error("");
        throw conversion_error("the library could not create a converter (out of memory?)");
    }
    return converter;
}

// A converter call that failed: the writer's own error when it has one,
// else the library's message (already printed) or the status.
[[noreturn]] void conversion_failed(const std::vector<std::unique_ptr<output_stream>> &streams,
                                    unsigned messages_before, int status, const char *what) {
    // The streams are asked first because a failed write can be the real cause of the converter's
    // status; check() then throws and the lines below are not reached. The message count must have
    // been taken before the failing call.
    for (const auto &stream : streams) stream->check();
    if (library_messages() != messages_before) throw conversion_error("");
    throw conversion_error(std::string("the converter failed while ") + what + " (status " +
                           std::to_string(status) + ")");
}

void attach_streams(audio_converter *converter, const options &o,
                    const std::vector<std::unique_ptr<output_stream>> &streams) {
    // One count serves all the calls below, since the first non-zero status ends the function by
    // throwing.
    const unsigned before = library_messages();
    if (!o.split_channels) {
        if (const int status = audioConverterInit(converter, streams[0]->stream()))
            conversion_failed(streams, before, status, "attaching the output");
        return;
    }
    // Stream k receives output channel k, so the streams must be in the same order as the output
    // names.
    for (size_t k = 0; k < streams.size(); ++k)
        if (const int status =
                audioConverterInitChannel(converter, streams[k]->stream(), int32_t(k)))
            conversion_failed(streams, before, status, "attaching an output channel");
}

// The feeding loops call this once a round, after check(), so that an error already held by a
// stream is thrown before more is asked of its writer.
void flush_writers(const std::vector<std::unique_ptr<output_stream>> &streams) {
    for (const auto &stream : streams) stream->writer->flush();
}

// The groups' interleaved frames go to the one output stream's writer as
// the converter's own writes would.
void write_group_frames(channel_groups &groups, output_stream &stream,
                        std::vector<uint8_t> &frames) {
    // The buffer is reused from block to block. Emptying it first means that whatever it holds
    // after take() is new, so old frames are not written twice.
    frames.clear();
    groups.take(frames);
    if (frames.empty()) return;
    stream.writer->write(frames.data(), frames.size());
    // These counters have to be kept by hand on this path, because print_summary works out the
    // number of output frames from them.
    stream.bytes_committed += frames.size();
    ++stream.commits;
}

// Exactly one of converter and groups is in use; run_conversion passes the other as null. With
// groups the finished frames are fetched and written here, while the converter writes through the
// streams attached to it.
void feed_interleaved(audio_converter *converter, channel_groups *groups, audio_reader &reader,
                      const std::vector<std::unique_ptr<output_stream>> &streams,
                      progress_bar &bar) {
    std::vector<uint8_t> block, frames;
    while (reader.read(block)) {
        // Taken anew for each block, so that a message from an earlier call is not mistaken for
        // the explanation of this failure.
        const unsigned before = library_messages();
        if (groups != nullptr) {
            if (const int status = groups->put(block.data(), block.size()))
                conversion_failed(streams, before, status, "converting");
            write_group_frames(*groups, *streams[0], frames);
        } else if (const int status =
                       audioConverterPutBytes(converter, block.data(), uint32_t(block.size())))
            conversion_failed(streams, before, status, "converting");
        for (const auto &stream : streams) stream->check();
        flush_writers(streams);
        bar.update(reader.fraction_read(), reader.frames_read());
        // Interrupts are looked at between blocks, not inside one. The exception leaves
        // run_conversion before commit(), so the unfinished output is not given its name.
        if (interrupt_requested()) throw interrupted_error();
    }
}

void feed_channels(audio_converter *converter, const conversion_plan &plan, inputs &in,
                   const std::vector<std::unique_ptr<output_stream>> &streams, progress_bar &bar) {
    // File i carries the channel that takes place i + 1 of the input frame.
    order_map in_order{};
    // The effective map is used because the plain settings may hold no map at all. It gives each
    // position its place in the frame, and the lookup below goes the other way: with places 2, 1
    // for the first two positions, file 0 feeds the second position and file 1 the first.
    for (unsigned p = 0; p < max_channels; ++p) in_order[p] = plan.effective.in_order[p];
    std::vector<int> positions;
    for (size_t i = 0; i < in.readers.size(); ++i)
        positions.push_back(position_at_place(in_order, unsigned(i + 1)));
    std::vector<bool> open(in.readers.size(), true);
    std::vector<uint8_t> block;
    // Each round takes one block from every file still open, so the channels advance side by side.
    // With files of 2 and 3 blocks, round 3 ends the first file while the second delivers its last
    // block, and round 4 ends the second and the loop.
    for (size_t still_open = open.size(); still_open > 0;) {
        for (size_t i = 0; i < in.readers.size(); ++i) {
            if (!open[i]) continue;
            const unsigned before = library_messages();
            const uint8_t position = uint8_t(positions[i]);
            if (in.readers[i]->read(block)) {
                if (const int status = audioConverterPutBytesOneChannel(
                        converter, block.data(), uint32_t(block.size()), position))
                    conversion_failed(streams, before, status, "converting a channel");
            } else {
                // A file that runs out is reported once, then skipped through its flag. The other
                // channels carry on, so the files need not be equally long.
                if (const int status = audioConverterNoMoreDataInChannel(converter, position))
                    conversion_failed(streams, before, status, "ending a channel");
                open[i] = false;
                --still_open;
            }
        }
        for (const auto &stream : streams) stream->check();
        flush_writers(streams);
        // Progress follows the first file alone, even when another one is longer.
        bar.update(in.readers[0]->fraction_read(), in.readers[0]->frames_read());
        if (interrupt_requested()) throw interrupted_error();
    }
}

// Describes one side of the summary line, for example "a.wav (2 ch, 48000 Hz, float)". The depth
// is shown only for formats other than float.
std::string side_summary(const std::string &name, uint8_t format, unsigned bits, uint32_t rate,
                         unsigned channels) {
    return (name == "-" ? std::string("standard stream") : name) + " (" + std::to_string(channels) +
           " ch, " + std::to_string(rate) + " Hz, " +
           (format == FORMAT_FLOAT ? std::string("float")
                                   : std::to_string(bits) + "-bit " + format_name(format)) +
           ")";
}

void print_summary(const options &o, const conversion_plan &plan,
                   const std::vector<std::unique_ptr<output_stream>> &streams, uint64_t frames_in,
                   double seconds) {
    const audio_converter_settings &e = plan.effective;
    // Every output file holds the same frames: count those of the first.
    const output_stream &first = *streams[0];
    // In AES3 output, 4 bytes of every commit are not sample data and must come off before frames
    // are counted: 3 commits take off 12 bytes.
    const uint64_t headers = e.out_format == FORMAT_AES3 ? 4 * first.commits : 0;
    // The frame size must match what the library committed, not what the file holds. Dithered
    // stereo passes here as 32-bit samples, so 8000 bytes are 1000 frames even when the file gets
    // 16 bits. With --split-channels each stream carries a single channel.
    const uint64_t frames_out = frames_in_bytes(
        first.bytes_committed - headers, e.out_format, o.split_channels ? 1 : e.out_channels,
        plan.dither_bits != 0 ? 32 : e.out_bits);  // the library's bytes
    // Length of the input at its own rate, with a guard against a rate of 0. The speed below is
    // this length over the time taken: 60 s of audio in 2 s prints as 30x.
    const double audio_seconds = e.in_sample_rate ? double(frames_in) / e.in_sample_rate : 0.0;
    std::string line = side_summary(plan.input_names.size() == 1
                                        ? plan.input_names[0]
                                        : std::to_string(plan.input_names.size()) + " files",
                                    e.in_format, e.in_bits, e.in_sample_rate, e.in_channels) +
                       ", " + std::to_string(frames_in) + " frames -> " +
                       side_summary(plan.output_names.size() == 1
                                        ? plan.output_names[0]
                                        : std::to_string(plan.output_names.size()) + " files",
                                    e.out_format, e.out_bits, e.out_sample_rate, e.out_channels) +
                       ", " + std::to_string(frames_out) + " frames";
    char timing[96];
    std::snprintf(timing, sizeof timing, " in %.2f s (%.0fx real time)", seconds,
                  seconds > 0.0 ? audio_seconds / seconds : 0.0);
    line += timing;
    // When the audio itself goes to standard output, a text line there would end up in the data,
    // so it moves to standard error.
    std::FILE *out = plan.output_names[0] == "-" ? stderr : stdout;
    std::fprintf(out, "%s\n", line.c_str());
}

// An input cut short: said once at the end, and the run fails unless
// --allow-truncated (then the output keeps what was converted).
int report_truncation(const options &o, const conversion_plan &plan, const inputs &in,
                      uint64_t frames_in) {
    // Stays 0 when no input is damaged or when --allow-truncated is given; the caller commits the
    // outputs only on 0. Every damaged input gets its own message, so the loop does not stop at
    // the first.
    int status = 0;
    for (size_t i = 0; i < in.readers.size(); ++i) {
        const std::string damage = in.readers[i]->damage();
        if (damage.empty()) continue;
        const std::string &name = plan.input_names[i];
        std::fprintf(
            stderr, "%s: %s'%s' is truncated: %s; converted the %llu frames it holds%s\n",
            message_prefix().c_str(), o.allow_truncated ? "warning: " : "",
            name == "-" ? "standard input" : name.c_str(), damage.c_str(),
            static_cast<unsigned long long>(frames_in),
            o.allow_truncated ? "" : ", but keeps no file of them (--allow-truncated does)");
        if (!o.allow_truncated) status = exit_conversion_failed;
    }
    return status;
}

// Whether the conversion can take a sample past full scale: float input
// beyond +-1, the overshoot of the resampling filter, or a custom matrix
// whose weights into one output add up to more than 1. Built matrices (the
// library's and the ITU folds) are scaled so that full scale stays full
// scale, and a change of depth or format keeps every level.
bool can_exceed_full_scale(const conversion_plan &plan) {
    const audio_converter_settings &e = plan.effective;
    if (e.in_format == FORMAT_FLOAT || e.in_sample_rate != e.out_sample_rate) return true;
    if (e.in_channel_mask == e.out_channel_mask || !plan.settings.use_custom_matrix) return false;
    // Adds up, for each output position c, the absolute weights from the input positions r in use,
    // the worst case when all inputs peak together with matching signs. Weights of 1.0 and 0.707
    // give 1.707 and can clip; 0.5 and 0.5 give 1.0 and cannot.
    for (unsigned c = 0; c < max_channels; ++c) {
        double total = 0.0;
        for (unsigned r = 0; r < max_channels; ++r)
            if ((e.in_channel_mask >> r & 1u) != 0 && (e.out_channel_mask >> c & 1u) != 0)
                total += std::fabs(plan.settings.custom_matrix[r * 8 + c]);
        // Written as a negated comparison so that a NaN total also counts as able to exceed full
        // scale.
        if (!(total <= 1.0)) return true;
    }
    return false;
}

// Samples the conversion pushed past full scale, counted in one warning.
void report_clipping(const std::vector<std::unique_ptr<clip_counter>> &counters) {
    // Each stream has its own counter, so with --split-channels this adds up all the files. With
    // no counters the sum is 0 and nothing is printed.
    uint64_t clipped = 0;
    for (const auto &counter : counters) clipped += counter->count();
    if (clipped != 0)
        std::fprintf(stderr, "%s: warning: %llu output sample%s reached full scale (clipping?)\n",
                     message_prefix().c_str(), static_cast<unsigned long long>(clipped),
                     clipped == 1 ? "" : "s");
}

}  // namespace

// Returns the exit status, or throws for usage errors, failures and interrupts. Settings are
// checked before an output is opened, and outputs get their names only after everything has been
// converted and finished, so that order must be kept.
int run_conversion(const options &o) {
    // With a single name --info describes the file itself. With an input and an output it goes on
    // below and describes the planned conversion.
    if (o.info && o.paths.size() == 1 && !o.join_channels) {
        inputs in = open_inputs(o, o.paths);
        print_inspection(o.paths[0], *in.readers[0], stdout);
        return 0;
    }
    if (o.paths.size() < 2 || (!o.join_channels && o.paths.size() != 2))
        throw usage_error(o.paths.size() < 2 ? "missing INPUT or OUTPUT"
                                             : "too many file names (one INPUT and one OUTPUT; "
                                               "several inputs only with --join-channels)");
    const std::vector<std::string> input_names(o.paths.begin(), o.paths.end() - 1);
    const std::string &output = o.paths.back();
    if (o.split_channels && output == "-")
        throw usage_error("--split-channels writes files; OUTPUT cannot be '-'");
    size_t stdin_users = 0;
    // The comparison adds 1 for each "-", since two readers would otherwise compete for the same
    // stream.
    for (const std::string &name : input_names) stdin_users += name == "-";
    if (stdin_users > 1) throw usage_error("standard input can be read only once");

    inputs in = open_inputs(o, input_names);
    // More than 8 channels convert in groups, unmixed.
    const unsigned channels = in.joined.channels;
    if (channels > max_channels) {
        // Whatever would need channels from different groups, or a layout for them, counts as
        // mixing. Asking for the count the input already has does not: 12 channels with
        // --out-channels 12 pass, with --out-channels 2 they are refused.
        const bool mixes = o.out_mask || o.in_mask || !o.matrix_file.empty() ||
                           !o.in_order.empty() || !o.out_order.empty() ||
                           (o.out_channels && *o.out_channels != channels) || !o.downmix.empty() ||
                           o.join_channels || o.split_channels;
        const std::string name = input_names[0] == "-" ? "standard input" : input_names[0];
        if (mixes)
            throw conversion_error(
                "'" + name + "' has " + std::to_string(channels) +
                " channels; mixing, reordering, --split-channels and --join-channels take 1 to 8 "
                "(a change of rate, depth or format converts any count, in groups of 8)");
        if (in.joined.format != FORMAT_PCM && in.joined.format != FORMAT_FLOAT)
            throw conversion_error("'" + name + "' has " + std::to_string(channels) +
                                   " channels; more than 8 convert from pcm or float only");
        // The plan is made as if the input had 8 channels. The layout goes because it describes
        // the whole input, not one group.
        in.joined.channels = max_channels;  // the plan of a group of 8
        in.joined.layout.reset();
    }
    conversion_plan plan = make_plan(o, in.joined, input_names, output);
    if (channels > max_channels) {
        // The real count returns to the descriptive parts of the plan, while the plain settings
        // stay those of a group of 8, which channel_groups is built from.
        plan.input.channels = uint8_t(channels);
        plan.grouped_channels = channels;
        plan.effective.in_channels = plan.effective.out_channels = uint8_t(channels);
        if (plan.effective.out_format != FORMAT_PCM && plan.effective.out_format != FORMAT_FLOAT)
            throw conversion_error("more than 8 channels convert into pcm or float only");
    }
    for (const std::string &note : plan.notes)
        std::fprintf(stderr, "%s: note: %s\n", message_prefix().c_str(), note.c_str());
    check_settings(plan);
    check_file_type(plan);
    if (o.info) {
        print_info(plan, stdout);
        // Flushed before the library is tried, so that the description comes out ahead of an error
        // message on the other stream.
        std::fflush(stdout);
        create_converter(plan);  // the exit status tells whether the library accepts it
        return 0;
    }

    // Exactly one of these two is set from here on, and the later steps choose their path by
    // testing which one it is.
    converter_ptr converter;
    std::unique_ptr<channel_groups> groups;
    if (plan.grouped_channels != 0)
        groups =
            std::make_unique<channel_groups>(plan.settings, plan.grouped_channels, plan.quality);
    else
        converter = create_converter(plan);
    std::vector<std::unique_ptr<audio_writer>> writers;
    for (size_t k = 0; k < plan.output_names.size(); ++k) {
        // The value -1 asks output_for to describe the whole output rather than one channel of it.
        const int channel = o.split_channels ? int(k) : -1;
        if (plan.output_type == "raw")
            writers.push_back(open_raw_writer(plan.output_names[k], o.force));
        else
            writers.push_back(open_file_writer(plan.output_names[k], plan.output_type,
                                               output_for(plan, channel)));
    }
    // Where the conversion can push samples past full scale, the library's
    // output is counted there (before dither, which only rounds).
    const bool count_clipping = can_exceed_full_scale(plan);
    std::vector<std::unique_ptr<clip_counter>> counters;
    std::vector<std::unique_ptr<audio_writer>> ditherers;
    std::vector<std::unique_ptr<output_stream>> streams;
    for (size_t k = 0; k < writers.size(); ++k) {
        // The chain is built from its end: the file writer first, then the ditherer around it,
        // then the counter. Samples therefore run through counter, ditherer and file writer in
        // turn. The links are plain pointers, so the vectors must keep their objects for as long
        // as the streams are used.
        audio_writer *target = writers[k].get();
        if (plan.dither_bits != 0) {
            // Every file gets its own seed, so split channels do not start from the same one: seed
            // 1 gives 1, 2, 3 and so on.
            ditherers.push_back(
                open_dithering_writer(*target, plan.dither_bits, plan.dither_seed + k));
            target = ditherers.back().get();
        }
        if (count_clipping) {
            // The counter has to read the samples as the library writes them. With dither that is
            // 32 bits and not the depth of the file, so the defaults are filled into the settings
            // handed to the library instead of using the effective ones.
            const audio_converter_settings library_side = with_defaults(plan.settings);
            counters.push_back(std::make_unique<clip_counter>(*target, library_side.out_format,
                                                              library_side.out_bits));
            target = counters.back().get();
        }
        streams.push_back(
            std::make_unique<output_stream>(target, uint32_t(plan.settings.out_frame_size)));
    }
    // With groups nothing is attached; write_group_frames passes their frames to the stream
    // instead.
    if (converter) attach_streams(converter.get(), o, streams);

    progress_bar bar(
        !o.quiet,
        in.readers[0]->fraction_read() >= 0.0 || in.readers[0]->description().frames.has_value(),
        in.joined.rate);
    // This registers the address of a local object, so it must be cleared on every way out from
    // here, by exception as well as by normal return.
    set_active_progress_bar(&bar);
    try {
        if (o.join_channels)
            feed_channels(converter.get(), plan, in, streams, bar);
        else
            feed_interleaved(converter.get(), groups.get(), *in.readers[0], streams, bar);
        const unsigned before = library_messages();
        if (groups) {
            if (const int status = groups->done(o.discard_tail ? 1 : 0))
                conversion_failed(streams, before, status, "ending the stream");
            std::vector<uint8_t> frames;
            // Ending the stream can release frames still held back in the groups, so they are
            // collected once more after done().
            write_group_frames(*groups, *streams[0], frames);
        } else if (const int status = audioConverterDone(converter.get(), o.discard_tail ? 1 : 0))
            conversion_failed(streams, before, status, "ending the stream");
        // Catches write errors from the very last output, which no round of the feeding loop could
        // see.
        for (const auto &stream : streams) stream->check();
        // The converter or the groups are released before the writers finish, so neither can
        // produce output for a file already completed.
        converter.reset();
        groups.reset();
        for (auto &writer : writers) writer->finish();
    } catch (...) {
        bar.abandon();
        set_active_progress_bar(nullptr);
        throw;
    }
    // Joined files can differ in length, so the longest one counts as the length of the input.
    uint64_t frames_in = 0;
    for (const auto &reader : in.readers)
        if (reader->frames_read() > frames_in) frames_in = reader->frames_read();
    bar.finish(frames_in);
    set_active_progress_bar(nullptr);
    // A run that fails gives no output its name: an existing file of that
    // name (the input itself, converted in place) stays as it was.
    const int status = report_truncation(o, plan, in, frames_in);
    // An interrupt that arrived after the last block was checked still keeps the outputs from
    // getting their names.
    if (interrupt_requested()) throw interrupted_error();
    if (status != 0) return status;
    // Reached only after every writer has finished, so when one of several split files fails to
    // finish, none of them is committed.
    for (auto &writer : writers) writer->commit();
    if (o.summary) print_summary(o, plan, streams, frames_in, bar.elapsed_seconds());
    report_clipping(counters);
    return 0;
}

}  // namespace audioconvert
