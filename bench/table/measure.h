// Timing for the benchmark table: CPU seconds of the calling thread, best of
// a few runs, pinning to one processor, and test signals.
#pragma once

#include <cstdint>
#include <vector>

namespace bench {

// CPU seconds the calling thread has used.
double thread_cpu_seconds();
// Wall-clock seconds from an arbitrary origin.
double wall_seconds();

// The shortest CPU time of `runs` calls of `run`, which returns the CPU
// seconds of what it timed (its set-up excluded).
template <typename Run>
double best_of(unsigned runs, Run &&run) {
    double best = 1e300;
    for (unsigned i = 0; i < runs; ++i) {
        const double t = run();
        if (t < best) best = t;
    }
    return best;
}

// Keeps the calling thread on the processor it runs on now; restore_affinity
// gives it back every processor it had at the start of the program.
void pin_to_current_processor();
void restore_affinity();
void remember_affinity();
// Keeps the calling thread on processor `index` of those the program had at
// the start (in the order of their numbers); false, leaving it as it is,
// when there are not that many.
bool pin_to_processor_number(unsigned index);

// Interleaved 32-bit samples of white noise at half of full scale.
std::vector<int32_t> noise32(uint64_t samples, uint32_t seed = 1);

// Keeps the optimiser from dropping a value.
template <typename T>
inline void keep(const T &value) {
    asm volatile("" : : "r,m"(value) : "memory");
}

}  // namespace bench
