// Channel mapping: order maps, reordering and the mixing matrix.
//
// channel_stage_setup decides once, at creation, what every batch of
// decoded frames needs: nothing, a reordering of planes (equal masks) or a
// mix through a matrix (different masks). channel_stage_run then applies
// that decision in place to each new batch.
#pragma once

#include <cstdint>

#include "audio_converter.h"
#include "base/plane_set.h"
#include "base/samples.h"
#include "base/status.h"
#include "formats/formats.h"

namespace audioconverter {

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

// The mixing kernels of one kernel family (kernels/kernels.h).
struct mix_kernels {
    const mix_kernel_fn *mix;  // 64 entries: mix[8 * (ci - 1) + (co - 1)] mixes ci channels into co
    const mix_kernel_fn *mix_bounded;  // the same for mix_weights::bounded (may be `mix`)
    // 64 entries like `mix`, null where the family has no such kernel for
    // the counts; or null for none at all. Then the same for bounded weights.
    const mix_words_kernel_fn *mix_words;
    const mix_words_kernel_fn *mix_words_bounded;
};

// The kernel of `kernels` for ci channels into co, for weights as given
// (the reference kernel for counts outside 1 .. 8).
mix_kernel_fn mix_kernel_of(const mix_kernels &kernels, unsigned ci, unsigned co,
                            mix_weights weights = mix_weights::any);

// The kernel of `kernels` that mixes ci channels of 32-bit words into co,
// or null when it has none for the counts.
mix_words_kernel_fn mix_words_kernel_of(const mix_kernels &kernels, unsigned ci, unsigned co,
                                        mix_weights weights = mix_weights::any);

// The channel stage part: what every batch of decoded frames needs, decided
// once at creation.
struct channel_stage {
    int8_t in_order[max_channels];  // completed order maps: plane + 1 of each position, 0 absent
    int8_t out_order[max_channels];
    uint8_t in_channels;
    uint8_t out_channels;
    bool mix_needed;           // the masks differ: mix through the matrix
    bool reorder_needed;       // equal masks, different order maps
    double mix_matrix[64];     // plane order: entry 8 * input plane + output plane
    mix_kernel_fn mix_kernel;  // chosen when mix_needed, else null
    // When mix_needed and the input is interleaved 32-bit PCM that this
    // processor reads as its samples' words: the family's kernel that
    // decodes and mixes them in one pass, where it has one for the counts.
    // Else null.
    mix_words_kernel_fn mix_words_kernel;
};

// Completes the order maps the settings leave out, then chooses mixing (the
// masks differ), reordering (equal masks, different maps) or nothing; a mix
// also fixes its matrix and its kernel, one of `kernels`, here.
void channel_stage_setup(channel_stage *stage, const audio_converter_settings &settings,
                         const mix_kernels &kernels);

// Transforms frames fill .. fill + n - 1 of `planes` in place, then adds n
// to the fill (also on failure). Returns ok, or no_channel_source when
// reordering finds an output plane without a source.
status channel_stage_run(const channel_stage &stage, plane_set *planes, uint32_t n);

// The default order map of a mask: the present positions numbered 1, 2, ...
// from bit 0 upward, absent positions 0.
void default_order_map(uint32_t mask, int8_t map[8]);

// The input plane of every output plane 0 .. channels - 1 that
// reorder_channels moves: source[q] for output plane q. Returns
// no_channel_source, leaving `source` partly set, when an output plane has
// no source.
status reorder_sources(const int8_t in_map[8], const int8_t out_map[8], uint8_t channels,
                       unsigned source[8]);

// Moves the channel of every present position b from plane in_map[b] - 1 to
// plane out_map[b] - 1, for n frames. Returns no_channel_source, changing
// nothing, when an output plane has no source.
status reorder_channels(int32_t *const planes[8], uint32_t n, const int8_t in_map[8],
                        const int8_t out_map[8], uint8_t channels);

// Fills the 64 weights (entry 8 * input position + output position) from the
// two masks and the input channel count.
void build_mix_matrix(double matrix[64], const audio_converter_settings *settings);

// Rearranges the weights from channel positions into plane order.
void permute_mix_matrix(double matrix[64], const int8_t in_order[8], const int8_t out_order[8]);

// The plain kernel: mixes n frames in place, one at a time (counts beyond 8
// are read as 8). The definition every other mixing kernel is held to.
void mix_reference(const double matrix[64], int32_t *const planes[8], uint32_t n, unsigned ci,
                   unsigned co);

// Frame f, the plain way: every output of the frame is summed before any is
// stored.
inline void mix_one_frame(const double matrix[64], int32_t *const planes[8], uint32_t f,
                          unsigned ci, unsigned co) {
    double mixed[8];
    for (unsigned j = 0; j < co; ++j) {
        double a = 0.0;
        for (unsigned i = 0; i < ci; ++i)
            a = a + static_cast<double>(planes[i][f]) * matrix[8 * i + j];
        mixed[j] = a;
    }
    for (unsigned j = 0; j < co; ++j) planes[j][f] = saturated_sample(mixed[j]);
}

// What the kernels may assume of `matrix` for ci channels into co: bounded
// when every weight they use is a number of magnitude at most 2^900 (every
// built matrix, and most custom ones).
mix_weights mix_weights_of(const double matrix[64], unsigned ci, unsigned co);

// Mixes n frames in place, planes 0 .. in_channels - 1 in, planes 0 ..
// out_channels - 1 out, one frame at a time: the definition every mixing
// kernel must equal bit for bit (values beyond the 32-bit range saturate; a
// value that is not a number gives 0).
void apply_mix_matrix_reference(const double matrix[64], int32_t *const planes[8], uint32_t n,
                                uint8_t in_channels, uint8_t out_channels);

}  // namespace audioconverter
