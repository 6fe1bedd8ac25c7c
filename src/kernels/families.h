// The kernels each lane file defines, for the rows of registry.cpp. Only
// the files of the build's architecture are compiled.
#pragma once

#include "kernels/kernels.h"

// SSE2 is part of x86-64 (and of an i386 build that asks for it); AVX2 and
// AVX-512 are used when the processor reports them. Every 64-bit ARM processor has NEON.
#if defined(__x86_64__) || (defined(__i386__) && defined(__SSE2__))
#define AUDIOCONVERTER_X86_LANES 1
#endif
#if defined(__aarch64__)
#define AUDIOCONVERTER_NEON_LANES 1
#endif

namespace audioconverter {

extern const stage_kernels portable_kernels;  // plain C++ lanes, any processor
#if defined(AUDIOCONVERTER_X86_LANES)
extern const stage_kernels sse2_kernels;
extern const stage_kernels avx2_kernels;
extern const stage_kernels avx512_kernels;
#endif
#if defined(AUDIOCONVERTER_NEON_LANES)
extern const stage_kernels neon_kernels;
#endif

}  // namespace audioconverter
