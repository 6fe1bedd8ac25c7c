// Counts the output samples that reach full scale, the sign of clipping
// that a user wants to hear about once, at the end. Placed only where the
// conversion can push a sample past full scale (see counts_clipping), so a
// full-scale input that passes level for level is not reported.
#pragma once

#include <cstdint>
#include <memory>

#include "audio_io.h"

namespace audioconvert {

class clip_counter final : public audio_writer {
public:
    // format, bits: the samples `inner` receives (pcm, pcm-be or float;
    // other formats are passed on uncounted). A sample takes whole bytes:
    // 20 bits take 3.
    clip_counter(audio_writer &inner, uint8_t format, unsigned bits);
    void write(const uint8_t *data, size_t bytes) override;
    void flush() override { inner_.flush(); }
    void finish() override { inner_.finish(); }
    void commit() override { inner_.commit(); }
    uint64_t count() const { return count_; }

private:
    void count_sample(const uint8_t *sample);

    audio_writer &inner_;
    uint8_t format_;
    unsigned bits_;
    unsigned sample_bytes_ = 0;  // 0: not counted
    uint32_t highest_ = 0;       // the largest value of bits_ bits
    uint8_t partial_[4] = {};    // a sample cut between writes
    unsigned partial_bytes_ = 0;
    uint64_t count_ = 0;
};

}  // namespace audioconvert
