#include "stream_converter.h"

#include <algorithm>
#include <cstring>

namespace audioconverter_python {
namespace {

// The library takes at most 2^32 - 1 bytes a call; larger inputs go in
// portions (a frame cut between them is carried by the library).
constexpr size_t portion_bytes = size_t(1) << 30;

// The defaults the library applies to a record, for the sizes computed here.
audio_converter_settings with_defaults(audio_converter_settings s) {
    static constexpr uint32_t default_masks[9] = {0,    0x01, 0x03, 0x07, 0x33,
                                                  0x37, 0x3F, 0xF7, 0xFF};
    if (s.in_channel_mask == 0 && s.in_channels <= 8)
        s.in_channel_mask = default_masks[s.in_channels];
    if (s.out_channel_mask == 0) s.out_channel_mask = s.in_channel_mask;
    if (s.out_bits == 0) s.out_bits = s.in_bits;
    if (s.out_channels == 0) s.out_channels = s.in_channels;
    if (s.out_format == 0) s.out_format = s.in_format;
    if (s.out_sample_rate == 0) s.out_sample_rate = s.in_sample_rate;
    return s;
}

// Bits one frame takes in a format, headers aside: the exact rate at which
// bytes become frames over a whole stream.
uint64_t bits_per_frame(uint8_t format, uint8_t channels, uint8_t bits) {
    if (format == FORMAT_AES3) return uint64_t(channels) * (bits + 4u);
    if (format == FORMAT_PCM_BE && bits == 20) return uint64_t(channels) * 24u;
    return uint64_t(channels) * bits;
}

[[noreturn]] void throw_creation_failure(const call_report &report) {
    if (report.message == "Resampling filter too large")
        throw std::invalid_argument(report.message);
    if (report.allocation_failed || report.message.empty())
        throw memory_error(report.message.empty() ? "Cannot allocate the converter"
                                                  : report.message);
    throw std::runtime_error(report.message);
}

}  // namespace

void check_settings(const audio_converter_settings &settings) {
    call_report report;
    report_scope scope(report);
    if (audioConverterCheckSettings(host_lookup(), &settings, 0, 0) != 0)
        throw std::invalid_argument(report.message.empty()
                                        ? "Invalid channel order map for the channel mask"
                                        : report.message);
}

stream_converter::stream_converter(const audio_converter_settings &settings, uint32_t quality) {
    check_settings(settings);
    settings_ = with_defaults(settings);
    call_report report;
    report_scope scope(report);
    audio_converter_options options;
    std::memset(&options, 0, sizeof options);
    options.size = sizeof options;
    options.quality = quality;
    handle_ = audioConverterNewWithOptions(host_lookup(), &settings, &options);
    if (handle_ == nullptr) throw_creation_failure(report);

    const bool separate = settings_.separate_out_channels != 0 && settings_.out_channels > 1;
    stream_count_ = separate ? settings_.out_channels : 1;
    for (size_t k = 0; k < stream_count_; ++k) {
        streams_[k].set_shape({settings_.out_format, uint8_t(separate ? 1 : settings_.out_channels),
                               settings_.out_bits});
        if (separate) streams_[k].share_room(settings_.out_channels, settings_.out_frame_size);
    }
    int status = 0;
    if (settings_.separate_out_channels != 0) {
        for (size_t k = 0; k < stream_count_ && status == 0; ++k)
            status = audioConverterInitChannel(handle_, streams_[k].stream(), int32_t(k));
    } else {
        status = audioConverterInit(handle_, streams_[0].stream());
    }
    if (status != 0) {
        audioConverterFree(handle_);
        throw std::invalid_argument(report.message);
    }
}

stream_converter::~stream_converter() {
    call_report report;
    report_scope scope(report);
    audioConverterFree(handle_);
}

bool stream_converter::reserve_output() {
    // A stream of N input frames gives floor(N * out / in) frames in all,
    // so what the fed input can still give is bounded by that less what has
    // been written.
    uint64_t frames_in =
        bytes_fed_ * 8 /
        bits_per_frame(settings_.in_format, settings_.in_channels, settings_.in_bits);
    for (uint64_t bytes : channel_bytes_fed_)
        frames_in = std::max(frames_in,
                             bytes * 8 / bits_per_frame(settings_.in_format, 1, settings_.in_bits));
    // floor(frames_in * out / in), in two parts that cannot overflow.
    const uint64_t in_rate = settings_.in_sample_rate, out_rate = settings_.out_sample_rate;
    const uint64_t total =
        frames_in / in_rate * out_rate + frames_in % in_rate * out_rate / in_rate;
    const uint64_t written = streams_[0].frames_committed();
    const uint64_t frames = total > written ? total - written : 0;

    const uint8_t channels = stream_count_ > 1 ? 1 : settings_.out_channels;
    const uint64_t frame_bits = bits_per_frame(settings_.out_format, channels, settings_.out_bits);
    uint64_t bytes = (frames * frame_bits + 7) / 8;
    if (settings_.out_format == FORMAT_AES3) {
        // One 4-byte header per packet; packets are bounded by
        // out_frame_size and by 65535 payload bytes.
        const uint64_t payload = std::min<uint64_t>(settings_.out_frame_size, 65535);
        const uint64_t per_packet = std::max<uint64_t>(1, payload * 8 / frame_bits);
        bytes += 4 * (frames / per_packet + 2);
    }
    // Shared room (see output_buffer::share_room) needs up to out_frame_size more.
    if (stream_count_ > 1)
        bytes += std::min<uint64_t>(settings_.out_frame_size, bytes * stream_count_);
    for (size_t k = 0; k < stream_count_; ++k)
        if (!streams_[k].reserve(bytes)) return false;
    return true;
}

int stream_converter::put(const uint8_t *data, size_t size, call_report &report) {
    report_scope scope(report);
    bytes_fed_ += size;
    if (!reserve_output()) return 1;
    int status = 0;
    for (size_t done = 0; done < size && status == 0; done += portion_bytes) {
        const size_t n = std::min(portion_bytes, size - done);
        status = audioConverterPutBytes(handle_, data + done, uint32_t(n));
    }
    return status;
}

int stream_converter::put_channel(const uint8_t *data, size_t size, uint8_t position,
                                  call_report &report) {
    report_scope scope(report);
    if (position < 8) channel_bytes_fed_[position] += size;
    if (!reserve_output()) return 1;
    // Each call of the library decodes whole frames only, so the portions
    // are cut at frame boundaries.
    const uint64_t pair =
        settings_.in_format == FORMAT_PCM_GROUPED || settings_.in_format == FORMAT_PCM_BE ? 2 : 1;
    const uint64_t unit_bytes =
        bits_per_frame(settings_.in_format, 1, settings_.in_bits) * pair / 8;
    const size_t step = size_t(portion_bytes / unit_bytes * unit_bytes);
    int status = 0;
    for (size_t done = 0; done < size && status == 0; done += step) {
        const size_t n = std::min(step, size - done);
        status = audioConverterPutBytesOneChannel(handle_, data + done, uint32_t(n), position);
    }
    return status;
}

int stream_converter::finish(bool discard, call_report &report) {
    report_scope scope(report);
    finished_ = true;
    if (!reserve_output()) return 1;
    return audioConverterDone(handle_, discard ? 1 : 0);
}

}  // namespace audioconverter_python
