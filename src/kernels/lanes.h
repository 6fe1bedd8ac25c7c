// What a lane file (portable.cpp, sse2.cpp, avx2.cpp, avx512.cpp, neon.cpp) includes
// first, before it switches the compiler to its instruction set: everything
// the shared lane loops use. The loops themselves (channels/mix_lanes.h,
// resample/polyphase_lanes.h) are included after the switch, so that they,
// and only they, are compiled for the instruction set; the functions of the
// headers below stay compiled for the baseline, as everywhere else (an
// inline function compiled for AVX2 in one file could otherwise be the copy
// the linker keeps for all).
//
// A lane type V holds V::width (four or eight) double lanes and as many
// 32-bit integer lanes:
//   V::width                             the lanes of a vector
//   V::doubles, V::ints                  the two vector types
//   V::sums_in_flight                    how many vector sums the block
//                                        loops keep side by side (registers)
//   V::pair_periods                      the periods the presets' long loops
//                                        take two phases at a time over
//                                        (0: not at all)
//   V::slide_vectors                     how many vectors the long loops'
//                                        2:1 and 1:2 groups may keep in
//                                        registers: sums, frames and taps
//                                        (0: no such groups)
//   zero(), splat(x)                     all lanes 0.0, all lanes x
//   load(p), store(p, v)                 width doubles at p (aligned to the
//                                        vector's size)
//   load_any(p)                          width doubles at p (any alignment)
//   load_four_twice(p)                   (eight lanes) the four doubles at p
//                                        in lanes 0 .. 3 and again in 4 .. 7
//   in_register(v)                       keeps v in a register where the
//                                        compiler would load it again for
//                                        each use (nothing where it would not)
//   add(a, b), mul(a, b)                 lane by lane, each rounded once
//   load_ints(p), store_ints(p, v)       width int32 at p (any alignment)
//   gather_ints(x, j)                    lane i: x[i][j]
//   four_taps(x, j, t)                   t[k], lane i: x[i][j + k], k < 4
//   eight_rows(x, j, rows)               (optional) rows[k], lane i:
//                                        x[i][j + k] as a double, k < 8
//   store_four_columns(rows, out, at)    lane i of rows[0 .. 3] to
//                                        out[i][at .. at + 3]
//   to_doubles(v)                        exact conversion
//   to_samples(v)                        to int32 by truncation toward zero,
//                                        saturating at the limits, NaN to 0
//   finite_to_samples(v)                 (optional) the same for v with no
//                                        NaN, the resampler's sums
//   frame_words<c>(p, x)                 (optional, for the c of
//                                        has_frame_words(c)) the c words of
//                                        each of width interleaved frames at
//                                        p, x[k] lane i: word k of frame i
//   shifted<s>(lo, hi)                   (optional; 0 < s < width) lanes
//                                        s .. s + width - 1 of lo followed
//                                        by hi, where that beats a load
// Every operation is exact or rounds exactly once, as the scalar one does;
// none may fuse a multiply with an add.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "channels/channels.h"
#include "formats/formats.h"
#include "kernels/families.h"
#include "kernels/kernels.h"
#include "resample/neighbour_table.h"
#include "resample/polyphase.h"

#define AUDIOCONVERTER_LANES_PRAGMA(text) _Pragma(#text)

// Compiles what follows, up to AUDIOCONVERTER_LANES_END, for `isa`.
#if defined(__clang__)
#define AUDIOCONVERTER_LANES_BEGIN(isa) \
    AUDIOCONVERTER_LANES_PRAGMA(        \
        clang attribute push(__attribute__((target(isa))), apply_to = function))
#define AUDIOCONVERTER_LANES_END AUDIOCONVERTER_LANES_PRAGMA(clang attribute pop)
#else
#define AUDIOCONVERTER_LANES_BEGIN(isa) \
    AUDIOCONVERTER_LANES_PRAGMA(GCC push_options) AUDIOCONVERTER_LANES_PRAGMA(GCC target(isa))
#define AUDIOCONVERTER_LANES_END AUDIOCONVERTER_LANES_PRAGMA(GCC pop_options)
#endif

// Marks the loop headers as included in the right place.
#define AUDIOCONVERTER_LANE_FILE 1
