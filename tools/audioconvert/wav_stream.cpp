// WAV written as it converts, for a pipe or a device that cannot seek back
// to the header: the header's sizes are marked unknown (0xFFFFFFFF), as
// streaming writers do, and readers take the data to the end of the stream.
// The library's output bytes are already WAV's samples (little-endian PCM,
// 8 bits unsigned, or IEEE float), so they pass through unchanged.
#include <sndfile.h>

#include <cstring>
#include <vector>

#include "audio_converter.h"
#include "audio_io.h"
#include "buffered_writer.h"
#include "riff_bytes.h"

namespace audioconvert {
namespace {

constexpr uint32_t unknown_size = 0xFFFFFFFFu;
constexpr size_t flush_bytes = 1 << 16;

// WAVE_FORMAT_EXTENSIBLE speaker bits of the library's positions: the
// first six are the same, the side pair is "side left/right".
constexpr uint32_t speaker_bits[8] = {0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x200, 0x400};

// The speaker bits of a libsndfile channel map, 0 when one has none.
uint32_t speaker_mask_of_map(const std::vector<int> &map) {
    uint32_t mask = 0;
    for (const int channel : map) {
        switch (channel) {
            case SF_CHANNEL_MAP_LEFT:
            case SF_CHANNEL_MAP_FRONT_LEFT:
                mask |= 0x1;
                break;
            case SF_CHANNEL_MAP_RIGHT:
            case SF_CHANNEL_MAP_FRONT_RIGHT:
                mask |= 0x2;
                break;
            case SF_CHANNEL_MAP_CENTER:
            case SF_CHANNEL_MAP_FRONT_CENTER:
                mask |= 0x4;
                break;
            case SF_CHANNEL_MAP_LFE:
                mask |= 0x8;
                break;
            case SF_CHANNEL_MAP_REAR_LEFT:
                mask |= 0x10;
                break;
            case SF_CHANNEL_MAP_REAR_RIGHT:
                mask |= 0x20;
                break;
            case SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER:
                mask |= 0x40;
                break;
            case SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER:
                mask |= 0x80;
                break;
            case SF_CHANNEL_MAP_REAR_CENTER:
                mask |= 0x100;
                break;
            case SF_CHANNEL_MAP_SIDE_LEFT:
                mask |= 0x200;
                break;
            case SF_CHANNEL_MAP_SIDE_RIGHT:
                mask |= 0x400;
                break;
            default:
                return 0;
        }
    }
    return mask;
}

uint32_t speaker_mask(uint32_t positions) {
    uint32_t mask = 0;
    for (unsigned p = 0; p < 8; ++p)
        if (positions >> p & 1u) mask |= speaker_bits[p];
    return mask;
}

class wav_stream_writer final : public buffered_writer {
public:
    wav_stream_writer(const std::string &path, const output_description &d, bool extensible,
                      const std::vector<uint8_t> &info_chunk)
        : buffered_writer(path, d.replace_read_only) {
        const bool is_float = d.format == FORMAT_FLOAT;
        extensible = extensible || is_float || d.channels > 2;
        const uint32_t sample_bytes = is_float ? 4u : d.bits / 8u;
        const uint32_t block = d.channels * sample_bytes;
        put_tag(buffer_, "RIFF");
        put32(buffer_, unknown_size);
        put_tag(buffer_, "WAVE");
        put_tag(buffer_, "fmt ");
        put32(buffer_, extensible ? 40 : 16);
        put16(buffer_, extensible ? 0xFFFE : 1);
        put16(buffer_, d.channels);
        put32(buffer_, d.rate);
        put32(buffer_, d.rate * block);
        put16(buffer_, block);
        put16(buffer_, sample_bytes * 8);
        if (extensible) {
            put16(buffer_, 22);
            put16(buffer_, sample_bytes * 8);
            const uint32_t kept = speaker_mask_of_map(d.channel_map);
            put32(buffer_, d.channels == 1 && d.layout.mask == 0x01 ? 0x4u
                           : kept != 0                              ? kept
                                                                    : speaker_mask(d.layout.mask));
            // KSDATAFORMAT_SUBTYPE_PCM or _IEEE_FLOAT.
            static const uint8_t guid_tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                  0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
            put16(buffer_, is_float ? 3 : 1);
            for (uint8_t byte : guid_tail) buffer_.push_back(byte);
        }
        if (is_float) {
            put_tag(buffer_, "fact");
            put32(buffer_, 4);
            put32(buffer_, unknown_size);
        }
        for (uint8_t byte : info_chunk) buffer_.push_back(byte);
        put_tag(buffer_, "data");
        put32(buffer_, unknown_size);
        kind_ =
            std::string(extensible ? "WAVE_FORMAT_EXTENSIBLE" : "WAV") + " stream, sizes unknown";
        flush();  // the header goes out at once
    }

    void write(const uint8_t *data, size_t bytes) override {
        buffer_.insert(buffer_.end(), data, data + bytes);
        if (buffer_.size() >= flush_bytes) flush();
    }
};

}  // namespace

std::unique_ptr<audio_writer> open_wav_stream_writer(const std::string &path,
                                                     const output_description &d, bool extensible,
                                                     const std::vector<uint8_t> &info_chunk) {
    return std::make_unique<wav_stream_writer>(path, d, extensible, info_chunk);
}

}  // namespace audioconvert
