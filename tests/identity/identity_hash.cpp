// The identity hash: thousands of seeded random conversions run on every
// kernel family this processor has, hashing everything a host sees of them:
// each call's result, every message printed, every name looked up, every
// block asked for (its size, in order), every call each stream received
// with its arguments, and the bytes it kept. Prints one hash per family and
// the count of conversions; a change that must not change behaviour must
// not change a hash.
//
//   identity_hash [--count N] [--seed S] [--write FILE] [--expect FILE]
//
// --write stores the printed lines; --expect compares the hashes with such
// a file (families it names that this processor lacks are reported as
// skipped) and exits with 1 on any difference.
//
// Each conversion draws: formats, depths and channel counts each way (the
// default masks or other masks of the same count), order maps, a custom
// matrix, a rate pair (equal, the usual pairs, near unity, far apart),
// interleaved or one-channel-at-a-time input and output, calls of random
// size (whole frames or not) into streams of random room (none, below a
// frame, some, what is asked), buffers refused now and then or at the k-th
// request, calls of the wrong mode, allocations refused from the k-th on,
// and a discarding end.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "channels/channels.h"
#include "core/converter.h"
#include "formats/formats.h"
#include "kernels/kernels.h"
#include "random_conversions.h"
#include "test_host.h"

using test_host::host;
using test_host::recording_stream;

