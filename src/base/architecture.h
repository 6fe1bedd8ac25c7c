// The processor architecture of the build, tested here and nowhere else.
//
// AUDIOCONVERTER_X86: x86-64, or 32-bit x86 built for SSE2, the baseline of
// the x86 vector code; its wider instruction sets (AVX2, AVX-512) are
// compiled in as well and run only where the processor reports them, which
// kernels/registry.cpp alone asks. AUDIOCONVERTER_ARM64: 64-bit ARM, where
// every processor has NEON.
#pragma once

#if defined(__x86_64__) || (defined(__i386__) && defined(__SSE2__))
#define AUDIOCONVERTER_X86 1
#endif

#if defined(__aarch64__)
#define AUDIOCONVERTER_ARM64 1
#endif
