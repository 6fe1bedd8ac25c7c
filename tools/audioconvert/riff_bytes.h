// Little-endian fields of RIFF chunks appended to a byte buffer: what the
// streamed WAV header and the LIST/INFO chunk are written with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace audioconvert {

inline void put16(std::vector<uint8_t> &b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void put32(std::vector<uint8_t> &b, uint32_t v) {
    put16(b, v & 0xFFFFu);
    put16(b, v >> 16);
}
inline void put_text(std::vector<uint8_t> &b, const char *text, size_t size) {
    for (size_t i = 0; i < size; ++i) b.push_back(uint8_t(text[i]));
}
// A four-character chunk id ("RIFF", "data").
inline void put_tag(std::vector<uint8_t> &b, const char *tag) { put_text(b, tag, 4); }

}  // namespace audioconvert
