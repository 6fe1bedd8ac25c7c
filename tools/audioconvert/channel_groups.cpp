/*
 * Converts a stream of many channels through several converters, each seeing up to 8 neighbouring
 * channels. put() cuts the input into whole frames and hands each group its slice; the converters
 * write through callbacks into a buffer per group, and take() weaves those buffers back into full
 * frames. The groups stay in step because each receives the same number of frames with the same
 * settings. After the last put(), done() ends every converter, and a further take() collects what
 * that released.
 */
#include "channel_groups.h"

#include <cstring>
#include <string>

#include "errors.h"
#include "library_host.h"

namespace audioconvert {

// One converter and what it has written: a stream over a growing buffer.
struct channel_groups::group {
    // The library hands back only the bufstream pointer, which of() casts to the record around it;
    // base must therefore stay the first member.
    struct record {
        bufstream base;
        group *owner;
    } handle{};
    audio_converter *converter = nullptr;
    std::vector<uint8_t> room;     // what one write may fill
    std::vector<uint8_t> written;  // committed, not yet taken
    size_t taken = 0;              // bytes of `written` already interleaved

    static group &of(bufstream *s) { return *reinterpret_cast<record *>(s)->owner; }
    // The answer is always the whole room, since commit() empties it into `written`, which grows
    // as needed.
    static uint32_t writable(bufstream *s) { return uint32_t(of(s).room.size()); }
    static uint8_t *acquire(bufstream *s, uint32_t) { return of(s).room.data(); }
    static int commit(bufstream *s, uint32_t bytes) {
        group &g = of(s);
        // The count is held to the size of the room, so the copy cannot read past it.
        g.written.insert(
            g.written.end(), g.room.begin(),
            g.room.begin() + std::ptrdiff_t(bytes < g.room.size() ? bytes : g.room.size()));
        return 0;
    }
    static int signal(bufstream *, uint32_t, uint32_t, void *, uint32_t) { return 0; }

