// The input side: joining a call's bytes behind the carried ones, decoding
// the whole frames of a portion and carrying the rest. Memory is obtained
// before anything is taken, so a call that fails for memory leaves the part
// as it was.
#include "core/input_side.h"

#include <cstring>

namespace audioconverter {
namespace {

// Makes the carry hold at least `bytes`, keeping its first carry_length bytes.
status grow_carry(input_side *input, const host_services &host, uint64_t bytes) {
    if (bytes <= input->carry_capacity) return status::ok;
    auto *block = static_cast<uint8_t *>(host_alloc(host, bytes));
    if (block == nullptr) return status::out_of_memory;
    // The carried bytes are copied before the old block goes back to the host, and only the first
    // carry_length bytes survive a growth; joined bytes behind them do not.
    if (input->carry_length > 0) std::memcpy(block, input->carry, input->carry_length);
    host_release(host, input->carry);
    input->carry = block;
    input->carry_capacity = static_cast<uint32_t>(bytes);
    return status::ok;
}

}  // namespace

void input_side_setup(input_side *input, const audio_converter_settings &s, codec_set codecs,
                      uint64_t portion_frames) {
    input->separate = s.separate_in_channels != 0;
    input->codec = format_codec_for(s.in_format, codecs);
    input->format = s.in_format;
    input->channels = s.in_channels;
    input->bits = s.in_bits;
    input->frame_bytes = plain_frame_bytes(s.in_format, s.in_channels, s.in_bits);
    const uint64_t bytes = bytes_of_frames(portion_frames, s.in_format, s.in_channels, s.in_bits);
    // The cap keeps the cast to 32 bits exact. For example, 4194304 frames of six 4-byte samples
    // make 100663296 bytes, which is below 268435456 and stays as it is.
    input->max_portion_bytes = uint32_t(bytes < (uint64_t{1} << 28) ? bytes : (uint64_t{1} << 28));
}

void input_side_release(input_side *input, const host_services &host) {
    host_release(host, input->carry);
    input->carry = nullptr;
}

status input_reserve_join(input_side *input, const host_services &host, uint32_t byte_count) {
    // The sum is formed in 64 bits because two 32-bit lengths could wrap and make the carry look
    // large enough.
    return grow_carry(input, host, uint64_t{input->carry_length} + byte_count);
}

void input_join(input_side *input, const uint8_t *data, uint32_t byte_count) {
    // An empty call may come with a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (byte_count > 0) std::memcpy(input->carry + input->carry_length, data, byte_count);
}

uint32_t input_frames_in(const input_side &input, uint32_t length) {
    // The division rounds down: with frames of 4 bytes, 1027 bytes hold 256 frames and the last 3
    // bytes stay uncounted.
    if (input.frame_bytes != 0) return length / input.frame_bytes;
    return uint32_t(frames_in_bytes(length, input.format, input.channels, input.bits));
}

bool input_runs_behind_carry(const input_side &input, uint32_t frame_group, const uint8_t *data,
                             uint32_t byte_count, uint8_t *head, input_runs *runs) {
    const uint32_t carried = input.carry_length;
    const uint32_t available = byte_count < carry_head_room ? byte_count : carry_head_room;
    // This check comes before the copies because head has room for 128 bytes: at most 64 carried
    // ones and 64 of the call's.
    if (carried > carry_head_room) return false;
    std::memcpy(head, input.carry, carried);
    if (available > 0) std::memcpy(head + carried, data, available);
    uint32_t completing = 0;
    if (input.codec->walk_packets == nullptr) {
        const auto bytes =
            uint32_t(bytes_of_frames(frame_group, input.format, input.channels, input.bits));
        // Rounds the carried bytes up to a whole number of groups. With groups of 24 bytes and 30
        // carried, (30 + 23) / 24 * 24 gives 48, so 18 more are needed.
        const uint32_t needed = bytes == 0 ? 0 : (carried + bytes - 1) / bytes * bytes - carried;
        if (needed > available) return false;
        completing = needed;
    } else {
        // Frame by frame until the carry is passed.
        packet_reader reader = input.reader;
        // The walk advances a copy of the packet reader, so input.reader still stands at the first
        // carried byte whichever way the function returns.
        uint32_t at = 0;
        while (at < carried) {
            uint32_t left = carried + available - at, frames = 0;
            // Asks for one frame at a time so that the walk stops at the first frame boundary at
            // or past the carry. Finding no frame must end the loop, since the position would no
            // longer move.
            if (input.codec->walk_packets(head + at, &left, input.channels, input.bits, &reader, 1,
                                          nullptr, nullptr, &frames) != status::ok ||
                frames == 0)
                return false;
            // What the walk left untaken gives the position: with 10 bytes carried, 64 available
            // and 44 left, the frame ends at 30, so 20 of the call's bytes complete it.
            at = carried + available - left;
        }
        completing = at - carried;
    }
    // Also false when the carry is empty or already ends on a boundary, so a first run holds at
    // least one byte of the call. The second run may be empty.
    if (completing == 0) return false;
    *runs = {{head, data + completing}, {carried + completing, byte_count - completing}, 2};
    return true;
}

input_count input_count_runs(const input_side &input, const input_runs &runs) {
    // The reader copy in count.after passes from run to run, so a packet begun in the first run
    // goes on in the second.
    input_count count{0, 0, 0, 0, status::ok, input.reader};
    for (unsigned r = 0; r < runs.count; ++r) {
        uint32_t frames = 0, taken = 0;
        if (input.codec->walk_packets == nullptr) {
            frames = input_frames_in(input, runs.length[r]);
            taken = uint32_t(bytes_of_frames(frames, input.format, input.channels, input.bits));
        } else if (runs.length[r] > 0) {
            uint32_t left = runs.length[r];
            // Each run that is not empty overwrites count.read, so a bad header is reported only
            // from the last of them. The headers of a completed carry were already walked when its
            // runs were formed.
            count.read =
                input.codec->walk_packets(runs.at[r], &left, input.channels, input.bits,
                                          &count.after, UINT32_MAX, nullptr, nullptr, &frames);
            taken =
                count.read == status::bad_packet_header ? runs.length[r] : runs.length[r] - left;
        }
        count.frames += frames;
        count.length += runs.length[r];
        count.consumed += taken;
        // Overwritten on each pass, so the last run's value remains. Runs of 24 and 50 bytes with
        // 24-byte frames give 3 frames, 72 bytes consumed and 48 in the last.
        count.consumed_in_last = taken;
    }
    return count;
}

status input_decode(input_side *input, const uint8_t *portion, uint32_t length, plane_set *decoded,
                    uint32_t *frames, const channel_stage *mixing) {
    int32_t *planes[max_channels];
    // Decoding writes from the current fill onward; the fill is not advanced here, and the caller
    // learns the count from *frames.
    plane_pointers_at(*decoded, decoded->fill, planes);

    const uint32_t n = input_frames_in(*input, length);
    uint32_t consumed = 0;
    status outcome = status::ok;
    // A codec is never handed an empty portion: its source may then be null
    // (a call of 0 bytes), and no pointer may be formed from that.
    *frames = 0;
    if (input->codec->decode_packets != nullptr) {
        uint32_t left = length;
        if (length > 0)
            outcome = input->codec->decode_packets(planes, portion, &left, input->channels,
                                                   input->bits, &input->reader, frames);
        // A bad header drops the rest of the portion.
        consumed = outcome == status::bad_packet_header ? length : length - left;
    } else {
        // The kernel is called without a null check, so a stage may be passed only when its
        // mix_words_kernel is set. The packet branch ignores the stage.
        if (n > 0 && mixing != nullptr)
            mixing->mix_words_kernel(mixing->mix_matrix, portion, planes, n, mixing->in_channels,
                                     mixing->out_channels);
        else if (n > 0)
            input->codec->decode(planes, portion, n, input->channels, input->bits);
        *frames = n;
        consumed = input->frame_bytes != 0
                       ? n * input->frame_bytes
                       : uint32_t(bytes_of_frames(n, input->format, input->channels, input->bits));
    }
    // This must follow the decoding: the portion may lie in the carry itself, and moving the
    // leftover to the front overwrites its first bytes.
    input_keep_leftover(input, portion, length, consumed);
    if (outcome == status::bad_packet_header) input->reader.remaining = 0;
    return outcome;
}

status input_reserve_leftover(input_side *input, const host_services &host, uint32_t length,
                              uint32_t consumed) {
    // When the portion is the carry its capacity already covers the
    // leftover, so the block holding the portion is never replaced here.
    const uint32_t leftover = length - consumed;
    // Growing to the portion plus its leftover means that joining an equally long call behind that
    // leftover needs no further allocation.
    if (leftover > input->carry_capacity &&
        grow_carry(input, host, uint64_t{length} + leftover) != status::ok)
        return status::out_of_memory;
    return status::ok;
}

void input_keep_leftover(input_side *input, const uint8_t *portion, uint32_t length,
                         uint32_t consumed) {
    const uint32_t leftover = length - consumed;
    // The ranges may overlap when the portion is the carry, hence memmove. Of 50 bytes with 48
    // consumed, the last 2 move to the front and carry_length becomes 2.
    if (leftover > 0) std::memmove(input->carry, portion + consumed, leftover);
    input->carry_length = leftover;
}

bool input_goes_on(input_side *input, const uint8_t *data, uint32_t byte_count) {
    const uintptr_t begin = reinterpret_cast<uintptr_t>(data);
    // The comparison must come before next_bytes is replaced. The new position is noted even on a
    // mismatch, so a host that moves to another buffer can match again on its next call.
    const bool goes_on = begin == input->next_bytes;
    input->next_bytes = begin + byte_count;
    return goes_on;
}

void input_fetch_following(const uint8_t *data, uint32_t byte_count) {
    // A 10 ms call of 5.1 at 48 kHz holds about 11 KB.
    constexpr uint32_t most = 16384;
    const uint32_t bytes = byte_count < most ? byte_count : most;
    // Addresses, not pointers: the bytes lie beyond the host's buffer.
    const uintptr_t first = reinterpret_cast<uintptr_t>(data) + byte_count;
    // One prefetch for every 64 bytes: a call of 11520 bytes asks for 180, and one of 16384 or
    // more for 256.
    for (uint32_t b = 0; b < bytes; b += 64)
        __builtin_prefetch(reinterpret_cast<const void *>(first + b), 0);
}

uint32_t input_channel_frames_in(const input_side &input, uint32_t byte_count) {
    // Counting with one channel makes a frame a single sample, whatever input.channels says.
    return uint32_t(frames_in_bytes(byte_count, input.format, 1, input.bits));
}

void input_decode_channel(const input_side &input, const uint8_t *data, uint32_t frames,
                          int32_t *plane) {
    int32_t *planes[max_channels] = {plane};
    // Only the first plane pointer is set, so the codec must be told one channel; the others are
    // null.
    if (frames > 0) input.codec->decode(planes, data, frames, 1, input.bits);
}

}  // namespace audioconverter
