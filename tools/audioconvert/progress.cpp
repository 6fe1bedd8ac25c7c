/*
 * update() redraws one status line in place on standard error, at most ten times a second, until
 * finish() or abandon() ends it. Both clear shown_, so later calls draw nothing, while
 * elapsed_seconds() works regardless.
 */
#include "progress.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace audioconvert {

progress_bar::progress_bar(bool wanted, bool length_known, uint32_t rate)
    : shown_(wanted && length_known && isatty(STDERR_FILENO) == 1),
      rate_(rate),
      start_(std::chrono::steady_clock::now()),
      last_draw_(start_) {}

double progress_bar::elapsed_seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void progress_bar::update(double fraction, uint64_t frames) {
    if (!shown_) return;
    const auto now = std::chrono::steady_clock::now();
    // The first update draws at once: last_draw_ starts at construction time and alone would hold
    // it back.
    if (drawn_ && now - last_draw_ < std::chrono::milliseconds(100)) return;
    last_draw_ = now;
    draw(fraction, frames);
}

void progress_bar::finish(uint64_t frames) {
    if (!shown_) return;
    draw(1.0, frames);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    shown_ = false;
}

void progress_bar::abandon() {
    if (shown_ && drawn_) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
    }
    shown_ = false;
}

void progress_bar::draw(double fraction, uint64_t frames) {
    // The raw reader reports -1 for an unknown length; clamping keeps filled within 0..30, so
    // neither size_t cast below sees a negative count.
    if (fraction < 0.0) fraction = 0.0;
    if (fraction > 1.0) fraction = 1.0;
    constexpr int width = 30;
    const int filled = int(fraction * width + 0.5);
    const double elapsed = elapsed_seconds();
    const long seconds = long(elapsed);
    std::string bar(size_t(filled), '#');
    bar.append(size_t(width - filled), '-');
    char speed[32] = "";
    if (elapsed > 0.0 && rate_ > 0)
        std::snprintf(speed, sizeof speed, "  %.1fx", double(frames) / rate_ / elapsed);
    // What is left at the pace so far.
    char eta[32] = "";
    // Guards the division; a quarter read after 10 s gives 10 * 0.75 / 0.25, so ETA 0:30.
    if (fraction > 0.0) {
        const long left = long(elapsed * (1.0 - fraction) / fraction + 0.5);
        std::snprintf(eta, sizeof eta, "  ETA %ld:%02ld", left / 60, left % 60);
    }
    // The closing escape erases what a longer previous line left behind.
    std::fprintf(stderr, "\r[%s] %3d%%  %ld:%02ld%s%s\033[K", bar.c_str(), int(fraction * 100.0),
                 seconds / 60, seconds % 60, speed, eta);
    std::fflush(stderr);
    drawn_ = true;
}

}  // namespace audioconvert
