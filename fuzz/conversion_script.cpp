/*
 * Turns a fuzzer's bytes into converter settings and a list of calls, then plays the list against
 * a converter that writes to checked streams. read_script draws the settings first, because the
 * later draws of calls and packet layouts depend on them. run_script creates the converter,
 * attaches streams, sends the calls in order, frees the converter and gathers statuses and output;
 * it needs a current allocator before it starts. Every choice comes from the reader in sequence,
 * so reordering draws changes what a saved input means.
 */
#include "conversion_script.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fuzz_host {
namespace {

// Bits a format admits, and a few it does not.
const uint8_t pcm_bits[] = {8, 16, 24, 32};
const uint8_t be_bits[] = {16, 20, 24};
const uint8_t odd_bits[] = {0, 1, 12, 20, 33, 255};
// The tiny rates make extreme ratios against the common ones; read_settings drops those whose up
// factor is too large.
const uint32_t rates[] = {8000,  11025, 16000, 22050, 32000, 44100, 48000,
                          88200, 96000, 1,     2,     3,     7,     1000};
const uint32_t frame_sizes[] = {1, 2, 3, 4, 5, 6, 7, 8, 12, 16, 100, 104, 4096, 0xFFFFFFFFu};
// Rooms that starve the output, admit a frame or two, or are ample.
const uint32_t room_choices[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 16, 64, 1000, 0xFFFFFFFFu};

// The odd widths are drawn before the format is looked at, so even float can get a width other
// than 32.
uint8_t bits_for(reader &in, uint8_t format) {
    if (in.below(16) == 0) return in.pick(odd_bits);
    if (format == FORMAT_FLOAT) return 32;
    if (format == FORMAT_PCM) return in.pick(pcm_bits);
    return in.pick(be_bits);
}

// Mostly a format from 1 to 5, but one draw in twenty may also give 0, 6 or 7.
uint8_t format_for(reader &in) {
    return in.below(20) == 0 ? uint8_t(in.below(8)) : uint8_t(1 + in.below(5));
}

uint8_t channels_for(reader &in, uint8_t format) {
    // Usually 2, 4, 6 or 8 channels, as AES3 carries pairs. The remaining draws fall through to
    // the general choice, which can give an odd count, zero or more than eight.
    if (format == FORMAT_AES3 && in.below(8) != 0) return uint8_t(2 * (1 + in.below(4)));
    return uint8_t(in.below(10) == 0 ? in.below(12) : 1 + in.below(8));
}

void order_map(reader &in, uint8_t &set, int8_t (&order)[8]) {
    if (in.below(4) != 0) return;
    set = 1;
    // Entries may repeat or reach 9, beyond the eight positions, so invalid maps are tried too.
    // When no map is drawn, the flag and entries keep the zeros from read_settings.
    for (int8_t &entry : order) entry = int8_t(in.below(10));
}

// The L of a rate pair: large ones cost a long design, which the fuzzer
// need not repeat on every input.
uint32_t up_factor(uint32_t in_rate, uint32_t out_rate) {
    // Euclid's algorithm leaves the greatest common divisor in a. For 44100 to 48000 it is 300,
    // giving a factor of 160. The input rate must not be zero if the output rate is.
    uint32_t a = in_rate, b = out_rate;
    while (b != 0) {
        const uint32_t t = a % b;
        a = b;
        b = t;
    }
    return out_rate / a;
}

audio_converter_settings read_settings(reader &in) {
    audio_converter_settings s;
    // The draws below fill only some fields; a zero output format or channel count means the
    // input's value, as run_script also assumes.
    std::memset(&s, 0, sizeof s);
    s.in_format = format_for(in);
    s.in_channels = channels_for(in, s.in_format);
    s.in_bits = bits_for(in, s.in_format);
    s.in_sample_rate = in.pick(rates);
    if (in.below(3) == 0) {
        // Format and width are drawn together so that the width usually suits the format.
        s.out_format = format_for(in);
        s.out_bits = bits_for(in, s.out_format);
    }
    if (in.below(3) == 0)
        s.out_channels = channels_for(in, s.out_format != 0 ? s.out_format : s.in_format);
    if (in.below(3) == 0) s.out_sample_rate = in.pick(rates);
    // From 7 to 96000 Hz the factor is 96000, so the output rate is cleared; 1000 to 44100 gives
    // 441 and stays. A zero rate must skip the test, having no ratio to reduce.
    if (s.out_sample_rate != 0 && up_factor(s.in_sample_rate, s.out_sample_rate) > 2000)
        s.out_sample_rate = 0;
    if (in.below(5) == 0) s.in_channel_mask = in.byte();
    if (in.below(5) == 0) s.out_channel_mask = in.byte();
    order_map(in, s.in_order_set, s.in_order);
    order_map(in, s.out_order_set, s.out_order);
    if (in.below(6) == 0) {
        s.use_custom_matrix = 1;
        // A signed byte over 16 gives gains from -8 to 7.9375 in steps of 1/16.
        for (unsigned i = 0; i < 64; ++i) s.custom_matrix[i] = double(int8_t(in.byte())) / 16.0;
        // One finite but enormous gain tries values far outside any sample range.
        if (in.below(8) == 0) s.custom_matrix[in.below(64)] = 1e300;
    }
    s.out_frame_size = in.below(4) == 0 ? in.u32() : in.pick(frame_sizes);
    s.separate_in_channels = in.below(4) == 0;
    s.separate_out_channels = in.below(4) == 0;
    return s;
}

// One valid AES3 packet for the settings (header, then payload bytes),
// sometimes announcing fewer or more bytes than follow.
std::vector<uint8_t> aes3_packet(reader &in, const audio_converter_settings &s) {
    const unsigned pairs = s.in_channels / 2;
    // A pair takes twice the sample width plus four bits each: 2 * (16 + 4) bits is 5 bytes, 20
    // bits gives 6 and 24 gives 7. Any other width is laid out as 24.
    const unsigned pair_bytes = s.in_bits == 16 ? 5 : s.in_bits == 20 ? 6 : 7;
    const unsigned frames = in.below(6);
    uint32_t payload = frames * pairs * pair_bytes;
    // Only the announced length changes; the body below keeps the size worked out from the frames.
    if (in.below(8) == 0) payload = in.below(16);
    // The mask keeps the code in its two bits: 2 channels give 0 and 8 give 3, while 0 channels
    // would give -1 and wrap to 3.
    const uint32_t channel_code = (s.in_channels / 2 - 1) & 3;
    const uint32_t bits_code = s.in_bits == 16 ? 0 : s.in_bits == 20 ? 1 : 2;
    // Two frames of 24-bit stereo announce 14 bytes; with a zero drawn byte the word is
    // 0x000E0020, sent as 00 0E 00 20. The drawn byte fills bits 6 to 13, between the two codes.
    const uint32_t word =
        payload << 16 | channel_code << 14 | uint32_t(in.byte()) << 6 | bits_code << 4;
    std::vector<uint8_t> packet = {uint8_t(word >> 24), uint8_t(word >> 16), uint8_t(word >> 8),
                                   uint8_t(word)};
    const std::vector<uint8_t> body = in.bytes(frames * pairs * pair_bytes);
    packet.insert(packet.end(), body.begin(), body.end());
    return packet;
}

// Repeated cases act as weights, so feeding calls are drawn more often than ending or attaching
// ones. Nothing stops calls from following a done.
call read_call(reader &in, const audio_converter_settings &s) {
    call c{};
    switch (in.below(12)) {
        case 0:
        case 1:
        case 2:
        case 3:
            // Follows the layout the settings ask for; cases 4, 6 and 7 choose a function
            // regardless of it, so mismatched calls occur too.
            c.what = s.separate_in_channels ? call::put_channel : call::put;
            c.index = int32_t(in.below(9));
            c.data = in.bytes(in.below(4) == 0 ? in.below(4096) : in.below(64));
            break;
        case 4:
            c.what = call::put;
            // A whole packet makes sense only on interleaved input; otherwise plain bytes are
            // sent.
            if (s.in_format == FORMAT_AES3 && !s.separate_in_channels) {
                c.data = aes3_packet(in, s);
            } else {
                c.data = in.bytes(in.below(256));
            }
            break;
        case 5:
            c.what = call::put_null;
            break;
        case 6:
        case 7:
            c.what = call::put_channel;
            c.index = int32_t(in.below(9));
            c.data = in.bytes(in.below(256));
            break;
        case 8:
        case 9:
            c.what = call::no_more_data;
            // Subtracting one includes -1 among the indexes, and the top of the range passes the
            // last of the eight slots.
            c.index = int32_t(in.below(10)) - 1;
            break;
        case 10:
            c.what = call::done;
            c.discard = int32_t(in.below(2));
            break;
        default:
            c.what = call::attach;
            c.index = int32_t(in.below(10)) - 1;
            break;
    }
    return c;
}

int send(audio_converter *c, const call &k, std::vector<guarded_stream> &streams) {
    switch (k.what) {
        case call::put:
            // An empty vector's data() may or may not be null, so null is passed explicitly to
            // make the call repeatable.
            return audioConverterPutBytes(c, k.data.empty() ? nullptr : k.data.data(),
                                          uint32_t(k.data.size()));
        case call::put_null: {
            // The one call here whose outcome is fixed: a null pointer with a count of one has to
            // be refused with status 1.
            const int status = audioConverterPutBytes(c, nullptr, 1);
            check(status == 1, "NULL data with a byte count accepted");
            return status;
        }
        case call::put_channel:
            return audioConverterPutBytesOneChannel(c, k.data.empty() ? nullptr : k.data.data(),
                                                    uint32_t(k.data.size()), uint8_t(k.index));
        case call::no_more_data:
            return audioConverterNoMoreDataInChannel(c, k.index);
        case call::done:
            return audioConverterDone(c, k.discard);
        case call::attach: {
            // An index outside 0 to 7 borrows stream 0 to stay within the vector, while the
            // converter still receives the original index and judges it.
            const size_t slot = k.index >= 0 && k.index < 8 ? size_t(k.index) : 0;
            return audioConverterInitChannel(c, streams[slot].stream(), k.index);
        }
    }
    return 0;
}

}  // namespace

