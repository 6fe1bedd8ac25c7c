// The quality presets, measured as a user measures a resampler: tones
// through the converter, the 32-bit output analysed in double precision
// with a Kaiser window (beta 40, whose sidelobes lie far below anything
// measured here), levels relative to full scale. For each preset and rate
// pair: the loss in the passband up to 0.907 fN (fN the lower Nyquist
// frequency), the aliases of full-scale tones at and above fN when
// decimating, and the images of a full-scale tone when interpolating.
// Then the same bits from every kernel family and every split of the input,
// the fixed filter's converter unchanged, and options records refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/converter.h"
#include "kernels/kernels.h"
#include "session.h"
#include "test_host.h"

namespace {

using test_host::host;

constexpr double pi = 3.141592653589793;
constexpr double full_scale = 2147483648.0;

struct preset_case {
    uint32_t quality;
    const char *name;
    double most_loss_db;   // up to 0.907 fN
    double least_down_db;  // at and above fN
};
constexpr preset_case presets[] = {
    {AUDIO_CONVERTER_QUALITY_HIGH, "high", 0.1, 120.0},
    {AUDIO_CONVERTER_QUALITY_VERY_HIGH, "very high", 0.01, 170.0},
};

struct rate_pair {
    uint32_t in, out;
};
constexpr rate_pair pairs[] = {
    {48000, 44100}, {44100, 48000}, {48000, 96000}, {96000, 48000},
    {96000, 44100}, {192000, 8000}, {8000, 192000}, {44100, 44101},
};

audio_converter_settings mono32(uint32_t in_rate, uint32_t out_rate) {
    audio_converter_settings s = test_host::make_settings(1, 32, FORMAT_PCM, in_rate, 1 << 16);
    s.out_sample_rate = out_rate;
    return s;
}

audio_converter *new_with(uint32_t quality, const audio_converter_settings &s) {
    audio_converter_options options;
    std::memset(&options, 0, sizeof options);
    options.size = sizeof options;
    options.quality = quality;
    return audioConverterNewWithOptions(host::lookup(), &s, &options);
}

// A whole stream through a converter made with `quality`, in one call.
std::vector<int32_t> convert(uint32_t quality, const audio_converter_settings &s,
                             const std::vector<int32_t> &input) {
    audio_converter *c = new_with(quality, s);
    if (c == nullptr) return {};
    test_host::recording_stream out;
    std::vector<int32_t> result;
    const std::vector<uint8_t> bytes = test_host::pcm32_bytes(input);
    if (audioConverterInit(c, out.stream()) == 0 &&
        audioConverterPutBytes(c, bytes.data(), static_cast<uint32_t>(bytes.size())) == 0 &&
        audioConverterDone(c, 0) == 0)
        result = test_host::pcm32_samples(out.data);
    audioConverterFree(c);
    return result;
}

// The analysis window: Kaiser, beta 30 (sidelobes near -280 dB, the main
// lobe 9.6 bins each side), `count` points.
std::vector<double> analysis_window(size_t count) {
    constexpr double beta = 30.0;
    const double i0_beta = std::cyl_bessel_i(0.0, beta);
    std::vector<double> w(count);
    for (size_t n = 0; n < count; ++n) {
        const double r = 2.0 * static_cast<double>(n) / static_cast<double>(count - 1) - 1.0;
        w[n] = std::cyl_bessel_i(0.0, beta * std::sqrt(std::fmax(0.0, 1.0 - r * r))) / i0_beta;
    }
    return w;
}

// The amplitude at `frequency` of the windowed samples from `first` on,
// relative to full scale, in dB: a DFT at that one frequency.
double level_db(const std::vector<int32_t> &y, size_t first, const std::vector<double> &w,
                double frequency, uint32_t rate) {
    double re = 0.0, im = 0.0, weights = 0.0;
    const double step = 2.0 * pi * frequency / rate;
    for (size_t n = 0; n < w.size(); ++n) {
        const double v = w[n] * static_cast<double>(y[first + n]);
        re += v * std::cos(step * static_cast<double>(n));
        im -= v * std::sin(step * static_cast<double>(n));
        weights += w[n];
    }
    const double amplitude = 2.0 * std::hypot(re, im) / weights;
    return 20.0 * std::log10(amplitude / full_scale + 1e-300);
}

// Where a frequency of the output's underlying signal shows in [0, rate / 2].
double folded(double frequency, uint32_t rate) {
    double f = std::fmod(frequency, static_cast<double>(rate));
    return f > rate / 2.0 ? rate - f : f;
}

double db(double amplitude) { return 20.0 * std::log10(amplitude * 2147483647.0 / full_scale); }

// Tones of one amplitude each through a preset's converter, and the
// analysis of its output past the start, where the filter's window is full.
struct measurement {
    const preset_case &preset;
    rate_pair rates;
    std::vector<int32_t> output;
    size_t first;
    std::vector<double> window;

