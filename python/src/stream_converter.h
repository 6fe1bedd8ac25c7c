// One converter of the library with the streams it writes into: created from
// a settings record, fed interleaved or one channel at a time, finished once.
// Nothing here touches Python, so every call can run with the GIL released.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <stdexcept>

#include "audio_converter.h"
#include "host.h"
#include "output_buffer.h"

namespace audioconverter_python {

// The library could not obtain memory; carries its message, if it gave one.
class memory_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Raises invalid_argument with the validation's message when the library
// refuses the record.
void check_settings(const audio_converter_settings &settings);

class stream_converter {
public:
    // Throws invalid_argument for a refused record, memory_error when the
    // converter cannot be had. `quality` is the resampling filter
    // (AUDIO_CONVERTER_QUALITY_*).
    stream_converter(const audio_converter_settings &settings, uint32_t quality);
    ~stream_converter();
    stream_converter(const stream_converter &) = delete;
    stream_converter &operator=(const stream_converter &) = delete;

    // Each returns the library's status; `report` receives what it said.
    int put(const uint8_t *data, size_t size, call_report &report);
    int put_channel(const uint8_t *data, size_t size, uint8_t position, call_report &report);
    int finish(bool discard, call_report &report);

    // Makes every stream able to take what the input fed so far can still
    // give; false when memory cannot be had.
    bool reserve_output();

    size_t stream_count() const { return stream_count_; }
    output_buffer &stream(size_t k) { return streams_[k]; }
    bool finished() const { return finished_; }
    // One converter is driven by one thread at a time.
    std::mutex &mutex() { return mutex_; }

private:
    audio_converter *handle_ = nullptr;
    audio_converter_settings settings_{};  // with the defaults applied
    std::array<output_buffer, 8> streams_;
    size_t stream_count_ = 1;
    uint64_t bytes_fed_ = 0;                       // interleaved input
    std::array<uint64_t, 8> channel_bytes_fed_{};  // per channel position
    bool finished_ = false;
    std::mutex mutex_;
};

}  // namespace audioconverter_python
