// audioconvert_make_tone: writes the demo input, a 5.1 48000 Hz 24-bit WAV
// (WAVE_FORMAT_EXTENSIBLE, mask 0x3F) in which every channel carries a sine
// of its own frequency at -12 dBFS.
//
//   audioconvert_make_tone OUTPUT.wav [SECONDS]
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char **argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s OUTPUT.wav [SECONDS]\n", argv[0]);
        return 2;
    }
    const double seconds = argc == 3 ? std::atof(argv[2]) : 3.0;
    // Text that atof cannot read gives 0.0 and is refused here. The test is written as a negation
    // so that "nan", which fails both comparisons, is refused as well.
    if (!(seconds > 0.0 && seconds < 3600.0)) {
        std::fprintf(stderr, "%s: SECONDS must be above 0 and below 3600\n", argv[0]);
        return 2;
    }
    constexpr int rate = 48000, channels = 6;
    const double frequencies[channels] = {440.0, 554.37, 659.26, 55.0, 329.63, 392.0};
    const int map[channels] = {SF_CHANNEL_MAP_LEFT,      SF_CHANNEL_MAP_RIGHT,
                               SF_CHANNEL_MAP_CENTER,    SF_CHANNEL_MAP_LFE,
                               SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_REAR_RIGHT};

    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAVEX | SF_FORMAT_PCM_24;
    SNDFILE *file = sf_open(argv[1], SFM_WRITE, &info);
    if (file == nullptr) {
        std::fprintf(stderr, "%s: cannot write '%s': %s\n", argv[0], argv[1], sf_strerror(nullptr));
        return 1;
    }
    sf_command(file, SFC_SET_CHANNEL_MAP_INFO, const_cast<int *>(map), sizeof map);
    const long frames = long(seconds * rate);
    // -12 dB is a factor of about 0.2512, so the peak is about 2107123 on the 24-bit scale.
    const double amplitude = std::pow(10.0, -12.0 / 20.0) * 8388607.0;
    std::vector<int> block(size_t(rate) * channels);
    // One second is generated and written per pass, and the last pass may be shorter: 2.5 seconds
    // make 120000 frames, written as 48000, 48000 and 24000.
    for (long start = 0; start < frames; start += rate) {
        const long count = frames - start < rate ? frames - start : rate;
        for (long i = 0; i < count; ++i)
            for (int c = 0; c < channels; ++c) {
                // Time counts from the start of the file, not of the block, so the sines run on
                // without a jump where two blocks meet.
                const double t = double(start + i) / rate;
                const long v = std::lround(amplitude * std::sin(2.0 * M_PI * frequencies[c] * t));
                // The largest product, about 539 million, fits a 32-bit int.
                block[size_t(i) * channels + size_t(c)] = int(v * 256);  // left-justified 24 bits
            }
        if (sf_writef_int(file, block.data(), count) != count) {
            std::fprintf(stderr, "%s: cannot write '%s': %s\n", argv[0], argv[1],
                         sf_strerror(file));
            sf_close(file);
            return 1;
        }
    }
    // Closing finishes the file, so a failure here counts as a failed write.
    if (sf_close(file) != 0) {
        std::fprintf(stderr, "%s: cannot write '%s'\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
