// The kernel registry: one table of kernel families, each a way of running
// the inner loops of every stage that has them (mixing, resampling, and the
// choice of the sample codecs), and
// the one function that picks a family when a converter is created.
//
// A family is a row: its name, its processor test and its kernels. The
// reference family is the plain loops that define the results; every other
// family gives the same bits (each output its own double sum in ascending
// order, a multiply then an add, never fused), only faster. The vector
// families are one set of loops (channels/mix_lanes.h,
// resample/polyphase_lanes.h) written over a small vector type, the lane
// type, which each instruction set defines in its own file in this folder
// (portable.cpp, sse2.cpp, avx2.cpp, avx512.cpp, neon.cpp). A new
// instruction set is one such file and one row in registry.cpp.
//
// This header is the bottom of the stages: it declares the kernels' shapes,
// and channels/ and resample/ include it.
#pragma once

#include <cstdint>
#include <span>

namespace audioconverter {

struct resampler_state;

// A mixing kernel: mixes n frames in place, planes 0 .. ci - 1 in, planes
// 0 .. co - 1 out (1 <= ci, co <= 8). Values beyond the 32-bit range
// saturate; a value that is not a number gives 0. The vector kernels are made
// for one pair of channel counts and ignore ci and co.
using mix_kernel_fn = void (*)(const double matrix[64], int32_t *const planes[8], uint32_t n,
                               unsigned ci, unsigned co);

// What a mixing kernel may assume of the weights it is given: nothing, or
// that every weight it uses (rows below ci, columns below co) is a number of
// magnitude at most 2^900. Then no sum of 32-bit samples can overflow or be
// NaN, and a kernel may leave out the test for NaN.
enum class mix_weights : uint8_t { any, bounded };

// The same mix reading its input as 32-bit PCM lies in a stream on a
// little-endian processor: n interleaved frames of ci 32-bit little-endian
// words at `source`, mixed into planes 0 .. co - 1. The same bits as
// decoding the words into planes and mixing them there, in one pass over
// the input.
using mix_words_kernel_fn = void (*)(const double matrix[64], const uint8_t *source,
                                     int32_t *const planes[8], uint32_t n, unsigned ci,
                                     unsigned co);

// A resampling kernel: filters `channels` planes at once; output k of channel
// c (k < n) goes to output[c][k] (see resample/polyphase.h).
using polyphase_kernel = void (*)(const resampler_state &state, const int32_t *const input[],
                                  int32_t *const output[], uint32_t channels, uint32_t n);

// Outputs filtered side by side by a lane loop of the resampler: four, or
// eight with AVX-512. (Lanes of periods: outputs k of L consecutive ones.)
inline constexpr unsigned polyphase_lanes = 4;
inline constexpr unsigned polyphase_max_lanes = 8;
inline constexpr unsigned polyphase_max_spread = 24;

// One period (outputs 0 .. L - 1, starting at phase 0) for each of the
// loop's lanes; lane i reads from input[i] and writes to output[i].
using polyphase_period_lanes = void (*)(const resampler_state &state, const int32_t *const input[],
                                        int32_t *const output[]);

// `periods` consecutive periods for each of the loop's lanes, through a
// window of the lanes' input converted to doubles once (periods * M + 40
// frames, at most polyphase_window_frames).
using polyphase_block_lanes = void (*)(const resampler_state &state, const int32_t *const input[],
                                       int32_t *const output[], uint32_t periods);
inline constexpr uint32_t polyphase_window_frames = 512;

// Outputs 0 .. n - 1 of `channels` planes (from phase 0 at frame 0) for
// rates a little apart (M = L - d or L + d, see polyphase_neighbours_pay):
// the lanes are consecutive outputs of one channel.
using polyphase_neighbour_lanes = void (*)(const resampler_state &state,
                                           const int32_t *const input[], int32_t *const output[],
                                           uint32_t channels, uint32_t n);

// `periods` single periods (fewer than the loop's lanes), each spread over
// the lanes of a vector by the state's spread table (resample/spread_table.h).
using polyphase_spread_lanes = void (*)(const resampler_state &state, const int32_t *const input[],
                                        int32_t *const output[], unsigned periods);

// Two single periods for each of the loop's lanes, from anywhere: period i
// of lane j reads input[2 j + i] and writes output[2 j + i]. Both periods'
// frames are converted into one window, so 2 * (M + 40) of them must fit
// polyphase_window_frames (polyphase_pairs_fit).
using polyphase_pair_lanes = void (*)(const resampler_state &state, const int32_t *const input[],
                                      int32_t *const output[]);

// The lane loops of one family, which the resampler's driver hands lanes to.
struct polyphase_lane_loops {
    unsigned lanes;                // polyphase_lanes, or polyphase_max_lanes
    polyphase_block_lanes blocks;  // null: periods only
    polyphase_period_lanes periods;
    polyphase_neighbour_lanes neighbours;  // null: none
    polyphase_spread_lanes spread;         // null: none
    polyphase_pair_lanes pairs;            // null: none
    // The single periods (at most polyphase_max_spread) handed to the spread
    // loops at once when they take every single period, not only those that
    // fill no group (0).
    unsigned spread_share;
};

// The kernels of one family, for every stage that has them.
struct stage_kernels {
    const mix_kernel_fn *mix;  // 64 entries: mix[8 * (ci - 1) + (co - 1)] mixes ci channels into co
    const mix_kernel_fn *mix_bounded;     // the same for mix_weights::bounded (may be `mix`)
    polyphase_kernel resample;            // all channels of a resampling step
    polyphase_lane_loops resample_lanes;  // the lane loops of `resample` (null for the reference)
    // 64 entries like `mix`, null where the family has no such kernel for
    // the counts; or null for none at all. Then the same for bounded weights.
    const mix_words_kernel_fn *mix_words;
    const mix_words_kernel_fn *mix_words_bounded;
};

// Which codecs of formats/ a family runs (formats/formats.h,
// format_codec_for): the byte-by-byte reference codecs, the word loops any
// processor runs, or those with AVX2 or with AVX-512 code where they pay
// (avx512_vbmi: also the byte permutes of AVX-512 BW and VBMI).
enum class codec_set : uint8_t { reference, words, avx2, avx512, avx512_vbmi };

// One row of the registry.
struct kernel_family {
    const char *name;     // "reference", "portable", "sse2", "avx2", "avx512", "avx512vbmi", "neon"
    bool (*runs_here)();  // whether this processor has the instructions
    const stage_kernels *kernels;
    codec_set codecs;
};

// Every row of this build, for tests and benchmarks: the reference first,
// then from the slowest to the fastest. Rows of the build's architecture
// only; a row whose runs_here() is false must not be run.
std::span<const kernel_family> kernel_families();

// The family a new converter uses, chosen once, at creation: the reference
// in a build with AUDIOCONVERTER_REFERENCE_KERNELS, else the fastest row this
// processor runs, never a row that it lacks. The choice depends on the build
// and the processor only: the library reads no environment, so a host's
// conversions never change with a variable it did not set. Tests and
// benchmarks that compare families take the rows from kernel_families().
const kernel_family &choose_kernel_family();

// The mixing kernel of `family` for ci channels into co, for weights as
// given (the reference kernel for counts outside 1 .. 8).
mix_kernel_fn mix_kernel_of(const kernel_family &family, unsigned ci, unsigned co,
                            mix_weights weights = mix_weights::any);

// The kernel of `family` that mixes ci channels of 32-bit words into co,
// or null when it has none for the counts.
mix_words_kernel_fn mix_words_kernel_of(const kernel_family &family, unsigned ci, unsigned co,
                                        mix_weights weights = mix_weights::any);

}  // namespace audioconverter
