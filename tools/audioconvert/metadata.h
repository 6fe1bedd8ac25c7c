// Tags and broadcast information: what libsndfile exposes of a file (its
// strings: WAV LIST/INFO, AIFF text chunks, FLAC/Vorbis comments, CAF info;
// and the BWF bext chunk), carried from the input into the output where
// the output type can hold it.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace audioconvert {

struct file_metadata {
    std::vector<std::pair<int, std::string>> strings;  // SF_STR_* and its text
    std::optional<SF_BROADCAST_INFO> broadcast;
    bool empty() const { return strings.empty() && !broadcast; }
};

// "title", "artist", ... for an SF_STR_* value.
const char *string_name(int type);

file_metadata read_metadata(SNDFILE *file);
// Sets what the file's type takes; call before the first samples.
void write_metadata(SNDFILE *file, const file_metadata &metadata);

// The broadcast time reference (a count of samples since midnight) moved
// to a new rate: floor(reference * to / from).
void rescale_time_reference(SF_BROADCAST_INFO &info, uint32_t from_rate, uint32_t to_rate);
uint64_t time_reference(const SF_BROADCAST_INFO &info);

// What a file type keeps of these, found by writing them into a small file
// in memory and reading it back: the strings (by type) and whether the
// broadcast information survives.
struct metadata_support {
    std::vector<int> strings;
    bool broadcast = false;
};
metadata_support probe_metadata_support(int sf_format);

// The chunks the tool writes itself into a streamed WAV: LIST/INFO with the
// strings WAV carries, and bext. Empty when there is nothing to write.
std::vector<uint8_t> wav_metadata_chunks(const file_metadata &metadata);
// The strings those chunks hold.
bool wav_chunk_holds(int type);

}  // namespace audioconvert
