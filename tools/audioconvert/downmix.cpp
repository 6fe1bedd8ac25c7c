#include "downmix.h"

#include <cstring>
#include <utility>

#include "layouts.h"

namespace audioconvert {
namespace {

constexpr double minus_3_db = 0.7071067811865476;

bool has(uint32_t mask, unsigned position) { return (mask >> position & 1u) != 0; }

// Adds a pair's weights: each member into its own side, a lone member into
// both at -3 dB.
void fold_pair(position_matrix &m, uint32_t in_mask, unsigned left, unsigned right,
               unsigned out_left, unsigned out_right) {
    const bool l = has(in_mask, left), r = has(in_mask, right);
    if (l && r) {
        m[left * 8 + out_left] += minus_3_db;
        m[right * 8 + out_right] += minus_3_db;
    } else if (l || r) {
        const unsigned lone = l ? left : right;
        m[lone * 8 + out_left] += minus_3_db;
        m[lone * 8 + out_right] += minus_3_db;
    }
}

// A bufstream that keeps everything the converter writes.
struct collecting_stream {
    // Must stay the first member: the callbacks receive a pointer to it and cast that back to the
    // whole struct.
    bufstream base;
    std::vector<uint8_t> *bytes;
    uint8_t room[4096];
};

uint32_t collect_writable(bufstream *) { return sizeof collecting_stream::room; }
uint8_t *collect_acquire(bufstream *s, uint32_t) {
    return reinterpret_cast<collecting_stream *>(s)->room;
}
int collect_commit(bufstream *s, uint32_t n) {
    auto *c = reinterpret_cast<collecting_stream *>(s);
    // Copied at once, because the next acquire hands out the same room again.
    c->bytes->insert(c->bytes->end(), c->room, c->room + n);
    return 0;
}
int collect_signal(bufstream *, uint32_t, uint32_t, void *, uint32_t) { return 0; }

// Quiet: the settings have been checked with messages before.
audio_converter_function no_printer_lookup(const char *) { return nullptr; }

}  // namespace

std::optional<downmix> parse_downmix(const std::string &name) {
    if (name.empty()) return downmix::automatic;
    if (name == "library") return downmix::library;
    if (name == "itu" || name == "lo-ro" || name == "bs775") return downmix::itu;
    return {};
}

const char *downmix_label(downmix d) {
    switch (d) {
        case downmix::itu:
            return "the ITU-R BS.775 fold (--downmix itu)";
        case downmix::automatic:
            return "the ITU-R BS.775 fold (the default for a fold; --downmix library takes "
                   "the library's matrix)";
        default:
            return "the library's matrix built from the two layouts";
    }
}

std::optional<position_matrix> itu_fold(uint32_t in_mask, uint32_t out_mask) {
    if ((out_mask & ~0x3Fu) != 0 || out_mask == 0) return {};  // up to 5.1
    const bool mono = out_mask == 0x01 || out_mask == 0x04;
    const bool fronts = has(out_mask, 0) && has(out_mask, 1);
    if (!mono && !fronts) return {};
    const bool surrounds = has(out_mask, 4) || has(out_mask, 5);
    // The fold into the two sides; mono adds them into its one position.
    position_matrix m{};
    const unsigned left = 0, right = mono ? 0 : 1;
    if (has(in_mask, 0)) m[0 * 8 + left] += 1.0;
    if (has(in_mask, 1)) m[1 * 8 + right] += 1.0;
    if (has(in_mask, 2)) {
        if (has(out_mask, 2) && !mono) {
            m[2 * 8 + 2] = 1.0;
        } else {
            m[2 * 8 + left] += minus_3_db;
            m[2 * 8 + right] += minus_3_db;
        }
    }
    if (has(in_mask, 3) && has(out_mask, 3) && !mono) m[3 * 8 + 3] = 1.0;  // else dropped
    if (!surrounds) {
        // Lo/Ro: the surrounds into the fronts at -3 dB.
        fold_pair(m, in_mask, 4, 5, left, right);
        fold_pair(m, in_mask, 6, 7, left, right);
    } else {
        // Into the surround pair (or the one surround there is): two whole
        // pairs (7.1's back and side) at -3 dB each, one whole pair as it
        // is, a lone member (a back centre) at -3 dB into both.
        const unsigned s_left = has(out_mask, 4) ? 4 : 5, s_right = has(out_mask, 5) ? 5 : 4;
        const bool back = has(in_mask, 4) && has(in_mask, 5);
        const bool side = has(in_mask, 6) && has(in_mask, 7);
        const double whole = back && side ? minus_3_db : 1.0;
        for (const unsigned first : {4u, 6u}) {
            const bool l = has(in_mask, first), r = has(in_mask, first + 1);
            if (l && r) {
                m[first * 8 + s_left] += whole;
                m[(first + 1) * 8 + s_right] += whole;
            } else if (l || r) {
                const unsigned lone = l ? first : first + 1;
                m[lone * 8 + s_left] += minus_3_db;
                m[lone * 8 + s_right] += minus_3_db;
            }
        }
    }
    if (mono && out_mask == 0x04)
        for (unsigned r = 0; r < 8; ++r) std::swap(m[r * 8 + 0], m[r * 8 + 2]);
    // Folds into the fronts alone are scaled so that full scale stays
    // within range; folds that keep surrounds keep every level.
    if (!surrounds) {
        double largest = 0.0;
        for (unsigned c = 0; c < 8; ++c) {
            double total = 0.0;
            for (unsigned r = 0; r < 8; ++r)
                total += m[r * 8 + c] < 0 ? -m[r * 8 + c] : m[r * 8 + c];
            if (total > largest) largest = total;
        }
        if (largest > 1.0)
            for (double &w : m) w /= largest;
    }
    return m;
}

std::optional<std::vector<double>> measured_weights(const audio_converter_settings &effective) {
    // Works on a copy with equal rates and 32-bit PCM on both sides, so that only the mixing
    // shapes the result; layouts and order maps stay as given.
    audio_converter_settings s = effective;
    s.in_format = FORMAT_PCM;
    s.out_format = FORMAT_PCM;
    s.in_bits = 32;
    s.out_bits = 32;
    s.in_sample_rate = 48000;
    s.out_sample_rate = 48000;
    s.separate_in_channels = 0;
    s.separate_out_channels = 0;
    s.out_frame_size = 4096;
    const unsigned ci = s.in_channels, co = s.out_channels;
    if (ci == 0 || ci > max_channels || co == 0 || co > max_channels) return {};
    audio_converter *c = audioConverterNew(no_printer_lookup, &s);
    if (c == nullptr) return {};
    std::vector<uint8_t> out;
    collecting_stream stream{};
    stream.base.writable_bytes = collect_writable;
    stream.base.acquire_buffer = collect_acquire;
    stream.base.commit_bytes = collect_commit;
    stream.base.signal_info = collect_signal;
    stream.bytes = &out;
    // Frame i carries 2^30 in plane i and silence elsewhere.
    constexpr int32_t impulse = 1 << 30;
    std::vector<int32_t> frames(size_t(ci) * ci, 0);
    for (unsigned i = 0; i < ci; ++i) frames[size_t(i) * ci + i] = impulse;
    const bool ok = audioConverterInit(c, &stream.base) == 0 &&
                    audioConverterPutBytes(c, frames.data(), uint32_t(frames.size() * 4)) == 0 &&
                    audioConverterDone(c, 0) == 0;
    audioConverterFree(c);
    // One output frame is expected per input frame: six channels into two must give 6 x 2 x 4 = 48
    // bytes. Any other size would pair samples with the wrong channels.
    if (!ok || out.size() != size_t(ci) * co * 4) return {};
    std::vector<double> weights(64, 0.0);
    for (unsigned i = 0; i < ci; ++i)
        for (unsigned j = 0; j < co; ++j) {
            int32_t v = 0;
            std::memcpy(&v, out.data() + (size_t(i) * co + j) * 4, 4);
            // A sample of 759250125 reads as 0.7071. Rows are 8 apart whatever the channel count,
            // and unused elements stay 0.
            weights[i * 8 + j] = double(v) / impulse;
        }
    return weights;
}

}  // namespace audioconvert
