// The direct path: at equal rates, interleaved input bytes become
// interleaved output bytes block by block, each block of frames decoded
// into small planes that stay in the first-level cache, mixed there when
// the channel stage mixes, and encoded at once into the stream's buffer, or
// by a fused converter of the two formats (formats/sample_pairs.h),
// instead of decoding a whole portion into the decoded planes first. Nor
// is a call's input copied behind the bytes carried from the previous call:
// only the carried bytes and the few that complete their frame are put side
// by side, and the rest is read where the host left it.
//
// It makes the same stream calls, writes the same bytes and leaves the same
// state as the general path (decode, channel stage, output stage), which
// stays the definition: frames a stream cannot take now are decoded into the
// decoded planes exactly where the general path leaves them, and the next
// call goes the general way until they are written. A converter of the
// reference family (every converter of a build with
// AUDIOCONVERTER_REFERENCE_KERNELS) never takes it, so that its results
// keep coming from the general path alone and the family tests compare the
// two.
#pragma once

#include <cstdint>

#include "audio_converter.h"
#include "base/plane_set.h"
#include "base/status.h"
#include "channels/channels.h"
#include "formats/formats.h"
#include "formats/sample_pairs.h"
#include "kernels/kernels.h"

namespace audioconverter {

struct direct_path {
    // Equal rates, interleaved input in frames (not in groups of frames;
    // packets when the output is not in groups either), output without
    // packet headers, and a channel stage that cannot fail.
    bool usable;
    // The decoded plane each output plane is encoded from: a reordering
    // costs nothing here.
    unsigned sources[max_channels];
    // Neither mixing nor reordering: the frames are a run of samples,
    // converted as one channel (not for packets, whose samples come in
    // pairs) ...
    bool samplewise;
    // ... or by this fused converter of the two formats where the pair has
    // one (for packets too).
    sample_pair_fn pair;
    // Mixed 32-bit PCM input: the channel stage's kernel that decodes and
    // mixes the words in one pass (null: decode, then mix).
    mix_words_kernel_fn mix_words;
};

// Decides, once at creation, whether converters of these settings may take
// the direct path.
void direct_path_setup(direct_path *path, const audio_converter_settings &settings,
                       const channel_stage &stage, const format_codec &input,
                       const format_codec &output, codec_set codecs);

}  // namespace audioconverter