namespace {

// FNV-1a over 64 bits, fed with the lengths of what it takes so that
// neighbouring fields cannot run into one another.
struct hasher {
    uint64_t value = 0xcbf29ce484222325ull;
    void bytes(const void *data, size_t n) {
        const auto *p = static_cast<const uint8_t *>(data);
        for (size_t i = 0; i < n; ++i) value = (value ^ p[i]) * 0x100000001b3ull;
    }
    void number(uint64_t v) {
        if (std::getenv("IDENTITY_TRACE"))
            std::fprintf(stderr, "n %llu\n", static_cast<unsigned long long>(v));
        bytes(&v, sizeof v);
    }
    void text(const std::string &s) {
        number(s.size());
        bytes(s.data(), s.size());
    }
    template <typename T>
    void list(const std::vector<T> &v) {
        number(v.size());
        for (const T &x : v) number(uint64_t(x));
    }
};

constexpr uint32_t rate_pairs[][2] = {
    {44100, 44101}, {48000, 47999}, {44100, 48001}, {8000, 96000},
    {96000, 8000},  {11025, 48000}, {48000, 22050}, {192000, 44100},
};

// A mask of `channels` positions, other than the default one now and then.
uint32_t random_mask(uint8_t channels, std::mt19937 &random) {
    if (random() % 3 != 0) return test_host::default_masks[channels];
    uint32_t mask = 0;
    while (unsigned(__builtin_popcount(mask)) < channels) mask |= 1u << (random() % 8);
    return mask;
}

void random_order(int8_t order[8], uint32_t mask, std::mt19937 &random) {
    test_host::random_order(order, mask, random);
}

audio_converter_settings draw_settings(std::mt19937 &random) {
    audio_converter_settings s = test_host::random_settings(random);
    if (random() % 3 == 0) {
        const auto &rates = rate_pairs[random() % std::size(rate_pairs)];
        s.in_sample_rate = rates[0];
        s.out_sample_rate = rates[1];
    }
    if (random() % 4 == 0) s.out_sample_rate = s.in_sample_rate;
    const uint32_t in_mask = random_mask(s.in_channels, random);
    const uint32_t out_mask = random_mask(s.out_channels, random);
    if (in_mask != s.in_channel_mask) {
        s.in_channel_mask = in_mask;
        if (s.in_order_set) random_order(s.in_order, in_mask, random);
    }
    if (out_mask != s.out_channel_mask) {
        s.out_channel_mask = out_mask;
        if (s.out_order_set) random_order(s.out_order, out_mask, random);
    }
    s.separate_in_channels = s.in_format != FORMAT_AES3 && random() % 5 == 0;
    s.separate_out_channels = s.out_format != FORMAT_AES3 && random() % 5 == 0;
    // Now and then a setting of the wrong mode: one-channel AES3.
    if (random() % 40 == 0) s.separate_in_channels = 1;
    // And a depth no format has, which validation refuses.
    if (random() % 50 == 0) s.out_bits = 12;
    return s;
}

// A call of the wrong mode, or of a wrong argument, as a host might make.
int odd_call(audio_converter *c, recording_stream &spare, std::mt19937 &random) {
    static const uint8_t bytes[64] = {1, 2, 3};
    switch (random() % 8) {
        case 0:
            return audioConverterPutBytesOneChannel(c, bytes, 16, uint8_t(random() % 9));
        case 1:
            return audioConverterPutBytes(c, bytes, uint32_t(random() % 64));
        case 2:
            return audioConverterInitChannel(c, spare.stream(), int32_t(random() % 9));
        case 3:
            return audioConverterInit(c, spare.stream());
        case 4:
            return audioConverterInit(c, nullptr);
        case 5:
            return audioConverterNoMoreDataInChannel(c, int32_t(random() % 9));
        case 6:
            return audioConverterPutBytes(c, nullptr, 4);
        default:
            return audioConverterInitChannel(c, nullptr, 0);
    }
}

struct tally {
    long conversions = 0, refused_settings = 0, failed_creations = 0;
    long calls = 0, stream_calls = 0, failed_calls = 0;
    uint64_t output_bytes = 0;
};

// One random conversion on `family`, hashed into `h`.
void one_conversion(const audioconverter::kernel_family &family, std::mt19937 &random, hasher &hash,
                    tally &counts) {
    host h;
    const audio_converter_settings s = draw_settings(random);
    ++counts.conversions;
    const int checked = audioConverterCheckSettings(host::lookup(), &s, 0, 0);
    hash.number(uint64_t(checked));
    if (checked != 0) ++counts.refused_settings;

    uint32_t frames = random() % 8 == 0 ? 4000 + random() % 30000 : 1 + random() % 4000;
    if (s.in_format == FORMAT_PCM_GROUPED) frames += frames % 2;
    std::vector<uint8_t> input;
    if (checked == 0) {
        input = test_host::random_input(s, frames, random);
        if (s.in_format == FORMAT_AES3 && random() % 6 == 0)
            test_host::spoil_a_header(&input, random);
    }
    const auto steps = test_host::random_steps(s, random);
    if (random() % 6 == 0) {
        h.fail_allocation = long(1 + random() % 40);
        h.fail_from_then_on = random() % 2 == 0;
    }
    const long refuse_acquire = random() % 6 == 0 ? long(1 + random() % 8) : 0;
    const bool odd_calls = random() % 5 == 0;
    const int32_t discard = random() % 6 == 0;

    std::vector<int> results;
    std::vector<test_host::stream_record> records;
    {
        audio_converter *c = audioconverter::converter_new(host::lookup(), &s, family);
        results.push_back(c != nullptr);
        if (c == nullptr) ++counts.failed_creations;
        if (c != nullptr) {
            recording_stream spare;
            std::vector<std::unique_ptr<recording_stream>> streams;
            const unsigned count = s.separate_out_channels ? s.out_channels : 1;
            for (unsigned k = 0; k < count; ++k) {
                streams.push_back(std::make_unique<recording_stream>());
                streams.back()->refuse_acquire = size_t(refuse_acquire);
                results.push_back(
                    s.separate_out_channels
                        ? audioConverterInitChannel(c, streams.back()->stream(), int32_t(k))
                        : audioConverterInit(c, streams.back()->stream()));
            }
            if (odd_calls) results.push_back(odd_call(c, spare, random));

            int8_t order[8];
            std::memcpy(order, s.in_order, sizeof order);
            if (!s.in_order_set) audioconverter::default_order_map(s.in_channel_mask, order);
            const test_host::planar all =
                s.separate_in_channels && s.in_format != FORMAT_AES3 && !input.empty()
                    ? test_host::decoded(input, s.in_format, s.in_channels, s.in_bits)
                    : test_host::planar{};
            const size_t frame_bytes =
                audioconverter::bytes_of_frames(1, s.in_format, s.in_channels, s.in_bits);
            size_t at = 0;
            for (size_t k = 0; k < steps.size(); ++k) {
                for (auto &r : streams) {
                    r->room = steps[k].room;
                    r->refuse_buffer = steps[k].refuse;
                }
                const bool last = k + 1 == steps.size();
                if (s.separate_in_channels && !all.empty()) {
                    // The same frame count for each channel, the bytes of a
                    // part of a frame now and then.
                    const size_t left = frames - at;
                    size_t n = last ? left : std::min(steps[k].bytes / (frame_bytes + 1), left);
                    if (s.in_format == FORMAT_PCM_GROUPED || s.in_format == FORMAT_PCM_BE)
                        n += n % 2 && at + n < frames;
                    for (unsigned position = 0; position < 8; ++position) {
                        if (order[position] <= 0) continue;
                        auto bytes =
                            test_host::channel_bytes(s, input, all, unsigned(order[position] - 1),
                                                     uint32_t(at), uint32_t(n));
                        if (random() % 7 == 0) bytes.push_back(uint8_t(random()));
                        results.push_back(audioConverterPutBytesOneChannel(
                            c, bytes.data(), uint32_t(bytes.size()), uint8_t(position)));
                    }
                    if (random() % 9 == 0)
                        results.push_back(
                            audioConverterNoMoreDataInChannel(c, int32_t(random() % 8)));
                    at += n;
                } else {
                    const size_t n =
                        last ? input.size() - at : std::min(steps[k].bytes, input.size() - at);
                    results.push_back(audioConverterPutBytes(c, input.data() + at, uint32_t(n)));
                    at += n;
                }
            }
            if (odd_calls) results.push_back(odd_call(c, spare, random));
            for (auto &r : streams) {
                r->room = -1;
                r->refuse_buffer = false;
            }
            results.push_back(audioConverterDone(c, discard));
            if (random() % 8 == 0) results.push_back(audioConverterDone(c, 0));
            audioConverterFree(c);
            for (auto &r : streams) records.push_back(test_host::record_of(*r));
            records.push_back(test_host::record_of(spare));
        }
    }
    hash.list(results);
    hash.number(records.size());
    counts.calls += long(results.size());
    for (int r : results) counts.failed_calls += r == 1;
    for (const auto &r : records) {
        counts.output_bytes += r.data.size();
        counts.stream_calls += long(r.events.size());
        hash.number(r.data.size());
        hash.bytes(r.data.data(), r.data.size());
        hash.list(r.acquires);
        hash.list(r.commits);
        hash.number(r.signals.size());
        for (const auto &signal : r.signals)
            for (uint32_t v : signal) hash.number(v);
        hash.list(r.events);
    }
    hash.number(h.messages.size());
    for (const auto &m : h.messages) hash.text(m);
    hash.number(h.names_asked.size());
    for (const auto &n : h.names_asked) hash.text(n);
    hash.list(h.sizes_asked);
    hash.number(uint64_t(h.live_blocks()));
}

std::map<std::string, std::string> read_lines(const char *path) {
    std::map<std::string, std::string> found;
    std::ifstream in(path);
    std::string name, value;
    while (in >> name >> value) found[name] = value;
    return found;
}

}  // namespace