    measurement(const preset_case &q, const rate_pair &p, const std::vector<double> &tones,
                double amplitude)
        : preset(q), rates(p) {
        // Long enough to part a tone and its image 1 Hz apart (44100 ->
        // 44101, where every image falls next to its tone).
        const uint32_t apart = p.in > p.out ? p.in - p.out : p.out - p.in;
        const size_t count = apart < 100 ? size_t{1} << 19 : size_t{1} << 14;
        // The filter reaches at most 80 periods of the lower rate each way.
        const double ratio = static_cast<double>(p.in) / p.out;
        const double reach = 84.0 * (p.in > p.out ? ratio : 1.0) + 16.0;
        first = static_cast<size_t>(reach / ratio) + 8;
        const size_t frames = static_cast<size_t>((first + count) * ratio + 2 * reach);
        std::vector<int32_t> x(frames, 0);
        const double peak = amplitude * 2147483647.0;
        for (const double f : tones) {
            const double step = 2.0 * pi * f / p.in;
            for (size_t n = 0; n < frames; ++n)
                x[n] += static_cast<int32_t>(peak * std::sin(step * static_cast<double>(n) + 0.25));
        }
        output = convert(q.quality, mono32(p.in, p.out), x);
        if (output.size() >= first + count) window = analysis_window(count);
    }
    bool complete() const { return !window.empty(); }
    double level(double frequency) const {
        return level_db(output, first, window, folded(frequency, rates.out), rates.out);
    }
    std::string label() const {
        return std::string(preset.name) + " " + std::to_string(rates.in) + " -> " +
               std::to_string(rates.out);
    }
};

double lower_nyquist(const rate_pair &p) { return (p.in < p.out ? p.in : p.out) / 2.0; }

TEST(QualityPresets, PassbandLossIsWithinTheFigureAndImagesAreRejected) {
    host h;
    // Five tones of -16 dBFS each, up to 0.907 fN.
    constexpr double shares[] = {0.02, 0.25, 0.5, 0.8, 0.907};
    constexpr double amplitude = 0.16;
    for (const preset_case &q : presets)
        for (const rate_pair &p : pairs) {
            const double fN = lower_nyquist(p);
            std::vector<double> tones;
            for (const double share : shares) tones.push_back(share * fN);
            const measurement m(q, p, tones, amplitude);
            ASSERT_TRUE(m.complete()) << m.label();
            for (const double f : tones) {
                const double loss = db(amplitude) - m.level(f);
                EXPECT_LE(std::fabs(loss), q.most_loss_db)
                    << m.label() << ", tone at " << f << " Hz: loss " << loss << " dB";
            }
            if (p.out < p.in) continue;
            // Interpolating: the images around each multiple of the input
            // rate up to the output's Nyquist frequency, where they show
            // (and, for rates a little apart, the first ones, which fold
            // back next to their tones).
            for (const double f : tones)
                for (uint32_t k = 1; k * double(p.in) - f < p.out / 2.0 || k == 1; ++k)
                    for (const double image : {k * double(p.in) - f, k * double(p.in) + f}) {
                        if (image > p.out / 2.0 && k > 1) continue;
                        const double down = db(amplitude) - m.level(image);
                        EXPECT_GE(down, q.least_down_db)
                            << m.label() << ", tone at " << f << " Hz, image at "
                            << folded(image, p.out) << " Hz";
                    }
        }
}

TEST(QualityPresets, AliasesOfTonesAtAndAboveTheOutputNyquistAreRejected) {
    host h;
    // Full-scale tones (one at a time would take as long as all at once:
    // their sum is scaled to full scale, the rejection taken against each
    // tone's own level).
    constexpr double shares[] = {1.002, 1.03, 1.2, 1.7, 2.6};
    for (const preset_case &q : presets)
        for (const rate_pair &p : pairs) {
            if (p.out > p.in) continue;
            const double fN = p.out / 2.0;
            std::vector<double> tones;
            for (const double share : shares)
                if (share * fN < 0.98 * p.in / 2.0) tones.push_back(share * fN);
            tones.push_back(0.98 * p.in / 2.0);
            const double amplitude = 1.0 / static_cast<double>(tones.size());
            const measurement m(q, p, tones, amplitude);
            ASSERT_TRUE(m.complete()) << m.label();
            for (const double f : tones) {
                const double down = db(amplitude) - m.level(f);
                EXPECT_GE(down, q.least_down_db) << m.label() << ", tone at " << f
                                                 << " Hz, alias at " << folded(f, p.out) << " Hz";
            }
        }
}

// A full-scale tone comes out clean: the passband never rises above unity
// by more than a few parts in a million, so the tone clips by next to
// nothing, and what clipping leaves (odd harmonics, folded) stays as far
// down as the stopband, with the tone's image.
TEST(QualityPresets, FullScaleTonesAreNotClipped) {
    host h;
    for (const preset_case &q : presets)
        for (const rate_pair &p : {rate_pair{48000, 96000}, rate_pair{48000, 44100}})
            for (const double share : {0.5, 0.7, 0.8333, 0.9}) {
                const double f = share * lower_nyquist(p);
                const measurement m(q, p, {f}, 1.0);
                ASSERT_TRUE(m.complete()) << m.label();
                std::vector<double> products = {3 * f, 5 * f};
                if (p.out > p.in) products.push_back(p.in - f);
                for (const double product : products) {
                    if (std::fabs(folded(product, p.out) - f) < 100.0) continue;  // on the tone
                    const double down = -m.level(product);
                    EXPECT_GE(down, q.least_down_db) << m.label() << ", tone at " << f << " Hz, "
                                                     << folded(product, p.out) << " Hz";
                }
            }
}

TEST(QualityPresets, LargeDecimationKeepsTheLevel) {
    host h;
    for (const preset_case &q : presets) {
        const measurement m(q, {192000, 8000}, {1000.0}, 0.5);
        ASSERT_TRUE(m.complete());
        EXPECT_NEAR(m.level(1000.0), db(0.5), 0.01) << q.name;
    }
}

// A stream through a converter of `family` with `preset`, fed in calls of
// the given sizes (bytes; the rest in one call), then flushed.
std::vector<uint8_t> through_family(const audio_converter_settings &s,
                                    const audioconverter::kernel_family &family,
                                    audioconverter::filter_preset preset,
                                    const std::vector<uint8_t> &input,
                                    const std::vector<size_t> &calls = {}) {
    audioconverter::converter_options options;
    options.family = &family;
    options.preset = preset;
    test_host::session run(s, options);
    if (run.converter == nullptr) return {};
    size_t at = 0;
    for (const size_t size : calls) {
        const size_t n = size < input.size() - at ? size : input.size() - at;
        EXPECT_EQ(run.put(input.data() + at, n), 0);
        at += n;
    }
    EXPECT_EQ(run.put(input.data() + at, input.size() - at), 0);
    EXPECT_EQ(audioConverterDone(run.converter, 0), 0);
    return run.out.data;
}

// Each preset gives the same bits from every kernel family this processor
// runs and however the input is split, for ratios up, down, far apart and
// a little apart, with channel counts that fill lanes and leave some over.
TEST(QualityPresets, EveryFamilyAndEverySplitGivesTheSameBits) {
    using audioconverter::filter_preset;
    const struct {
        uint32_t in, out;
        uint8_t channels;
    } cases[] = {
        {48000, 44100, 2}, {44100, 48000, 6}, {96000, 44100, 1}, {8000, 192000, 3},
        {192000, 8000, 2}, {8000, 8001, 2},   {48000, 96000, 5}, {96000, 48000, 2},
    };
    std::mt19937 random(27);
    for (const filter_preset preset : {filter_preset::high, filter_preset::very_high})
        for (const auto &c : cases) {
            host h;
            audio_converter_settings s =
                test_host::make_settings(c.channels, 32, FORMAT_PCM, c.in, 1 << 16);
            s.out_sample_rate = c.out;
            // Random full-scale samples, so that sums also reach the limits.
            const uint32_t frames = 3000 + static_cast<uint32_t>(c.in / c.out) * 200;
            const std::vector<uint8_t> input =
                test_host::random_bytes(size_t{frames} * 4 * c.channels, random());
            const audioconverter::kernel_family &reference = audioconverter::kernel_families()[0];
            const std::vector<uint8_t> expected = through_family(s, reference, preset, input);
            ASSERT_EQ(expected.size(), size_t{4} * c.channels * (uint64_t{frames} * c.out / c.in))
                << c.in << " -> " << c.out;
            for (const audioconverter::kernel_family &family : audioconverter::kernel_families()) {
                if (!family.runs_here()) continue;
                EXPECT_EQ(through_family(s, family, preset, input), expected)
                    << family.name << " " << c.in << " -> " << c.out;
                std::vector<size_t> calls;
                for (int k = 0; k < 6; ++k) calls.push_back(random() % 4000);
                EXPECT_EQ(through_family(s, family, preset, input, calls), expected)
                    << family.name << " " << c.in << " -> " << c.out << ", split";
            }
        }
}

// One channel at a time (the channels joined behind the preset's longer
// history) gives the interleaved stream's output.
TEST(QualityPresets, SeparateInputGivesTheInterleavedOutput) {
    for (const uint32_t quality :
         {AUDIO_CONVERTER_QUALITY_HIGH, AUDIO_CONVERTER_QUALITY_VERY_HIGH}) {
        host h;
        audio_converter_settings s = test_host::make_settings(2, 16, FORMAT_PCM, 96000, 1 << 16);
        s.out_sample_rate = 44100;
        const std::vector<uint8_t> input = test_host::random_bytes(4 * 6000, 9);
        const std::vector<int32_t> interleaved = [&] {
            audio_converter *c = new_with(quality, s);
            test_host::recording_stream out;
            EXPECT_EQ(audioConverterInit(c, out.stream()), 0);
            EXPECT_EQ(audioConverterPutBytes(c, input.data(), uint32_t(input.size())), 0);
            EXPECT_EQ(audioConverterDone(c, 0), 0);
            audioConverterFree(c);
            return test_host::pcm32_samples(out.data);
        }();
        ASSERT_GT(interleaved.size(), 2000u);
        s.separate_in_channels = 1;
        audio_converter *c = new_with(quality, s);
        ASSERT_NE(c, nullptr);
        test_host::recording_stream out;
        ASSERT_EQ(audioConverterInit(c, out.stream()), 0);
        // Each channel in blocks of its own sizes.
        std::vector<uint8_t> channel[2];
        for (size_t f = 0; f < 6000; ++f)
            for (int ch = 0; ch < 2; ++ch)
                channel[ch].insert(channel[ch].end(), input.begin() + 4 * f + 2 * ch,
                                   input.begin() + 4 * f + 2 * ch + 2);
        const size_t blocks[2] = {1700, 2900};
        size_t at[2] = {0, 0};
        while (at[0] < channel[0].size() || at[1] < channel[1].size())
            for (int ch = 0; ch < 2; ++ch) {
                const size_t n = std::min(blocks[ch], channel[ch].size() - at[ch]);
                if (n == 0) continue;
                EXPECT_EQ(audioConverterPutBytesOneChannel(c, channel[ch].data() + at[ch],
                                                           uint32_t(n), uint8_t(ch)),
                          0);
                at[ch] += n;
            }
        EXPECT_EQ(audioConverterDone(c, 0), 0);
        audioConverterFree(c);
        EXPECT_EQ(test_host::pcm32_samples(out.data), interleaved) << quality;
    }
}

// The fixed quality is the converter of audioConverterNew: the same blocks
// asked for and the same output.
TEST(QualityPresets, FixedQualityIsTheConverterOfAudioConverterNew) {
    for (const rate_pair &p : pairs) {
        audio_converter_settings s = test_host::make_settings(2, 16, FORMAT_PCM, p.in, 4096);
        s.out_sample_rate = p.out;
        const std::vector<uint8_t> input = test_host::random_bytes(4 * 5000, 5);
        std::vector<uint64_t> sizes[2];
        std::vector<uint8_t> output[2];
        for (int made_with = 0; made_with < 2; ++made_with) {
            host h;
            audio_converter *c = nullptr;
            if (made_with == 0) {
                c = audioConverterNew(host::lookup(), &s);
            } else {
                c = new_with(AUDIO_CONVERTER_QUALITY_FIXED, s);
            }
            ASSERT_NE(c, nullptr);
            test_host::recording_stream out;
            ASSERT_EQ(audioConverterInit(c, out.stream()), 0);
            EXPECT_EQ(audioConverterPutBytes(c, input.data(), uint32_t(input.size())), 0);
            EXPECT_EQ(audioConverterDone(c, 0), 0);
            audioConverterFree(c);
            sizes[made_with] = h.sizes_asked;
            output[made_with] = out.data;
        }
        EXPECT_EQ(sizes[1], sizes[0]) << p.in << " -> " << p.out;
        EXPECT_EQ(output[1], output[0]) << p.in << " -> " << p.out;
    }
}

TEST(QualityPresets, BadOptionsAreRefusedWithAMessage) {
    const audio_converter_settings s = mono32(48000, 44100);
    audio_converter_options good;
    std::memset(&good, 0, sizeof good);
    good.size = sizeof good;
    good.quality = AUDIO_CONVERTER_QUALITY_HIGH;
    const struct {
        const char *what;
        uint32_t size, quality;
        bool null_record;
        const char *message;
    } cases[] = {
        {"no record", 0, 0, true, "Invalid converter options: no record"},
        {"size 0", 0, 1, false, "Invalid converter options: unknown record size"},
        {"size 4", 4, 1, false, "Invalid converter options: unknown record size"},
        {"a larger size", sizeof good + 4, 1, false,
         "Invalid converter options: unknown record size"},
        {"quality 3", sizeof good, 3, false, "Invalid converter options: unknown quality"},
        {"quality 2^32 - 1", sizeof good, 0xFFFFFFFFu, false,
         "Invalid converter options: unknown quality"},
    };
    for (const auto &c : cases) {
        host h;
        audio_converter_options options = good;
        options.size = c.size;
        options.quality = c.quality;
        EXPECT_EQ(
            audioConverterNewWithOptions(host::lookup(), &s, c.null_record ? nullptr : &options),
            nullptr)
            << c.what;
        ASSERT_EQ(h.messages.size(), 1u) << c.what;
        EXPECT_EQ(h.messages[0], c.message) << c.what;
        EXPECT_EQ(h.live_blocks(), 0) << c.what;
    }
    // Good options with settings audioConverterNew refuses: the same refusal.
    host h;
    audio_converter_settings bad = s;
    bad.in_sample_rate = 0;
    EXPECT_EQ(audioConverterNewWithOptions(host::lookup(), &bad, &good), nullptr);
    ASSERT_EQ(h.messages.size(), 1u);
    EXPECT_EQ(h.messages[0].substr(0, 4), "V13:");
}

// A preset's table grows with L: coprime rates far up the range pass the
// table limit that the fixed filter stays under, and are refused with the
// fixed filter's message.
TEST(QualityPresets, TablesPastTheLimitAreRefused) {
    const audio_converter_settings s = mono32(767999, 768000);
    for (const uint32_t quality :
         {AUDIO_CONVERTER_QUALITY_HIGH, AUDIO_CONVERTER_QUALITY_VERY_HIGH}) {
        host h;
        EXPECT_EQ(new_with(quality, s), nullptr);
        ASSERT_EQ(h.messages.size(), 1u);
        EXPECT_EQ(h.messages[0], "Resampling filter too large");
        EXPECT_EQ(h.live_blocks(), 0);
    }
}

}  // namespace
