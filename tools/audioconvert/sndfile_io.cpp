// Audio files through libsndfile. The reader asks libsndfile for integer
// samples (left-justified in 32 bits, exact for every PCM depth) or floats and
// packs them into the library's little-endian input format; the writer
// unpacks the library's output bytes and hands them to libsndfile, which
// writes them in the file's own byte order and sample encoding.
#include <sndfile.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <algorithm>

#include "audio_converter.h"
#include "audio_io.h"
#include "errors.h"
#include "input_stream.h"
#include "output_target.h"
#include "sample_bytes.h"

namespace audioconvert {
namespace {

constexpr size_t block_frames = 4096;
// The bytes a writer gathers before it hands them to libsndfile: few large
// writes instead of one per converter write.
constexpr size_t write_bytes = 1 << 20;

// Whether a file's sample bytes are already the library's: little-endian
// PCM (8 bits unsigned) or IEEE float in a RIFF-type file. Such samples
// pass through libsndfile's raw calls without being unpacked and packed.
bool bytes_are_library_format(int sf_format) {
    const int type = sf_format & SF_FORMAT_TYPEMASK;
    const int subtype = sf_format & SF_FORMAT_SUBMASK;
    if (type != SF_FORMAT_WAV && type != SF_FORMAT_WAVEX && type != SF_FORMAT_RF64 &&
        type != SF_FORMAT_W64)
        return false;
    if ((sf_format & SF_FORMAT_ENDMASK) == SF_ENDIAN_BIG) return false;  // RIFX
    return subtype == SF_FORMAT_PCM_U8 || subtype == SF_FORMAT_PCM_16 ||
           subtype == SF_FORMAT_PCM_24 || subtype == SF_FORMAT_PCM_32 || subtype == SF_FORMAT_FLOAT;
}

// Takes a container code or a sample encoding code, one at a time, so callers mask the other part
// out first. The query concerns libsndfile itself and needs no open file.
std::string format_info_name(int format) {
    SF_FORMAT_INFO info{};
    info.format = format;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) == 0 && info.name != nullptr)
        return info.name;
    return "unknown";
}

// How the library is given a file's samples: the file's depth, or float for
// float and lossy encodings.
void choose_samples(int subtype, stream_description &d) {
    d.format = FORMAT_PCM;
    switch (subtype) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
            d.bits = 8;
            break;
        case SF_FORMAT_PCM_24:
        case SF_FORMAT_DWVW_24:
        // 20-bit ALAC travels in 24 bits, the next depth that pack_pcm can write, so no sample
        // bits are lost.
        case SF_FORMAT_ALAC_20:
        case SF_FORMAT_ALAC_24:
            d.bits = 24;
            break;
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_ALAC_32:
            d.bits = 32;
            break;
        // Doubles are narrowed to 32-bit floats as well, since read() fetches this whole group
        // with sf_readf_float.
        case SF_FORMAT_FLOAT:
        case SF_FORMAT_DOUBLE:
        case SF_FORMAT_VORBIS:
        case SF_FORMAT_OPUS:
        case SF_FORMAT_MPEG_LAYER_I:
        case SF_FORMAT_MPEG_LAYER_II:
        case SF_FORMAT_MPEG_LAYER_III:
            d.format = FORMAT_FLOAT;
            d.bits = 32;
            break;
        default:
            d.bits = 16;
            break;  // 16-bit PCM and the companded and ADPCM encodings
    }
}

uint32_t le32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The data chunk of a RIFF WAVE file in its first bytes: where its bytes
// start and the size its header gives.
struct wav_data_chunk {
    uint64_t offset = 0;
    uint32_t size = 0;
};
std::optional<wav_data_chunk> find_wav_data(const std::vector<uint8_t> &head) {
    if (head.size() < 12 || std::memcmp(head.data(), "RIFF", 4) != 0 ||
        std::memcmp(head.data() + 8, "WAVE", 4) != 0)
        return {};
    for (uint64_t at = 12; at + 8 <= head.size();) {
        const uint32_t size = le32(head.data() + at + 4);
        if (std::memcmp(head.data() + at, "data", 4) == 0) return wav_data_chunk{at + 8, size};
        at += 8 + uint64_t(size) + (size & 1u);
    }
    return {};
}

// Eight bytes that begin a RIFF chunk: an identifier of four printable
// characters.
bool looks_like_chunk(const uint8_t *p) {
    for (int i = 0; i < 4; ++i)
        if (p[i] < 0x20 || p[i] > 0x7E) return false;
    return true;
}