int main(int argc, char **argv) {
    long count = 2000;
    uint32_t seed = 23;
    const char *expect = nullptr, *write = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--count" && i + 1 < argc) {
            count = std::atol(argv[++i]);
        } else if (arg == "--seed" && i + 1 < argc) {
            seed = uint32_t(std::strtoul(argv[++i], nullptr, 10));
        } else if (arg == "--expect" && i + 1 < argc) {
            expect = argv[++i];
        } else if (arg == "--write" && i + 1 < argc) {
            write = argv[++i];
        } else {
            std::fprintf(stderr,
                         "usage: %s [--count N] [--seed S] [--write FILE] [--expect FILE]\n",
                         argv[0]);
            return 2;
        }
    }
    std::ostringstream lines;
    tally counts;
    std::map<std::string, std::string> hashes;
    for (const auto &family : audioconverter::kernel_families()) {
        if (!family.runs_here()) {
            std::printf("skipped %s: this processor lacks it\n", family.name);
            continue;
        }
        std::mt19937 random(seed);
        hasher hash;
        tally one;
        for (long k = 0; k < count; ++k) one_conversion(family, random, hash, one);
        counts = one;
        char value[17];
        std::snprintf(value, sizeof value, "%016llx", static_cast<unsigned long long>(hash.value));
        hashes[family.name] = value;
        lines << family.name << ' ' << value << '\n';
    }
    lines << "conversions " << counts.conversions << '\n';
    std::printf("%s", lines.str().c_str());
    std::printf(
        "(per family: %ld conversions, %ld with settings refused, %ld creations refused; "
        "%ld calls, %ld of them returning 1; %ld stream calls, %llu output bytes in the "
        "last family)\n",
        counts.conversions, counts.refused_settings, counts.failed_creations, counts.calls,
        counts.failed_calls, counts.stream_calls,
        static_cast<unsigned long long>(counts.output_bytes));
    if (write != nullptr) std::ofstream(write) << lines.str();
    if (expect == nullptr) return 0;
    int differences = 0;
    for (const auto &[name, value] : read_lines(expect)) {
        if (name == "conversions") {
            if (value != std::to_string(counts.conversions)) {
                std::printf("expected %s conversions, ran %ld\n", value.c_str(),
                            counts.conversions);
                ++differences;
            }
            continue;
        }
        const auto here = hashes.find(name);
        if (here == hashes.end()) {
            std::printf("skipped %s: expected, not run here\n", name.c_str());
        } else if (here->second != value) {
            std::printf("DIFFERENT %s: %s, expected %s\n", name.c_str(), here->second.c_str(),
                        value.c_str());
            ++differences;
        }
    }
    std::printf(differences == 0 ? "same hashes as %s\n" : "hashes differ from %s\n", expect);
    return differences == 0 ? 0 : 1;
}
