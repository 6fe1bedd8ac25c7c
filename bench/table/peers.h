// Established resamplers measured on the same tasks in the same run: libsoxr
// at its HQ recipe, libswresample with its default filter, libsamplerate's
// fastest sinc converter. Each is optional (found at build time); each is
// tried with the sample types it takes natively and reported at its fastest.
#pragma once

#include <cstdint>
#include <vector>

namespace bench {

struct peer_task {
    uint32_t in_rate;
    uint32_t out_rate;
    unsigned channels;
    const std::vector<int32_t> *input;  // interleaved, frames * channels samples
    uint64_t frames;
    uint32_t call_frames;
    unsigned runs;
};

struct peer_result {
    double frames_per_second = 0;  // 0: the peer is not in this build
    const char *sample_type = "-";
};

peer_result measure_soxr_hq(const peer_task &task);
// The same at the VHQ recipe.
peer_result measure_soxr_vhq(const peer_task &task);
peer_result measure_swresample(const peer_task &task);
peer_result measure_samplerate(const peer_task &task);

// CPU seconds of one soxr_create at HQ (float samples), best of `runs`;
// negative when libsoxr is not in this build.
double time_soxr_create(uint32_t in_rate, uint32_t out_rate, unsigned channels, unsigned runs);
// The same at the VHQ recipe.
double time_soxr_create_vhq(uint32_t in_rate, uint32_t out_rate, unsigned channels, unsigned runs);

}  // namespace bench
