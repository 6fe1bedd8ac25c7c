// Frame-major loops shared by the interleaved codecs (one sample per channel
// per frame, channel order 0 .. channels - 1). A codec supplies a sample type
// with a byte size and read/write of one sample; these loops pick the
// channel count once per call and walk the frames once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace audioconverter {

template <typename Sample, unsigned Channels>
void decode_frames(int32_t *const planes[8], const uint8_t *source, uint32_t frames) {
    int32_t *out[Channels];
    for (unsigned c = 0; c < Channels; ++c) out[c] = planes[c];
    for (uint32_t i = 0; i < frames; ++i) {
        for (unsigned c = 0; c < Channels; ++c) {
            out[c][i] = Sample::read(source);
            source += Sample::bytes;
        }
    }
}

template <typename Sample, unsigned Channels>
void encode_frames(const int32_t *const planes[8], uint8_t *destination, uint32_t frames) {
    const int32_t *in[Channels];
    for (unsigned c = 0; c < Channels; ++c) in[c] = planes[c];
    for (uint32_t i = 0; i < frames; ++i) {
        for (unsigned c = 0; c < Channels; ++c) {
            Sample::write(destination, in[c][i]);
            destination += Sample::bytes;
        }
    }
}

template <typename Sample>
void decode_interleaved_samples(int32_t *const planes[8], const uint8_t *source, uint32_t frames,
                                uint8_t channels) {
    switch (channels) {
        case 1: return decode_frames<Sample, 1>(planes, source, frames);
        case 2: return decode_frames<Sample, 2>(planes, source, frames);
        case 3: return decode_frames<Sample, 3>(planes, source, frames);
        case 4: return decode_frames<Sample, 4>(planes, source, frames);
        case 5: return decode_frames<Sample, 5>(planes, source, frames);
        case 6: return decode_frames<Sample, 6>(planes, source, frames);
        case 7: return decode_frames<Sample, 7>(planes, source, frames);
        case 8: return decode_frames<Sample, 8>(planes, source, frames);
        default: return;
    }
}

template <typename Sample>
void encode_interleaved_samples(const int32_t *const planes[8], uint8_t *destination,
                                uint32_t frames, uint8_t channels) {
    switch (channels) {
        case 1: return encode_frames<Sample, 1>(planes, destination, frames);
        case 2: return encode_frames<Sample, 2>(planes, destination, frames);
        case 3: return encode_frames<Sample, 3>(planes, destination, frames);
        case 4: return encode_frames<Sample, 4>(planes, destination, frames);
        case 5: return encode_frames<Sample, 5>(planes, destination, frames);
        case 6: return encode_frames<Sample, 6>(planes, destination, frames);
        case 7: return encode_frames<Sample, 7>(planes, destination, frames);
        case 8: return encode_frames<Sample, 8>(planes, destination, frames);
        default: return;
    }
}

}  // namespace audioconverter