    ~group() {
        if (converter != nullptr) audioConverterFree(converter);
    }
};

namespace {

// Bits round up to whole bytes, so 20 bits take 3; a float takes 4 whatever `bits` says.
size_t sample_bytes(uint8_t format, unsigned bits) {
    return format == FORMAT_FLOAT ? 4 : (bits + 7) / 8;
}

}  // namespace

channel_groups::channel_groups(const audio_converter_settings &settings, unsigned channels,
                               uint32_t quality)
    : channels_(channels) {
    // A zero output format or depth means that of the input; it is resolved here because take()
    // needs the real sample size.
    const uint8_t out_format = settings.out_format != 0 ? settings.out_format : settings.in_format;
    in_sample_bytes_ = sample_bytes(settings.in_format, settings.in_bits);
    out_sample_bytes_ =
        sample_bytes(out_format, settings.out_bits != 0 ? settings.out_bits : settings.in_bits);
    // 20 channels give groups of 8, 8 and 4.
    for (unsigned first = 0; first < channels; first += 8)
        sizes_.push_back(channels - first < 8 ? channels - first : 8);
    for (const unsigned size : sizes_) {
        audio_converter_settings s = settings;
        s.in_channels = uint8_t(size);
        s.out_channels = 0;  // the same channels, in the default layout of the count
        s.in_channel_mask = 0;
        s.out_channel_mask = 0;
        s.in_order_set = 0;
        s.out_order_set = 0;
        s.use_custom_matrix = 0;
        auto g = std::make_unique<group>();
        // The group lives on the heap and only its unique_ptr moves into groups_, so this pointer
        // and the stream address given to the converter stay valid.
        g->handle.owner = g.get();
        g->handle.base.writable_bytes = group::writable;
        g->handle.base.acquire_buffer = group::acquire;
        g->handle.base.commit_bytes = group::commit;
        g->handle.base.signal_info = group::signal;
        g->room.resize(size_t(s.out_frame_size != 0 ? s.out_frame_size : 4096));
        // If the count of messages has risen by the time of a failure, the library has already
        // printed its reason, and the error is thrown with an empty text.
        const unsigned before = library_messages();
        audio_converter_options options;
        std::memset(&options, 0, sizeof options);
        options.size = sizeof options;
        options.quality = quality;
        g->converter = audioConverterNewWithOptions(library_lookup(), &s, &options);
        if (g->converter == nullptr || audioConverterInit(g->converter, &g->handle.base) != 0) {
            if (library_messages() != before) throw conversion_error("");
            throw conversion_error("the library could not create the converter of a group of " +
                                   std::to_string(size) + " channels");
        }
        groups_.push_back(std::move(g));
    }
}

channel_groups::~channel_groups() = default;

int channel_groups::put(const uint8_t *data, size_t bytes) {
    // With 10 channels of 16 bits a frame is 20 bytes: a put of 50 bytes converts 2 frames and
    // keeps 10 bytes in carry_.
    const size_t frame_bytes = channels_ * in_sample_bytes_;
    // Whole frames only: the bytes of a cut frame wait for the rest.
    const uint8_t *frames = data;
    size_t count = 0;
    std::vector<uint8_t> joined;
    if (!carry_.empty()) {
        // Joined in a separate buffer, because `frames` must still point at valid bytes while
        // carry_ is assigned its new rest below.
        joined = carry_;
        joined.insert(joined.end(), data, data + bytes);
        frames = joined.data();
        bytes = joined.size();
    }
    count = bytes / frame_bytes;
    carry_.assign(frames + count * frame_bytes, frames + bytes);
    if (count == 0) return 0;
    size_t first_channel = 0;
    for (size_t k = 0; k < groups_.size(); ++k) {
        const size_t group_bytes = sizes_[k] * in_sample_bytes_;
        split_.resize(count * group_bytes);
        const uint8_t *from = frames + first_channel * in_sample_bytes_;
        uint8_t *to = split_.data();
        for (size_t f = 0; f < count; ++f, from += frame_bytes, to += group_bytes)
            std::memcpy(to, from, group_bytes);
        // A failure returns at once, when the groups before this one have already received the
        // block.
        if (const int status = audioConverterPutBytes(groups_[k]->converter, split_.data(),
                                                      uint32_t(split_.size())))
            return status;
        first_channel += sizes_[k];
    }
    return 0;
}

int channel_groups::done(int discard) {
    for (const auto &g : groups_)
        if (const int status = audioConverterDone(g->converter, discard)) return status;
    return 0;
}

void channel_groups::take(std::vector<uint8_t> &out) {
    // Every group holds the same frames after the same input.
    size_t frames = SIZE_MAX;
    for (size_t k = 0; k < groups_.size(); ++k) {
        const group &g = *groups_[k];
        // Only whole frames count, and the group with the fewest sets how many are taken; what
        // others have beyond that stays for the next call.
        const size_t n = (g.written.size() - g.taken) / (sizes_[k] * out_sample_bytes_);
        if (n < frames) frames = n;
    }
    if (frames == 0 || frames == SIZE_MAX) return;
    const size_t frame_bytes = channels_ * out_sample_bytes_;
    const size_t start = out.size();
    out.resize(start + frames * frame_bytes);
    size_t offset = 0;
    for (size_t k = 0; k < groups_.size(); ++k) {
        group &g = *groups_[k];
        // Reading steps by the group's own frame and writing by the full frame; `offset` is where
        // the group's channels begin within it.
        const size_t group_bytes = sizes_[k] * out_sample_bytes_;
        const uint8_t *from = g.written.data() + g.taken;
        uint8_t *to = out.data() + start + offset;
        for (size_t f = 0; f < frames; ++f, from += group_bytes, to += frame_bytes)
            std::memcpy(to, from, group_bytes);
        g.taken += frames * group_bytes;
        // `taken` moves forward instead of erasing at each call. A buffer used up is simply
        // cleared, and one that never quite empties is shifted only after more than 1 MiB has been
        // taken, so the cost of moving bytes stays low.
        if (g.taken == g.written.size()) {
            g.written.clear();
            g.taken = 0;
        } else if (g.taken > (size_t(1) << 20)) {
            g.written.erase(g.written.begin(), g.written.begin() + std::ptrdiff_t(g.taken));
            g.taken = 0;
        }
        offset += group_bytes;
    }
}

}  // namespace audioconvert