// With calm_streams the room and refusal draws are skipped, not just ignored, so the same bytes
// give different calls under the two modes.
conversion_script read_script(reader &in, bool calm_streams) {
    conversion_script script{};
    script.settings = read_settings(in);
    const unsigned slots = in.below(9);
    // Slots may repeat or lie out of range, and are used only when the settings ask for separate
    // output channels.
    for (unsigned i = 0; i < slots; ++i) script.slots.push_back(int32_t(in.below(10)) - 1);
    if (!calm_streams) {
        const unsigned rooms = in.below(6);
        for (unsigned i = 0; i < rooms; ++i) script.rooms.push_back(in.pick(room_choices));
        script.refuse_every = in.below(4) == 0 ? 1 + in.below(8) : 0;
    }
    // The cap of 48 bounds the time one input can take.
    while (!in.empty() && script.calls.size() < 48)
        script.calls.push_back(read_call(in, script.settings));
    // This done may come on top of the cap, making 49 calls. Without it the converter may be freed
    // before it was ever ended.
    if (in.below(2) == 0) script.calls.push_back(call{call::done, 0, 0, {}});
    return script;
}

conversion_result run_script(const conversion_script &script, bool retry_refused) {
    allocator &a = *allocator::current();
    conversion_result result;
    const audio_converter_settings &s = script.settings;

    audio_converter *c = audioConverterNew(allocator::lookup(), &s);
    // Tries once more only when an allocation was refused; settings the library rejects would fail
    // again.
    if (c == nullptr && retry_refused && a.failed) c = audioConverterNew(allocator::lookup(), &s);
    if (c == nullptr) {
        check(a.live.empty(), "a refused converter kept blocks");
        return result;
    }
    // Creation and the settings check must agree: what one accepts, the other may not refuse.
    check(audioConverterCheckSettings(allocator::lookup(), &s, 0, 0) == 0,
          "a converter made from a refused record");
    result.created = true;
    if (std::getenv("AUDIOCONVERTER_FUZZ_TRACE") != nullptr)
        std::fprintf(
            stderr,
            "in %d ch %d bits %d rate %u -> out %d ch %d bits %d rate %u, frame %u, sep %d/%d\n",
            s.in_format, s.in_channels, s.in_bits, s.in_sample_rate, s.out_format, s.out_channels,
            s.out_bits, s.out_sample_rate, s.out_frame_size, s.separate_in_channels,
            s.separate_out_channels);

    // The bounds every write keeps, from the settings after their defaults.
    const uint8_t out_format = s.out_format != 0 ? s.out_format : s.in_format;
    const uint8_t out_channels = s.out_channels != 0 ? s.out_channels : s.in_channels;
    // Sized once for eight slots and not resized later, because the converter is given stream
    // pointers obtained from these elements.
    std::vector<guarded_stream> streams(8);
    for (guarded_stream &g : streams) {
        g.rooms = script.rooms;
        g.refuse_every = script.refuse_every;
        g.packets = out_format == FORMAT_AES3;
    }
    // Separate output splits the frame size among the channels, and AES3 adds a 4-byte header:
    // 4096 bytes over 4 channels allow 1024, or 1028 with the header. The sum is 64-bit because
    // 0xFFFFFFFF plus 4 would wrap before being capped.
    auto bound_writes = [&](bool separate) {
        const uint64_t frame_bound = separate ? s.out_frame_size / out_channels : s.out_frame_size;
        const uint64_t bound = frame_bound + (out_format == FORMAT_AES3 ? 4 : 0);
        for (guarded_stream &g : streams)
            g.max_write = bound > UINT32_MAX ? UINT32_MAX : uint32_t(bound);
    };

    bool separate = false;
    if (s.separate_out_channels) {
        for (int32_t slot : script.slots) {
            const size_t i = slot >= 0 && slot < 8 ? size_t(slot) : 0;
            // Slots 0 and below leave the output interleaved; one accepted slot above 0 is enough
            // to switch the bound.
            if (audioConverterInitChannel(c, streams[i].stream(), slot) == 0 && slot > 0)
                separate = true;
        }
    } else {
        check(audioConverterInit(c, streams[0].stream()) == 0,
              "audioConverterInit refused a stream");
    }
    // Must come before the first call, which may already write.
    bound_writes(separate);

    for (const call &k : script.calls) {
        // Taken before the call so that a retry follows only a refusal that happened inside it; an
        // earlier refusal would otherwise make ordinary errors be sent twice.
        const bool refused_before = a.failed;
        int status = send(c, k, streams);
        if (status != 0 && retry_refused && a.failed && !refused_before)
            status = send(c, k, streams);
        // A stream attached at a slot from 1 up makes the output separate
        // from the next write on, and with it the bound of every write.
        if (k.what == call::attach && status == 0 && k.index > 0 && !separate) {
            separate = true;
            bound_writes(true);
        }
        if (std::getenv("AUDIOCONVERTER_FUZZ_TRACE") != nullptr)
            std::fprintf(stderr,
                         "call %d index %d discard %d bytes %zu: status %d, attempts %ld%s\n",
                         int(k.what), k.index, k.discard, k.data.size(), status, a.attempts,
                         a.failed && !refused_before ? " (refused in this call)" : "");
        check(status == 0 || status == 1, "a status other than 0 and 1");
        // A retried call leaves one entry, its second status, so entries match the script's calls
        // one to one.
        result.statuses.push_back(status);
    }
    audioConverterFree(c);
    // Checked after the free, when the converter should hold no block.
    check(a.live.empty(), "audioConverterFree left blocks");
    // All eight streams are copied in slot order, including unused ones, so an output's position
    // tells its slot.
    for (const guarded_stream &g : streams) result.output.push_back(g.data);
    return result;
}

}  // namespace fuzz_host
