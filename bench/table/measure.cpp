/*
 * Reads the thread and monotonic clocks, moves the calling thread between processors, and makes
 * seeded noise. remember_affinity has to run before any pinning, because it saves the mask the
 * other functions work from; without it restore_affinity does nothing and pin_to_processor_number
 * returns false.
 */
#include "measure.h"

#include <sched.h>
#include <time.h>

#include <random>

namespace bench {
namespace {
cpu_set_t start_affinity;
bool have_start_affinity = false;
}  // namespace

double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double wall_seconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void remember_affinity() {
    have_start_affinity = sched_getaffinity(0, sizeof start_affinity, &start_affinity) == 0;
}

void pin_to_current_processor() {
    const int cpu = sched_getcpu();
    if (cpu < 0) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    sched_setaffinity(0, sizeof one, &one);
}

void restore_affinity() {
    if (have_start_affinity) sched_setaffinity(0, sizeof start_affinity, &start_affinity);
}

bool pin_to_processor_number(unsigned index) {
    if (!have_start_affinity) return false;
    unsigned seen = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &start_affinity)) continue;
        // Counts only processors in the saved mask: with 2, 3 and 6 allowed, index 2 selects
        // processor 6.
        if (seen++ != index) continue;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        return sched_setaffinity(0, sizeof one, &one) == 0;
    }
    return false;
}

std::vector<int32_t> noise32(uint64_t samples, uint32_t seed) {
    std::vector<int32_t> v(samples);
    std::mt19937 random(seed);
    // Halving after the signed cast keeps samples between -1073741824 and 1073741823.
    for (auto &x : v) x = static_cast<int32_t>(random()) >> 1;
    return v;
}

}  // namespace bench
