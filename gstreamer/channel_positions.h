// Channel positions: GStreamer's channel masks and the library's.
//
// The library names eight positions by the bits of its mask (0 FL, 1 FR,
// 2 FC, 3 LFE, 4 BL, 5 BR, 6 SL, 7 SR); GStreamer names more, by the bits of
// its own channel-mask. Both lay a frame out in ascending bit order, and the
// table below keeps that order, so the channels of a frame keep their places
// and no order map is needed.
//
//   GStreamer position        library position
//   front-left                0 FL
//   front-right               1 FR
//   front-center              2 FC
//   lfe1                      3 LFE
//   rear-left                 4 BL
//   rear-right                5 BR
//   side-left                 6 SL
//   side-right                7 SR
//   mono (one channel alone)  2 FC
//
// A mono stream is the library's centre, so that a downmix to mono carries
// every channel and an upmix from mono feeds both fronts. Every other
// GStreamer position (front-left-of-center, rear-center, lfe2, the top and
// bottom positions, wide and surround) has no place in the library's
// layouts and is refused.
#ifndef AUDIOCONVERTER_GSTREAMER_CHANNEL_POSITIONS_H
#define AUDIOCONVERTER_GSTREAMER_CHANNEL_POSITIONS_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace audioconverter_gst {

// The library's mask of `channels` channels described by a GStreamer
// channel-mask (0 or absent: the library's default layout of that count;
// one channel without a mask is mono). On a refusal, `message` says why.
std::optional<uint32_t> library_mask_from_gst(uint8_t channels, bool has_mask, uint64_t gst_mask,
                                              std::string &message);

// The GStreamer channel-mask of a library mask (bits 0..7). The library's
// mono, the centre alone, is GStreamer's mono: mask 0.
uint64_t gst_mask_from_library(uint32_t library_mask);

// The library's default mask for a channel count (1..8), and its GStreamer
// spelling as it goes into caps.
uint32_t library_default_mask(uint8_t channels);
uint32_t library_mono_mask();

// The library positions (bit numbers) of a mask's channels, in frame order.
std::vector<int> positions_in_frame_order(uint32_t library_mask);

// A mix matrix as audioconvert's mix-matrix takes it (one row per output
// channel, one weight per input channel) placed into the library's 8 x 8
// custom matrix (input position major). The caller checks the sizes.
void place_mix_matrix(const std::vector<std::vector<double>> &rows, uint32_t in_mask,
                      uint32_t out_mask, double custom_matrix[64]);

}  // namespace audioconverter_gst

#endif
