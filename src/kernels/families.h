// The kernels each lane file defines, for the rows of registry.cpp: its
// mixing kernels and its resampling kernels. Only the files of the build's
// architecture are compiled.
#pragma once

#include "base/architecture.h"
#include "kernels/kernels.h"

namespace audioconverter {

// Plain C++ lanes, any processor.
extern const mix_kernels portable_mix;
extern const resample_kernels portable_resample;
#if defined(AUDIOCONVERTER_X86)
extern const mix_kernels sse2_mix;
extern const resample_kernels sse2_resample;
extern const mix_kernels avx2_mix;
extern const resample_kernels avx2_resample;
extern const mix_kernels avx512_mix;
extern const resample_kernels avx512_resample;
#endif
#if defined(AUDIOCONVERTER_ARM64)
extern const mix_kernels neon_mix;
extern const resample_kernels neon_resample;
#endif

}  // namespace audioconverter