class file_reader final : public audio_reader {
public:
    explicit file_reader(const std::string &path) : path_(path) {
        SF_INFO info{};
        if (path == "-") {
            file_ = open_standard_input(info);
        } else if (::access(path.c_str(), R_OK) != 0) {
            throw conversion_error("cannot open '" + path + "': " + std::strerror(errno));
        } else {
            file_ = sf_open(path.c_str(), SFM_READ, &info);
        }
        if (file_ == nullptr)
            throw conversion_error("cannot read '" + name() +
                                   "' as an audio file: " + sf_strerror(nullptr));
        if (info.channels > 255)
            throw conversion_error("'" + name() + "' has " + std::to_string(info.channels) +
                                   " channels; the tool takes 1 to 255");
        choose_samples(info.format & SF_FORMAT_SUBMASK, description_);
        description_.rate = uint32_t(info.samplerate);
        description_.channels = uint8_t(info.channels);
        // A stream's header may promise any length (writers to pipes put a
        // placeholder there); only FLAC's count is kept.
        const int subtype = info.format & SF_FORMAT_SUBMASK;
        const bool lossy = subtype == SF_FORMAT_VORBIS || subtype == SF_FORMAT_OPUS ||
                           subtype == SF_FORMAT_MPEG_LAYER_I ||
                           subtype == SF_FORMAT_MPEG_LAYER_II ||
                           subtype == SF_FORMAT_MPEG_LAYER_III;
        // Lossy decoders count their length only roughly.
        const bool length_trusted =
            !lossy && (!stream_ || (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC);
        if (length_trusted && info.frames > 0 && info.frames != SF_COUNT_MAX)
            description_.frames = uint64_t(info.frames);
        description_.type_name = format_info_name(info.format & SF_FORMAT_TYPEMASK);
        description_.sample_name = format_info_name(info.format & SF_FORMAT_SUBMASK);
        description_.kind = description_.type_name + ", " + description_.sample_name;
        description_.sf_format = info.format;
        raw_ = bytes_are_library_format(info.format);
        native_format_ = description_.format;
        native_bits_ = description_.bits;
        description_.metadata = read_metadata(file_);
        if (!stream_) check_header_sizes();
        // A WAV on a pipe is read here, past the 4 GiB that libsndfile's
        // 32-bit sizes reach.
        if (stream_ && (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV) {
            const auto data = find_wav_data(stream_->peek(0));
            if (data && raw_ && stream_->seek_to(data->offset)) {
                wav_data_ = data;
                to_stream_end_ = data->size == 0xFFFFFFFFu;
            } else if (data && data->size == 0xFFFFFFFFu) {
                unknown_size_decoded_ = true;  // libsndfile decodes it, to 4 GiB at most
            }
        }
        std::vector<int> map(size_t(info.channels));
        if (!map.empty() && sf_command(file_, SFC_GET_CHANNEL_MAP_INFO, map.data(),
                                       int(map.size() * sizeof(int))) == SF_TRUE) {
            description_.layout = layout_from_channel_map(map);
            if (description_.layout) description_.channel_map = map;
        }
    }

    ~file_reader() override {
        // libsndfile is closed first because its virtual input may still use stream_ and
        // input_fd_. A descriptor handed over with SF_TRUE is closed by sf_close itself.
        if (file_ != nullptr) sf_close(file_);
        if (input_fd_ >= 0) ::close(input_fd_);
    }

    bool read(std::vector<uint8_t> &bytes) override {
        bytes.clear();
        if (ended_) return false;
        const size_t channels = description_.channels;
        const size_t samples = block_frames * channels;
        const size_t sample_bytes = description_.bits / 8u;
        sf_count_t frames = 0;
        if (wav_data_ && description_.format == native_format_ &&
            description_.bits == native_bits_) {
            frames = sf_count_t(read_wav_stream(bytes, channels * sample_bytes));
        } else if (raw_ && description_.format == native_format_ &&
                   description_.bits == native_bits_) {
            const size_t frame_bytes = channels * sample_bytes;
            bytes.resize(raw_frames(frame_bytes) * frame_bytes);
            const sf_count_t got = sf_read_raw(file_, bytes.data(), sf_count_t(bytes.size()));
            frames = got > 0 ? got / sf_count_t(frame_bytes) : 0;
            bytes.resize(size_t(frames) * frame_bytes);
        } else if (description_.format == FORMAT_FLOAT) {
            floats_.resize(samples);
            frames = sf_readf_float(file_, floats_.data(), block_frames);
            bytes.resize(size_t(frames) * channels * sizeof(float));
            pack_float(floats_.data(), size_t(frames) * channels, bytes.data());
        } else {
            ints_.resize(samples);
            frames = sf_readf_int(file_, ints_.data(), block_frames);
            bytes.resize(size_t(frames) * channels * sample_bytes);
            pack_pcm(ints_.data(), size_t(frames) * channels, description_.bits, bytes.data());
        }
        frames_read_ += uint64_t(frames);
        check_read();
        if (frames == 0) note_short_end();
        return frames > 0;
    }

    std::string damage() const override { return damage_; }

    double fraction_read() const override {
        // -1 means the length is unknown, and the test also keeps the division away from zero.
        if (!description_.frames || *description_.frames == 0) return -1.0;
        return double(frames_read_) / double(*description_.frames);
    }

    uint64_t frames_read() const override { return frames_read_; }

private:
    std::string name() const { return path_ == "-" ? "standard input" : path_; }

    // The next whole frames of a WAV on a pipe. The data chunk ends where
    // its size says, unless the size is 0xFFFFFFFF (unknown: the data runs
    // to the end of the stream) or the stream goes on with bytes that begin
    // no chunk: then the size was cut to 32 bits (data past 4 GiB) and the
    // data runs to the end, which must then be a whole number of 4 GiB past
    // the size given, or the tool cannot know what those bytes are.
    size_t read_wav_stream(std::vector<uint8_t> &bytes, size_t frame_bytes) {
        const size_t want = std::max<size_t>(1, (size_t(1) << 18) / frame_bytes) * frame_bytes;
        bytes.resize(stream_carry_.size() + want);
        std::copy(stream_carry_.begin(), stream_carry_.end(), bytes.begin());
        size_t have = stream_carry_.size();
        stream_carry_.clear();
        while (have < frame_bytes) {
            size_t room = bytes.size() - have;
            if (!to_stream_end_) {
                if (data_read_ >= wav_data_->size) {
                    if (!look_past_declared_end(bytes, have)) break;
                    continue;
                }
                room = size_t(std::min<uint64_t>(room, wav_data_->size - data_read_));
            }
            const size_t n = stream_->read_some(bytes.data() + have, room);
            if (n == 0) break;
            have += n;
            data_read_ += n;
        }
        const size_t whole = have / frame_bytes * frame_bytes;
        stream_carry_.assign(bytes.begin() + std::ptrdiff_t(whole),
                             bytes.begin() + std::ptrdiff_t(have));
        bytes.resize(whole);
        if (whole == 0) check_stream_end();
        return whole / frame_bytes;
    }

    // At the size the header declares: false when the data ends there (the
    // stream ends, or a chunk follows); else the bytes looked at are data.
    bool look_past_declared_end(std::vector<uint8_t> &bytes, size_t &have) {
        uint8_t next[8];
        if ((wav_data_->size & 1u) != 0 && !pad_skipped_) {  // a chunk of odd size has a pad byte
            pad_skipped_ = true;
            if (stream_->read_some(next, 1) == 0) return false;
        }
        size_t n = 0;
        while (n < sizeof next) {
            const size_t got = stream_->read_some(next + n, sizeof next - n);
            if (got == 0) break;
            n += got;
        }
        if (n == 0 || (n == sizeof next && looks_like_chunk(next))) return false;
        to_stream_end_ = true;
        beyond_declared_ = true;
        if (bytes.size() < have + n) bytes.resize(have + n);
        std::copy(next, next + n, bytes.begin() + std::ptrdiff_t(have));
        have += n;
        data_read_ += n;
        return true;
    }

    void check_stream_end() {
        if (beyond_declared_ && ((data_read_ - wav_data_->size) & 0xFFFFFFFFull) != 0)
            throw conversion_error(
                "cannot tell where the audio of " + name() + " ends: its data chunk says " +
                std::to_string(wav_data_->size) + " bytes, but " + std::to_string(data_read_) +
                " follow, no chunk after the first " + std::to_string(wav_data_->size) +
                " and no size cut to 32 bits (data past 4 GiB) that gives " +
                std::to_string(data_read_) + "; nothing is kept");
    }

    // Frames of the next raw read: about 256 KiB from a file (a stream
    // gives what arrives in blocks as the other reads do), and never past
    // the promised length, which libsndfile's raw reads do not stop at.
    size_t raw_frames(size_t frame_bytes) const {
        size_t n = stream_ ? block_frames : (size_t(1) << 18) / frame_bytes;
        if (n == 0) n = 1;
        if (description_.frames && !stream_) {
            const uint64_t left =
                *description_.frames > frames_read_ ? *description_.frames - frames_read_ : 0;
            if (left < n) n = size_t(left);
        }
        return n;
    }

    // Sorts out what a read left behind. The interrupt is looked at first, so it is reported as
    // one even if the library shows an error too. An error before the promised length ends the
    // input with a damage note; with no promised length, or once it is reached, the error is
    // thrown.
    void check_read() {
        if (interrupt_requested()) throw interrupted_error();
        if (sf_error(file_) == SF_ERR_NO_ERROR) return;
        // A decoder that stops short of the promised length (a cut FLAC
        // file) ends the input there; the frames before it are good.
        if (description_.frames && frames_read_ < *description_.frames) {
            ended_ = true;
            damage_ = "its header promises " + std::to_string(*description_.frames) +
                      " frames, but decoding stopped after " + std::to_string(frames_read_) + " (" +
                      sf_strerror(file_) + ")";
            return;
        }
        throw conversion_error("cannot read '" + name() + "': " + sf_strerror(file_));
    }

    void note_short_end() {
        ended_ = true;
        // Decoded by libsndfile, a WAV of unknown size ends at 4 GiB: a
        // stream that goes on holds audio the tool cannot reach.
        uint8_t next = 0;
        if (unknown_size_decoded_ && stream_->read_some(&next, 1) != 0)
            throw conversion_error(
                "'" + name() + "' is a WAV of " + description_.sample_name +
                " samples whose data goes on past 4 GiB, which the tool reads from a pipe only "
                "in PCM or float samples; give it as a file; nothing is kept");
        if (damage_.empty() && description_.frames && frames_read_ < *description_.frames)
            damage_ = "its header promises " + std::to_string(*description_.frames) +
                      " frames, but it holds " + std::to_string(frames_read_);
    }

    // libsndfile trims a chunk that runs past the end of the file to what
    // is there and notes it in its log as "name : size (should be n)".
    void check_header_sizes() {
        char log[8192] = "";
        // The log starts as an empty string, so without any log text the loop below does not run.
        sf_command(file_, SFC_GET_LOG_INFO, log, sizeof log);
        for (const char *line = log; *line != '\0';) {
            // The last line may lack a newline; it then runs to the terminating zero, where the
            // loop stops.
            const char *end = std::strchr(line, '\n');
            const std::string text(line, end ? size_t(end - line) : std::strlen(line));
            line = end ? end + 1 : line + text.size();
            const size_t should = text.find("(should be ");
            const size_t colon = text.find(':');
            if (should == std::string::npos || colon == std::string::npos || colon > should)
                continue;
            // Both numbers are parsed from the text, with base 0 accepting decimal and 0x forms.
            // In "data : 1000 (should be 600)" the first is 1000 and the second, 11 characters
            // after the bracket, is 600, so the file counts as damaged.
            const unsigned long long declared = std::strtoull(text.c_str() + colon + 1, nullptr, 0);
            const unsigned long long real = std::strtoull(text.c_str() + should + 11, nullptr, 0);
            // 0 and 0xFFFFFFFF stand for "unknown" in streamed files.
            if (declared > real && declared != 0xFFFFFFFFull && declared != 0) {
                damage_ = "its header promises more audio than the file holds";
                return;
            }
        }
    }

    // Standard input: a file is opened as it is; a pipe is read as a stream
    // when its type can be read front to back, else copied into a
    // temporary file first (with a note, since that takes disk and time).
    SNDFILE *open_standard_input(SF_INFO &info) {
        const int in = dup(STDIN_FILENO);
        if (in < 0)
            throw conversion_error(std::string("cannot read standard input: ") +
                                   std::strerror(errno));
        if (::lseek(in, 0, SEEK_CUR) >= 0) return sf_open_fd(in, SFM_READ, &info, SF_TRUE);
        input_fd_ = in;
        // A larger pipe: fewer, larger reads (the system may refuse; no matter).
        (void)::fcntl(in, F_SETPIPE_SZ, 1 << 20);
        stream_ = std::make_unique<input_stream>(in);
        if (!stream_->streamable_type().empty())
            return sf_open_virtual(stream_->virtual_io(), SFM_READ, &info, stream_.get());
        std::fprintf(stderr,
                     "%s: note: standard input is not WAV, W64, AIFF, AU or FLAC, which are read "
                     "as they arrive; it is copied to a temporary file first\n",
                     message_prefix().c_str());
        const int spool = anonymous_temporary_file();
        try {
            stream_->copy_to(spool);
        } catch (...) {
            ::close(spool);
            throw;
        }
        stream_.reset();
        ::lseek(spool, 0, SEEK_SET);
        return sf_open_fd(spool, SFM_READ, &info, SF_TRUE);
    }

    std::string path_;
    bool raw_ = false;  // the file's bytes are the library's (see bytes_are_library_format)
    // A WAV on a pipe, read here: its data chunk, the bytes read of it, a
    // frame cut between reads, and how its end was found.
    std::optional<wav_data_chunk> wav_data_;
    uint64_t data_read_ = 0;
    std::vector<uint8_t> stream_carry_;
    bool to_stream_end_ = false, beyond_declared_ = false, pad_skipped_ = false;
    bool unknown_size_decoded_ = false;  // a WAV of unknown size on a pipe, read by libsndfile
    uint8_t native_format_ = 0, native_bits_ = 0;
    std::unique_ptr<input_stream> stream_;  // standard input read as a stream
    int input_fd_ = -1;
    SNDFILE *file_ = nullptr;
    std::vector<int32_t> ints_;
    std::vector<float> floats_;
    uint64_t frames_read_ = 0;
    bool ended_ = false;
    std::string damage_;
};

// A name the user can give as output type, with libsndfile's container code for it.
struct file_type {
    const char *name;
    int major;
};
constexpr file_type file_types[] = {
    {"wav", SF_FORMAT_WAV},   {"wavex", SF_FORMAT_WAVEX}, {"rf64", SF_FORMAT_RF64},
    {"w64", SF_FORMAT_W64},   {"aiff", SF_FORMAT_AIFF},   {"caf", SF_FORMAT_CAF},
    {"flac", SF_FORMAT_FLAC}, {"au", SF_FORMAT_AU},
};

// Maps a file name's ending to an output type. The endings must be lower case, since
// output_type_for() lowers the name's ending before comparing.
struct extension_type {
    const char *extension;
    const char *type;
};
// The second column must hold "raw" or a name from file_types, because output_type_for() returns
// it without another check.
constexpr extension_type extension_types[] = {
    {"wav", "wav"},   {"wave", "wav"},  {"rf64", "rf64"}, {"w64", "w64"},   {"aif", "aiff"},
    {"aiff", "aiff"}, {"aifc", "aiff"}, {"caf", "caf"},   {"flac", "flac"}, {"au", "au"},
    {"snd", "au"},    {"raw", "raw"},   {"pcm", "raw"},   {"aes3", "raw"},  {"302m", "raw"},
};

// Returns 0 for "raw" and for unknown names; no libsndfile container has that code, so callers use
// it as "not found".
int major_of(const std::string &type) {
    for (const file_type &t : file_types)
        if (type == t.name) return t.major;
    return 0;
}

// Picks the sample encoding for a container. 8-bit samples are unsigned in the WAV family and
// signed elsewhere; libsndfile converts from the 32-bit integers it is given, so the writer need
// not care. Depths other than 8, 16 and 24 end up as 32-bit PCM.
int subtype_for(int major, uint8_t format, uint8_t bits) {
    if (format == FORMAT_FLOAT) return SF_FORMAT_FLOAT;
    switch (bits) {
        case 8:
            return major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64 ||
                           major == SF_FORMAT_W64
                       ? SF_FORMAT_PCM_U8
                       : SF_FORMAT_PCM_S8;
        case 16:
            return SF_FORMAT_PCM_16;
        case 24:
            return SF_FORMAT_PCM_24;
        default:
            return SF_FORMAT_PCM_32;
    }
}

// WAVE_FORMAT_EXTENSIBLE for more than two channels or a layout of their
// own, and for float samples, which readers expect described by the
// extensible header (with a fact chunk).
bool wav_needs_extensible(const output_description &d) {
    // Both the speaker mask and the channel order must be the defaults, as a plain WAV header has
    // no field for either.
    const bool default_layout = d.layout.mask == default_channel_mask(d.channels) &&
                                d.layout.order == default_order(d.layout.mask);
    return d.channels > 2 || !default_layout || d.format == FORMAT_FLOAT;
}

// The WAV family: plain WAV or WAVE_FORMAT_EXTENSIBLE, RF64 when the data
// may pass what 32-bit sizes hold (turned back into WAV at the end when it
// did not).
int wav_major(const output_description &d) {
    // The limit stays 1 MiB below 4 GiB to leave room for the header and other chunks. 16-bit
    // stereo has 4 bytes a frame, so RF64 starts at 1073479680 frames, a little over six hours at
    // 48000 Hz. An unknown length also takes RF64.
    const uint64_t frame_bytes = uint64_t(d.channels) * (d.bits / 8u);
    if (!d.frames || *d.frames * frame_bytes >= (uint64_t(1) << 32) - (uint64_t(1) << 20))
        return SF_FORMAT_RF64;
    return wav_needs_extensible(d) ? SF_FORMAT_WAVEX : SF_FORMAT_WAV;
}

class file_writer final : public audio_writer {
public:
    file_writer(const std::string &path, const std::string &type, const output_description &d)
        : target_(path, true, d.replace_read_only), description_(d) {
        int major = type == "wav" ? wav_major(d) : major_of(type);
        SF_INFO info{};
        info.samplerate = int(d.rate);
        info.channels = d.channels;
        info.format = major | subtype_for(major, d.format, d.bits);
        if (d.rate > uint32_t(INT32_MAX) || !sf_format_check(&info))
            throw conversion_error("libsndfile cannot write " + describe_samples() + " at " +
                                   std::to_string(d.rate) + " Hz into a " + type + " file");
        file_ = sf_open_fd(target_.fd(), SFM_WRITE, &info, SF_FALSE);
        if (file_ == nullptr)
            throw conversion_error("cannot write '" + target_.name() +
                                   "': " + sf_strerror(nullptr));
        if (major == SF_FORMAT_RF64 && type == "wav")
            sf_command(file_, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
        write_metadata(file_, d.metadata);
        if (!(d.channels == 1 && d.layout.mask == 0x01) && d.channels <= 8) {
            // The input's own map where the type holds it, else the layout's.
            std::vector<int> kept = d.channel_map;
            if (kept.size() != d.channels ||
                sf_command(file_, SFC_SET_CHANNEL_MAP_INFO, kept.data(),
                           int(kept.size() * sizeof(int))) != SF_TRUE) {
                std::vector<int> map = channel_map_for(d.layout, d.channels);
                sf_command(file_, SFC_SET_CHANNEL_MAP_INFO, map.data(),
                           int(map.size() * sizeof(int)));
            }
        }
        kind_ = format_info_name(major) + ", " + format_info_name(info.format & SF_FORMAT_SUBMASK);
        frame_bytes_ = size_t(d.channels) * (d.format == FORMAT_FLOAT ? 4u : d.bits / 8u);
        raw_ = bytes_are_library_format(info.format);
        pending_.reserve(write_bytes + (size_t(1) << 16));
    }

    ~file_writer() override {
        // file_ is still set only when finish() did not get as far as closing it. It is closed
        // before target_ is destroyed, since libsndfile still writes to that descriptor.
        if (file_ != nullptr) sf_close(file_);
    }

    void write(const uint8_t *data, size_t bytes) override {
        pending_.insert(pending_.end(), data, data + bytes);
        if (pending_.size() >= write_bytes) write_pending();
    }

    void finish() override {
        write_pending();
        if (sf_error(file_) != SF_ERR_NO_ERROR) fail();
        SNDFILE *file = file_;
        file_ = nullptr;
        const int error = sf_close(file);
        if (error != 0)
            throw conversion_error("cannot write '" + target_.name() +
                                   "': " + sf_error_number(error));
    }

    void commit() override { target_.commit(); }

private:
    // Hands the gathered whole frames to libsndfile; a partial frame waits
    // for its rest.
    void write_pending() {
        const size_t frames = pending_.size() / frame_bytes_;
        const size_t samples = frames * description_.channels;
        if (raw_) {
            const sf_count_t bytes = sf_count_t(frames * frame_bytes_);
            if (sf_write_raw(file_, pending_.data(), bytes) != bytes) fail();
        } else {
            sf_count_t written = 0;
            if (description_.format == FORMAT_FLOAT) {
                floats_.resize(samples);
                unpack_float(pending_.data(), samples, floats_.data());
                written = sf_writef_float(file_, floats_.data(), sf_count_t(frames));
            } else {
                ints_.resize(samples);
                unpack_pcm(pending_.data(), samples, description_.bits, ints_.data());
                written = sf_writef_int(file_, ints_.data(), sf_count_t(frames));
            }
            if (written != sf_count_t(frames)) fail();
        }
        pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(frames * frame_bytes_));
    }

    [[noreturn]] void fail() {
        throw conversion_error("cannot write '" + target_.name() + "': " + sf_strerror(file_));
    }

    std::string describe_samples() const {
        return description_.format == FORMAT_FLOAT
                   ? std::string("float samples")
                   : std::to_string(description_.bits) + "-bit samples";
    }

    output_target target_;
    output_description description_;
    SNDFILE *file_ = nullptr;
    size_t frame_bytes_ = 1;
    bool raw_ = false;  // the library's bytes are the file's
    std::vector<uint8_t> pending_;
    std::vector<int32_t> ints_;
    std::vector<float> floats_;
};

}  // namespace

std::unique_ptr<audio_reader> open_file_reader(const std::string &path) {
    return std::make_unique<file_reader>(path);
}

// Settles the type in a fixed order: an explicit request, then standard output, then the name's
// ending, and last raw_default. An unknown request is an error at once, while an unknown ending
// still falls back to raw when raw_default is set.
std::string output_type_for(const std::string &path, const std::string &requested,
                            bool raw_default) {
    if (!requested.empty()) {
        if (requested == "raw" || major_of(requested) != 0) return requested;
        throw usage_error("unknown output type '" + requested +
                          "' (wav, wavex, rf64, w64, aiff, caf, flac, au, raw)");
    }
    if (path == "-") return raw_default ? "raw" : "wav";
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    // The dot must come after the last slash: "takes.v2/mix" has no ending, although its directory
    // has a dot.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        std::string extension = path.substr(dot + 1);
        // tolower is undefined for negative values, which a plain char can hold for bytes outside
        // ASCII, hence the cast.
        for (char &c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
        for (const extension_type &e : extension_types)
            if (extension == e.extension) return e.type;
    }
    if (raw_default) return "raw";
    throw usage_error("cannot tell the output type from the name '" + path +
                      "'; give --out-type (wav, wavex, rf64, w64, aiff, caf, flac, au, raw)");
}

int file_type_major(const std::string &type) { return major_of(type); }

// Asks libsndfile about a probe of 48000 Hz stereo, so the answer concerns the encoding and not
// the real rate or channel count. FLAC, for example, takes 16-bit PCM but not float. "raw" has
// container code 0 and is refused.
bool file_type_takes(const std::string &type, uint8_t format, uint8_t bits) {
    if (format != FORMAT_PCM && format != FORMAT_FLOAT) return false;
    if (format == FORMAT_PCM && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
    // "wav" is not in need of wav_major() here: plain WAV stands for the family.
    const int major = type == "wav" ? SF_FORMAT_WAV : major_of(type);
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 2;
    info.format = major | subtype_for(major, format, bits);
    return sf_format_check(&info) != 0;
}

// Tells whether the output cannot be sought. Standard output redirected to a file can be, so it is
// no stream. A path that does not exist yet is none either, as it will become a regular file.
bool output_is_stream(const std::string &path) {
    if (path == "-") return ::lseek(STDOUT_FILENO, 0, SEEK_CUR) < 0;
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

std::unique_ptr<audio_writer> open_file_writer(const std::string &path, const std::string &type,
                                               const output_description &description) {
    // WAV into a pipe streams; its header can say the layout only in the
    // standard order.
    if ((type == "wav" || type == "wavex") && output_is_stream(path) &&
        description.layout.order == default_order(description.layout.mask))
        return open_wav_stream_writer(path, description,
                                      type == "wavex" || wav_needs_extensible(description),
                                      wav_metadata_chunks(description.metadata));
    // Everything else goes through file_writer, which asks its target for a seekable file; for a
    // pipe that means a temporary copy poured out by finish().
    return std::make_unique<file_writer>(path, type, description);
}

}  // namespace audioconvert
