// A one-line progress bar on standard error: shown only when standard error
// is a terminal, the input length is known and --quiet is not given, so that
// scripts and logs see nothing but errors there.
#pragma once

#include <chrono>
#include <cstdint>

namespace audioconvert {

class progress_bar {
public:
    // rate: input frames per second, for the speed as a multiple of real time.
    progress_bar(bool wanted, bool length_known, uint32_t rate);
    // fraction: 0..1 of the input read; frames: input frames read.
    void update(double fraction, uint64_t frames);
    // Draws the final state and ends the line.
    void finish(uint64_t frames);
    // Clears the line (before an error message).
    void abandon();
    double elapsed_seconds() const;

private:
    void draw(double fraction, uint64_t frames);

    bool shown_;
    bool drawn_ = false;
    uint32_t rate_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_draw_;
};

}  // namespace audioconvert
