// Feeding interleaved input.
//
// Each call joins its bytes behind the bytes carried from the previous call,
// decodes every whole frame straight into in_planes, carries the rest, and
// pushes the new frames through the channel stage, the resampler and the
// output stage before it returns. Memory is obtained before anything is
// taken, so a call that fails for memory leaves the converter as it was.
#include <cstring>

#include "channels/channels.h"
#include "core/converter.h"
#include "core/pipeline.h"

namespace audioconverter {
namespace {

// A call is fed in portions of at most this many input frames, and, when
// the rate changes, of at most as many output frames: the buffers a portion
// needs stay bounded and every 32-bit size formed from it exact, whatever
// the call's size. The output is the same however the input is split.
constexpr uint64_t max_portion_frames = uint64_t{1} << 22;

// Makes carry_buf hold at least `bytes`, keeping its first carry_len bytes.
int grow_carry(audio_converter *c, uint64_t bytes) {
    if (bytes <= c->carry_capacity) return 0;
    auto *block = static_cast<uint8_t *>(converter_alloc(c, bytes));
    if (block == nullptr) return 1;
    if (c->carry_len > 0) std::memcpy(block, c->carry_buf, c->carry_len);
    converter_release(c, c->carry_buf);
    c->carry_buf = block;
    c->carry_capacity = static_cast<uint32_t>(bytes);
    return 0;
}

int put_portion(audio_converter *c, const uint8_t *data, uint32_t byte_count) {
    const uint8_t *portion = data;
    uint32_t length = byte_count;
    if (c->carry_len > 0) {
        length = c->carry_len + byte_count;
        if (grow_carry(c, length) != 0) return 1;
        if (byte_count > 0) std::memcpy(c->carry_buf + c->carry_len, data, byte_count);
        portion = c->carry_buf;
    }

    const decode_result decoded = decode_interleaved(c, portion, length);
    if (decoded.status != 0) return decoded.status;
    if (decoded.bad_header) {
        converter_error(c, "Invalid AES3 packet header");
        c->aes3_remaining = 0;
    }
    const int status = process_new_frames(c, decoded.frames);
    return decoded.bad_header ? 1 : status;
}

}  // namespace

uint32_t portion_limit_bytes(const audio_converter *c) {
    const audio_converter_settings &s = c->settings;
    const resampler_state &r = c->resampler_state;
    uint64_t frames = max_portion_frames;
    if (r.in_rate != r.out_rate) {
        const uint64_t by_output = max_portion_frames * r.down_factor / r.up_factor;
        if (by_output < frames) frames = by_output > 0 ? by_output : 1;
    }
    const uint64_t bytes = bytes_of_frames(frames, s.in_format, s.in_channels, s.in_bits);
    return uint32_t(bytes < (uint64_t{1} << 28) ? bytes : (uint64_t{1} << 28));
}

decode_result decode_interleaved(audio_converter *c, const uint8_t *portion, uint32_t length) {
    const audio_converter_settings &s = c->settings;
    const auto n = static_cast<uint32_t>(frames_in_bytes(length, s.in_format, s.in_channels, s.in_bits));
    // All the memory the call needs, before anything is taken: the input
    // planes and the room for what the resampler will compute from them.
    if (plane_set_reserve(c, &c->in_planes, n, c->in_plane_count) != 0) return {1, 0, false};
    if (resample_reserve(c, n) != 0) return {1, 0, false};

    int32_t *planes[max_channels];
    plane_pointers_at(c->in_planes, c->in_planes.fill, planes);

    uint32_t frames = n;
    uint32_t consumed = 0;
    bool bad_header = false;
    const int32_t remaining_before = c->aes3_remaining;
    // A codec is never handed an empty portion: its source may then be null
    // (a call of 0 bytes), and no pointer may be formed from that.
    if (c->in_codec->decode_packets != nullptr) {
        uint32_t left = length;
        if (length > 0)
            frames = c->in_codec->decode_packets(planes, portion, &left, s.in_channels, s.in_bits,
                                                 &c->aes3_remaining, &bad_header);
        consumed = bad_header ? length : length - left;  // a bad header drops the rest
    } else {
        if (n > 0) c->in_codec->decode(planes, portion, n, s.in_channels, s.in_bits);
        consumed = static_cast<uint32_t>(bytes_of_frames(n, s.in_format, s.in_channels, s.in_bits));
    }

    // When the portion is carry_buf its capacity already covers the
    // leftover, so the block holding the portion is never replaced here.
    const uint32_t leftover = length - consumed;
    if (leftover > c->carry_capacity && grow_carry(c, uint64_t{length} + leftover) != 0) {
        c->aes3_remaining = remaining_before;  // nothing of the call is taken
        return {1, 0, false};
    }
    if (leftover > 0) std::memmove(c->carry_buf, portion + consumed, leftover);
    c->carry_len = leftover;
    return {0, frames, bad_header};
}

int process_new_frames(audio_converter *c, uint32_t n) {
    int status = channel_stage(c, n);
    if (status != 0) return status;
    plane_set *ready = nullptr;
    status = resample_step(c, &ready);
    if (status != 0) return status;
    return output_stage(c, ready);
}

}  // namespace audioconverter

extern "C" AUDIOCONVERTER_API int audioConverterPutBytes(audio_converter *converter, const void *data,
                                                         uint32_t byte_count) {
    using namespace audioconverter;
    if (converter == nullptr || (data == nullptr && byte_count > 0)) return 1;
    if (converter->settings.separate_in_channels) {
        converter_error(converter, mixed_input_modes_message);
        return 1;
    }
    const auto *bytes = static_cast<const uint8_t *>(data);
    do {
        const uint32_t limit = converter->max_portion_bytes;
        const uint32_t portion = byte_count < limit ? byte_count : limit;
        const int status = put_portion(converter, bytes, portion);
        if (status != 0) return status;
        bytes += portion;
        byte_count -= portion;
    } while (byte_count > 0);
    return 0;
}

extern "C" AUDIOCONVERTER_API int audioConverterDone(audio_converter *converter, int32_t discard) {
    using namespace audioconverter;
    if (converter == nullptr) return 1;
    int status = drain_channel_buffers(converter);
    if (status != 0) return status;
    plane_set *ready = nullptr;
    status = resample_flush(converter, discard, &ready);
    if (status != 0) return status;
    return discard == 0 ? output_stage(converter, ready) : 0;
}
