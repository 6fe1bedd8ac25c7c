// From the command line and the input to one settings record. The tool fills
// only what the user or the input determines and leaves the rest 0, so the
// library's own defaults and refusals apply; the same defaults are worked out
// here only to describe the conversion (--info) and to label the output file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "audio_converter.h"
#include "audio_io.h"
#include "options.h"

namespace audioconvert {

struct conversion_plan {
    audio_converter_settings settings{};   // as handed to the library
    audio_converter_settings effective{};  // with the defaults applied, maps completed
    stream_description input;              // the input as fed to the library
    bool input_layout_from_file = false;
    // One output channel from several: the library mixes into its centre
    // position, and the file is labelled plain mono.
    bool mono_mix = false;
    std::string matrix_name;  // what the channels are mixed through
    // More than 8 channels, not mixed: their count (the settings are those
    // of a group of 8, and the channels convert in groups of up to 8).
    unsigned grouped_channels = 0;
    bool copy_metadata = true;
    bool replace_read_only = false;
    std::vector<std::string> notes;  // choices made for the user, said on standard error
    // With dither (--dither tpdf, or by default): the depth the tool requantises the library's
    // 32-bit samples to (0: the library writes the output depth itself).
    unsigned dither_bits = 0;
    uint64_t dither_seed = 1;
    uint32_t quality = AUDIO_CONVERTER_QUALITY_HIGH;  // the resampling filter (--quality)
    bool dither_asked = false;                        // --dither tpdf
    bool dither_default = false;                      // dithered without being asked
    bool dither_refused = false;                      // --dither none
    std::string output_type;                          // "raw" or a file type
    std::vector<std::string> input_names;
    std::vector<std::string> output_names;  // one, or one per channel with --split-channels
};

// The settings after the library's defaults: masks, bits, channels, format
// and rate filled in the documented order, order maps numbered from bit 0 up
// where none is given.
audio_converter_settings with_defaults(const audio_converter_settings &settings);

// Throws usage errors for options that do not fit together.
conversion_plan make_plan(const options &o, const stream_description &input,
                          const std::vector<std::string> &input_names, const std::string &output);

// What output file k (or the one output) holds.
output_description output_for(const conversion_plan &plan, int channel = -1);

// Expected output frames, floor(N x L / M), when the input length is known.
std::optional<uint64_t> expected_output_frames(const conversion_plan &plan);

void print_info(const conversion_plan &plan, std::FILE *out);

// The name of output file `number` (from 1) of --split-channels.
std::string channel_file_name(const std::string &pattern, unsigned number);

}  // namespace audioconvert
