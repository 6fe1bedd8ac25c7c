// Settings records through audioConverterCheckSettings and audioConverterNew:
// mostly records built field by field from values the library may accept,
// sometimes the fuzzer's bytes as they come. The two must agree, a refusal
// must print and keep nothing, and a converter must release every block.
#include <cstring>

#include "fuzz_host.h"

using namespace fuzz_host;

namespace {

const uint8_t formats[] = {0, 1, 2, 3, 4, 5, 6, 255};
const uint8_t bits[] = {0, 8, 16, 20, 24, 32, 1, 255};
const uint32_t rates[] = {0,      1,      8000,   44100,       44101,      48000,     96000,
                          192000, 768000, 767999, 4294967295u, 1073741782, 1073741783};

audio_converter_settings structured(reader &in) {
    audio_converter_settings s;
    std::memset(&s, 0, sizeof s);
    s.in_channels = uint8_t(in.below(10));
    s.in_bits = in.pick(bits);
    s.in_format = in.pick(formats);
    s.in_channel_mask = in.below(3) == 0 ? in.u32() : 0;
    s.in_sample_rate = in.below(4) == 0 ? in.u32() : in.pick(rates);
    s.out_channels = uint8_t(in.below(10));
    s.out_bits = in.pick(bits);
    s.out_format = in.pick(formats);
    s.out_channel_mask = in.below(3) == 0 ? in.u32() : 0;
    s.out_sample_rate = in.below(4) == 0 ? in.u32() : in.pick(rates);
    s.out_frame_size = in.below(4) == 0 ? in.u32() : 4096;
    s.use_custom_matrix = in.below(4) == 0;
    for (unsigned i = 0; i < 64; ++i)
        s.custom_matrix[i] = in.below(2) ? double(int8_t(in.byte())) : 0.0;
    s.in_order_set = in.below(3) == 0;
    for (int8_t &e : s.in_order) e = int8_t(in.below(11)) - 1;
    s.out_order_set = in.below(3) == 0;
    for (int8_t &e : s.out_order) e = int8_t(in.below(11)) - 1;
    s.separate_in_channels = in.below(3) == 0;
    s.separate_out_channels = in.below(3) == 0;
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    reader in(data, size);
    audio_converter_settings s;
    std::memset(&s, 0, sizeof s);
    if (in.byte() % 4 == 0) {
        const std::vector<uint8_t> raw = in.bytes(sizeof s);
        if (!raw.empty()) std::memcpy(&s, raw.data(), raw.size());
    } else {
        s = structured(in);
    }

    allocator a;
    a.max_block = 4u << 20;  // a large filter is refused by the host, not designed
    const int checked = audioConverterCheckSettings(allocator::lookup(), &s, 0, 0);
    check(checked == 0 || checked == 1, "validation gave a status other than 0 and 1");
    check(a.messages <= 1 && (checked == 1 || a.messages == 0),
          "validation printed other than one message for a refusal");
    check(a.attempts == 0, "validation allocated");
    audio_converter *c = audioConverterNew(allocator::lookup(), &s);
    check(checked == 0 || c == nullptr, "a converter made from a refused record");
    if (c == nullptr) {
        check(a.live.empty(), "a refused converter kept blocks");
        return 0;
    }
    audioConverterFree(c);
    check(a.live.empty(), "audioConverterFree left blocks");
    return 0;
}
