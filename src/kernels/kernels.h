// The kernel registry: one table of kernel families, each a way of running
// the inner loops of every stage that has them, and the one function that
// picks a family when a converter is created.
//
// A family is a row: its name, its processor test, and the kernels of each
// stage, of the types the stages declare: the mixing kernels
// (channels/channels.h), the resampling kernels and the filter design
// (resample/resample_kernels.h), and the codec set (formats/formats.h). The
// reference family is the plain loops that define the results; every other
// family gives the same bits (each output its own double sum in ascending
// order, a multiply then an add, never fused), only faster. The vector
// families are one set of loops (channels/mix_lanes.h,
// resample/polyphase_lanes.h) written over a small vector type, the lane
// type, which each instruction set defines in its own file in this folder
// (portable.cpp, sse2.cpp, avx2.cpp, avx512.cpp, neon.cpp). The rows are
// filled portable-first, each instruction set's row taking the row below it
// and replacing what it does better (registry.cpp); the processor is asked
// there and nowhere else. A new instruction set is one lane file and one
// row.
//
// This folder sits above the stages: it includes them, never the reverse.
#pragma once

#include <cstdint>
#include <span>

#include "channels/channels.h"
#include "formats/formats.h"
#include "resample/resample_kernels.h"

namespace audioconverter {

// One row of the registry.
struct kernel_family {
    const char *name;     // "reference", "portable", "sse2", "avx2", "avx512", "avx512vbmi", "neon"
    bool (*runs_here)();  // whether this processor has the instructions
    const mix_kernels *mix;
    const resample_kernels *resample;
    kaiser_design design;  // the prototype filter's design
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
