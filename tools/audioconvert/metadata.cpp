/*
 * Moves tags and broadcast information between files along two routes. read_metadata collects them
 * from an open file into a file_metadata, which then goes either back through libsndfile in
 * write_metadata or into raw RIFF bytes in wav_metadata_chunks. One table of string kinds drives
 * reading, probing and chunk building, so a kind added there reaches all three. What a format
 * keeps is found by a trial write and read in memory rather than from a list. A time reference
 * counts samples, so it has to be rescaled before writing when the rate changes.
 */
#include "metadata.h"

#include <cstring>

#include "riff_bytes.h"

namespace audioconvert {
namespace {

struct string_kind {
    int type;
    const char *name;
    const char *info_id;  // the LIST/INFO chunk of WAV, nullptr when it has none
};
// The order here is also the order of the strings in read_metadata and of the entries in the LIST
// chunk.
constexpr string_kind string_kinds[] = {
    {SF_STR_TITLE, "title", "INAM"},      {SF_STR_ARTIST, "artist", "IART"},
    {SF_STR_ALBUM, "album", "IPRD"},      {SF_STR_TRACKNUMBER, "tracknumber", "ITRK"},
    {SF_STR_DATE, "date", "ICRD"},        {SF_STR_GENRE, "genre", "IGNR"},
    {SF_STR_COMMENT, "comment", "ICMT"},  {SF_STR_COPYRIGHT, "copyright", "ICOP"},
    {SF_STR_LICENSE, "license", nullptr}, {SF_STR_SOFTWARE, "software", "ISFT"},
};

// A file in memory, for libsndfile's virtual I/O.
struct memory_file {
    std::vector<uint8_t> bytes;
    sf_count_t position = 0;
};
// libsndfile hands back the user pointer given to sf_open_virtual, which must therefore be a
// memory_file that outlives the handle.
memory_file &mem(void *p) { return *static_cast<memory_file *>(p); }
sf_count_t mem_length(void *p) { return sf_count_t(mem(p).bytes.size()); }
sf_count_t mem_seek(sf_count_t offset, int whence, void *p) {
    memory_file &m = mem(p);
    const sf_count_t base = whence == SEEK_SET   ? 0
                            : whence == SEEK_CUR ? m.position
                                                 : sf_count_t(m.bytes.size());
    // A target before the start is refused and the position kept. A target past the end is
    // allowed; mem_write fills the gap.
    if (base + offset < 0) return -1;
    m.position = base + offset;
    return m.position;
}
sf_count_t mem_read(void *out, sf_count_t n, void *p) {
    memory_file &m = mem(p);
    const sf_count_t left = sf_count_t(m.bytes.size()) - m.position;
    // Near the end the read is cut to what is left. After a seek past the end `left` is negative,
    // and the result is 0 bytes.
    const sf_count_t k = n < left ? n : (left > 0 ? left : 0);
    if (k > 0) std::memcpy(out, m.bytes.data() + m.position, size_t(k));
    m.position += k;
    return k;
}
sf_count_t mem_write(const void *in, sf_count_t n, void *p) {
    memory_file &m = mem(p);
    // The vector grows only when the write passes its end, so going back to update a header
    // overwrites in place. Bytes skipped by a seek become zero.
    if (size_t(m.position + n) > m.bytes.size()) m.bytes.resize(size_t(m.position + n));
    std::memcpy(m.bytes.data() + m.position, in, size_t(n));
    m.position += n;
    return n;
}
sf_count_t mem_tell(void *p) { return mem(p).position; }

}  // namespace

const char *string_name(int type) {
    for (const string_kind &k : string_kinds)
        if (k.type == type) return k.name;
    return "string";
}

file_metadata read_metadata(SNDFILE *file) {
    file_metadata m;
    // Empty strings count as absent.
    for (const string_kind &k : string_kinds)
        if (const char *text = sf_get_string(file, k.type); text != nullptr && *text != '\0')
            m.strings.emplace_back(k.type, text);
    SF_BROADCAST_INFO info{};
    if (sf_command(file, SFC_GET_BROADCAST_INFO, &info, sizeof info) == SF_TRUE) m.broadcast = info;
    return m;
}

void write_metadata(SNDFILE *file, const file_metadata &metadata) {
    // The results are not checked: a tag that the type refuses is left out and the others still go
    // in.
    for (const auto &[type, text] : metadata.strings) sf_set_string(file, type, text.c_str());
    if (metadata.broadcast) {
        // sf_command takes a non-const pointer, so it gets a copy and the caller's metadata stays
        // unchanged.
        SF_BROADCAST_INFO info = *metadata.broadcast;
        sf_command(file, SFC_SET_BROADCAST_INFO, &info, sizeof info);
    }
}

uint64_t time_reference(const SF_BROADCAST_INFO &info) {
    // The high half is widened before the shift; shifting a 32-bit value by 32 is undefined.
    return uint64_t(info.time_reference_high) << 32 | info.time_reference_low;
}

void rescale_time_reference(SF_BROADCAST_INFO &info, uint32_t from_rate, uint32_t to_rate) {
    if (from_rate == 0 || from_rate == to_rate) return;
    __extension__ typedef unsigned __int128 wide;
    // A 64-bit count times a 32-bit rate can need 96 bits, so the product is formed in 128. One
    // hour at 48000 Hz is 172800000 samples and becomes 158760000 at 44100 Hz.
    const uint64_t moved = uint64_t(wide(time_reference(info)) * to_rate / from_rate);
    info.time_reference_low = uint32_t(moved);
    info.time_reference_high = uint32_t(moved >> 32);
}

// A format that cannot be opened for writing or read back yields the empty result, the same as one
// that keeps nothing.
metadata_support probe_metadata_support(int sf_format) {
    metadata_support support;
    memory_file file;
    SF_VIRTUAL_IO io{mem_length, mem_seek, mem_read, mem_write, mem_tell};
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 1;
    info.format = sf_format;
    SNDFILE *out = sf_open_virtual(&io, SFM_WRITE, &info, &file);
    if (out == nullptr) return support;
    // Each string is set to its own name, so that the read-back can tell which kind survived.
    for (const string_kind &k : string_kinds) sf_set_string(out, k.type, k.name);
    SF_BROADCAST_INFO bext{};
    std::strcpy(bext.description, "probe");
    sf_command(out, SFC_SET_BROADCAST_INFO, &bext, sizeof bext);
    const int silence[16] = {};
    sf_writef_int(out, silence, 16);
    // Closing completes the file. The bytes belong to `file`, not to the handle, and remain for
    // the second open.
    sf_close(out);

    file.position = 0;
    SF_INFO back_info{};
    SNDFILE *back = sf_open_virtual(&io, SFM_READ, &back_info, &file);
    if (back == nullptr) return support;
    // Comparing just the length of the name accepts a suffix, which libsndfile adds to the
    // software string when writing.
    for (const string_kind &k : string_kinds)
        if (const char *text = sf_get_string(back, k.type);
            text != nullptr && std::strncmp(text, k.name, std::strlen(k.name)) == 0)
            support.strings.push_back(k.type);
    SF_BROADCAST_INFO read_back{};
    support.broadcast =
        sf_command(back, SFC_GET_BROADCAST_INFO, &read_back, sizeof read_back) == SF_TRUE &&
        std::strcmp(read_back.description, "probe") == 0;
    sf_close(back);
    return support;
}

bool wav_chunk_holds(int type) {
    for (const string_kind &k : string_kinds)
        if (k.type == type) return k.info_id != nullptr;
    return false;
}

std::vector<uint8_t> wav_metadata_chunks(const file_metadata &metadata) {
    std::vector<uint8_t> chunks;
    std::vector<uint8_t> info;
    for (const string_kind &k : string_kinds) {
        if (k.info_id == nullptr) continue;
        // All strings of one kind are written, repeats included, before the next kind follows.
        for (const auto &[type, text] : metadata.strings) {
            if (type != k.type) continue;
            // The size includes the terminating zero but not the pad byte below. "date" has size 5
            // and occupies 6 bytes, because RIFF chunks start at even offsets.
            const uint32_t size = uint32_t(text.size() + 1);
            put_tag(info, k.info_id);
            put32(info, size);
            put_text(info, text.c_str(), size);
            if (size % 2) info.push_back(0);
        }
    }
    if (!info.empty()) {
        put_tag(chunks, "LIST");
        // The extra 4 bytes are the "INFO" tag, which lies inside the LIST chunk.
        put32(chunks, uint32_t(info.size() + 4));
        put_tag(chunks, "INFO");
        chunks.insert(chunks.end(), info.begin(), info.end());
    }
    if (metadata.broadcast) {
        // The bext chunk's fixed fields, then the coding history.
        const SF_BROADCAST_INFO &b = *metadata.broadcast;
        std::vector<uint8_t> bext;
        put_text(bext, b.description, sizeof b.description);
        put_text(bext, b.originator, sizeof b.originator);
        put_text(bext, b.originator_reference, sizeof b.originator_reference);
        put_text(bext, b.origination_date, sizeof b.origination_date);
        put_text(bext, b.origination_time, sizeof b.origination_time);
        put32(bext, b.time_reference_low);
        put32(bext, b.time_reference_high);
        put16(bext, uint16_t(b.version));
        put_text(bext, b.umid, sizeof b.umid);
        put16(bext, uint16_t(b.loudness_value));
        put16(bext, uint16_t(b.loudness_range));
        put16(bext, uint16_t(b.max_true_peak_level));
        put16(bext, uint16_t(b.max_momentary_loudness));
        put16(bext, uint16_t(b.max_shortterm_loudness));
        // The reserved bytes bring the fixed part from 422 to 602 bytes, after which the coding
        // history begins.
        bext.resize(bext.size() + 180, 0);
        // The stated size is capped at the array's, so the copy stays inside the struct.
        const size_t history = b.coding_history_size < sizeof b.coding_history
                                   ? b.coding_history_size
                                   : sizeof b.coding_history;
        put_text(bext, b.coding_history, history);
        // Padding comes before the size is taken, so here the zero byte counts as part of the
        // history: 5 characters give 607 bytes, stored and declared as 608.
        if (bext.size() % 2) bext.push_back(0);
        put_tag(chunks, "bext");
        put32(chunks, uint32_t(bext.size()));
        chunks.insert(chunks.end(), bext.begin(), bext.end());
    }
    return chunks;
}

}  // namespace audioconvert
