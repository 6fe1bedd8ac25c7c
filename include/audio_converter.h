/*
 * audio_converter.h - one-pass conversion of uncompressed audio streams.
 *
 * A converter changes, in one pass, the sample format (little- and big-endian
 * PCM, PCM grouped in pairs of frames, AES3 data packets, 32-bit float), the
 * bit depth, the channel layout (1 to 8 channels, reordered or mixed through a
 * matrix) and the sample rate (any ratio of integer rates).
 *
 * Conventions
 * -----------
 * - A frame is one sample of every channel. Functions whose names say
 *   "Samples" count frames.
 * - Sizes are in bytes unless a name says frames.
 * - Status results are 0 for success and 1 for failure; a feeding call may
 *   also pass on the non-zero status of an internal stage.
 * - The host owns the settings record (it is copied at creation), every
 *   bufstream and every function it supplies. The converter owns every block
 *   it obtains, all through the host's allocation function, and releases each
 *   exactly once in audioConverterFree().
 * - The library keeps no global state and starts no threads. Distinct
 *   converters are independent; one converter must be driven by one thread at
 *   a time. Host callbacks are called on the calling thread, from within the
 *   exported function that needs them.
 * - A call needs at most 64 KiB of the calling thread's stack (optimised
 *   builds; the sanitizers need more), besides what the host's callbacks
 *   use: threads with small stacks (128 KiB by default with musl) do.
 * - A host callback (a bufstream member, a printer, the allocation or release
 *   function) must not call back into the converter that is calling it: no
 *   function of this library may be given that converter until the callback
 *   has returned. Other converters and the functions that take no converter
 *   may be used.
 * - The input bytes of a feeding call are read only during the call; what
 *   the converter keeps of them it copies. The host may reuse or release them
 *   as soon as the call returns.
 * - Converted bytes are written into the host's bufstreams within the call
 *   that made them ready, as far as the streams take them. Between calls a
 *   converter holds only the bytes of an incomplete input frame, the frames
 *   its resampler keeps for its filter, frames the output could not write
 *   yet (see audioConverterPutBytes) and, with separate input channels, the
 *   frames waiting in the channel buffers.
 *
 * Typical use:
 *
 *     audio_converter_settings s;
 *     memset(&s, 0, sizeof s);
 *     s.in_channels = 2; s.in_bits = 16; s.in_format = FORMAT_PCM;
 *     s.in_sample_rate = 48000; s.out_bits = 24; s.out_frame_size = 4096;
 *     audio_converter *c = audioConverterNew(my_lookup, &s);
 *     audioConverterInit(c, &my_stream);
 *     while (have_input) audioConverterPutBytes(c, data, size);
 *     audioConverterDone(c, 0);
 *     audioConverterFree(c);
 *
 * This header compiles as C99 and as C++. The library builds with GCC and
 * Clang (C++20) on Linux; this header spells packing and symbol visibility
 * with their attributes, so a host compiles it with GCC, Clang or a compiler
 * that accepts the same attributes. Other compilers (MSVC) are not supported.
 */
#ifndef AUDIO_CONVERTER_H
#define AUDIO_CONVERTER_H

#include <stddef.h>
#include <stdint.h>

/* Library version. The build reads it from here; it is the one place that
 * defines it. */
#define AUDIOCONVERTER_VERSION_MAJOR 1
#define AUDIOCONVERTER_VERSION_MINOR 0
#define AUDIOCONVERTER_VERSION_PATCH 0
#define AUDIOCONVERTER_VERSION_TWEAK 0

/* AUDIOCONVERTER_API marks the exported functions; it is the only place
 * where symbol visibility is spelled. */
#if !defined(__GNUC__)
#error "audio_converter.h needs GCC, Clang or a compiler with their attributes"
#endif
#define AUDIOCONVERTER_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------------ */
/* Format codes                                                              */
/* ------------------------------------------------------------------------ */

/*
 * Inside a converter every sample is a signed 32-bit value, full scale and
 * left-justified: an n-bit sample occupies bits 31 .. 32 - n. Writing fewer
 * bits keeps the top bits and drops the rest (truncation, no rounding, no
 * dither). Except for FORMAT_AES3 every format interleaves frame by frame:
 * all channels of a frame in channel order, then the next frame.
 */

/* Little-endian linear PCM, interleaved; 8, 16, 24 or 32 bits. 8-bit samples
 * are unsigned with their zero at 128. */
#define FORMAT_PCM 1

/*
 * Big-endian linear PCM in groups of two frames; 16, 20 or 24 bits. A group
 * holds the 2 x channels samples of two frames in frame-major order, each as
 * a big-endian 16-bit word at its position: at 16 bits the whole sample, at
 * 20 and 24 bits its lower 16 bits. At 24 bits one byte per sample follows
 * the words with the sample's top 8 bits; at 20 bits one byte per two
 * samples with their top 4 bits (the earlier sample in the lower nibble).
 * A group is 4, 5 or 6 bytes per channel.
 * Counted in whole groups: input bytes of an incomplete group are carried
 * to the next call, and output is written in whole pairs of frames, so an
 * odd frame waits for the next call and an odd last frame of the stream is
 * never written.
 */
#define FORMAT_PCM_GROUPED 2

/*
 * Big-endian linear PCM, interleaved; 16, 20 or 24 bits. A 16-bit sample
 * takes 2 bytes, a 24-bit one 3. A 20-bit sample takes 3 bytes, right-
 * justified: the first byte's upper nibble repeats the sign when written and
 * is ignored when read. Counted, like FORMAT_PCM_GROUPED, in whole pairs of
 * frames, with the same consequence for an odd last frame.
 */
#define FORMAT_PCM_BE 3

/*
 * AES3 data packets; 16, 20 or 24 bits; 2, 4, 6 or 8 channels.
 * A packet is a 4-byte big-endian header word (bits 31-16 the payload bytes
 * that follow, 15-14 the channel code 0..3 for 2/4/6/8 channels, 13-6 a
 * channel identification, 5-4 the bits code 0..2 for 16/20/24 bits, 3-0
 * alignment bits) and then whole frames. A frame is its channel pairs (0,1),
 * (2,3), ...; a pair of n-bit samples takes 5, 6 or 7 bytes: each sample
 * least significant bit first, followed by four auxiliary bits (written
 * 1 0 0 0, ignored when read).
 *
 * Input may be cut anywhere between calls (inside a header, a frame or a
 * pair): what does not complete a header or a frame is carried. A header is
 * read wherever the previous packet's payload has run out at a frame
 * boundary: a packet's frames are those that begin within its payload, and
 * at least one (a frame that overruns the payload is read whole, and a
 * header announcing fewer bytes than a frame, even 0, is still followed by
 * one frame). A header is taken only together with its packet's first whole
 * frame: when a call ends between the two, the header's bytes are carried
 * with the partial frame and read again by the next call, so the output
 * never depends on where the input was cut. A header that fails its check
 * is reported as soon as its 4 bytes are there. A header is accepted when
 * its alignment bits are 0 and its channel and bits codes match the
 * settings (the identification is not checked).
 * When a header fails that check, the frames decoded before it in the call
 * are kept and converted, the message "Invalid AES3 packet header" goes to
 * the error printer, the call's bytes from that header on are dropped, the
 * next call is read from a packet boundary (it must begin with a header),
 * and audioConverterPutBytes() returns 1. A host that delivers whole
 * packets per call thus loses only the bad packet.
 *
 * Output is one packet per stream write. out_frame_size bounds the bytes of
 * the packet's frames and the header comes on top, so a packet may be up to
 * 4 bytes longer than out_frame_size (stereo 16 bits, out_frame_size 100:
 * packets of 20 frames and 104 bytes). A packet never exceeds the room the
 * stream reports: when the room is the tighter bound the frames are taken
 * from the room less the 4 header bytes. A packet carries at most 65535
 * payload bytes, so its size field is always exact (8 channels at 24 bits:
 * at most 2340 frames a packet); larger writes are split.
 */
#define FORMAT_AES3 4

/*
 * 32-bit IEEE-754 float, little-endian, interleaved; nominal range -1..1.
 * Both directions scale by 2147483646.0 in double precision: writing divides
 * and rounds to the nearest float, so the largest samples become exactly
 * +1.0 and -1.0 and output never leaves the range; reading multiplies and
 * truncates toward zero (1.0 reads as 2147483646). A consequence: a positive
 * 16- or 24-bit value written as float and read back at its depth comes
 * back one step lower; zero and negative values come back unchanged.
 * Input beyond -1..1 (by more than the rounding), and infinities, saturate
 * to the internal range -2147483648 .. 2147483647; NaN reads as 0.
 */
#define FORMAT_FLOAT 5

/* ------------------------------------------------------------------------ */
/* Settings record                                                           */
/* ------------------------------------------------------------------------ */

/*
 * The one description of a conversion: a packed 4096-byte record, fields at
 * fixed byte offsets with no alignment gaps, integers in the machine's own
 * (little-endian) order. Fill it with zeros, set the fields you need, and pass
 * it to audioConverterCheckSettings() or audioConverterNew(); both read it and
 * keep no reference to it. A "flag" is one byte, set when non-zero.
 *
 * Defaults, applied in this order when a field is 0:
 *   in_channel_mask  <- the default mask for in_channels (below)
 *   out_channel_mask <- in_channel_mask (NOT the default for out_channels:
 *                       a caller who changes the channel count gives it)
 *   out_bits         <- in_bits
 *   out_channels     <- in_channels
 *   out_format       <- in_format
 *   out_sample_rate  <- in_sample_rate
 * in_bits, in_format, in_sample_rate and out_frame_size have no default.
 *
 * Default channel masks by channel count:
 *   1: 0x01  2: 0x03  3: 0x07  4: 0x33  5: 0x37  6: 0x3F  7: 0xF7  8: 0xFF
 *
 * Channel positions (mask bits): 0 and 1 the front pair, 2 the centre,
 * 3 a position of its own (low-frequency), 4/5 and 6/7 two further pairs.
 * Only bits 0..7 of a mask name positions; bits 8..31 are neither counted nor
 * refused, but masks that differ only there count as different layouts.
 *
 * Order maps: entry i belongs to channel position i; 0 when the position is
 * absent from the mask, else the place (1 to the channel count) the channel
 * takes within each interleaved frame, each number used once. Without the
 * flag the present positions are numbered 1, 2, 3, ... from bit 0 upward
 * (mask 0x33 gives 1, 2, 0, 0, 3, 4, 0, 0).
 *
 * What happens to the channels is decided once, at creation:
 *   - equal masks (all 32 bits) and equal order maps: nothing;
 *   - equal masks, different maps: the channel of position b moves from
 *     place in_order[b] to place out_order[b] of each frame; samples are
 *     copied unchanged;
 *   - different masks: every output sample is mixed from the input frame
 *     through an 8 x 8 matrix of weights (below), placed by the same maps.
 *     Masks that differ only in bits 8..31 take this path with the
 *     identity matrix, so the samples pass unchanged.
 *
 * The built matrix: fixed downmix and upmix rules on how many positions of
 * each group (front 0..2, position 3, pair 4/5, pair 6/7) each side has,
 * folding what the output lacks into what it has with weights such as
 * 0.7071067811865476, then scaled by the reciprocal of the largest column
 * total of magnitudes, so that full-scale input never leaves the sample
 * range. The rules look only at the counts, never at which member of a
 * group is present, and may give weight to absent positions (which lowers
 * the remaining weights, and can leave an output channel silent: mono 0x01
 * to stereo 0x03 gives the first output 0.585786437626905 of the input and
 * the second silence). When no rule gives any weight, every input feeds
 * every output with 1 / in_channels. Examples: 5.1 (0x3F) to stereo (0x03)
 * folds the centre and position 3 into both fronts and the rear pair with
 * its sign flipped into the first; stereo to centre (0x04) averages.
 *
 * Mixing arithmetic, exact and reproducible bit for bit: each output is
 * 0.0 plus, for each input in increasing place order, the input sample
 * times its weight, every product and sum rounded to double on its own;
 * the result is truncated toward zero. A result beyond the signed 32-bit
 * range (only a custom matrix can cause one) saturates to the nearest
 * limit, and a result that is not a number (a custom matrix holding an
 * infinity or NaN) gives 0.
 *
 * custom_matrix: 64 doubles, element 8 * r + c is the weight of input
 * position r in output position c (positions, not places: the order maps
 * are applied to it as to a built matrix). Used only when
 * use_custom_matrix is set and the two masks (after defaults) differ; then
 * it replaces the built matrix exactly as given, with no scaling, and
 * weights in the rows or columns of positions the masks lack are ignored.
 * With equal masks it is ignored.
 */
typedef struct __attribute__((packed)) audio_converter_settings {
    uint8_t in_channels;           /*    0: 1..8; with FORMAT_AES3 2, 4, 6, 8    */
    uint8_t in_bits;               /*    1: bits per input sample               */
    uint8_t in_format;             /*    2: FORMAT_* code of the input          */
    uint32_t in_channel_mask;      /*    3: positions present in the input      */
    uint32_t in_sample_rate;       /*    7: input frames per second, >= 1       */
    uint8_t out_channels;          /*   11: channels in each output frame       */
    uint8_t out_bits;              /*   12: bits per output sample              */
    uint8_t out_format;            /*   13: FORMAT_* code of the output         */
    uint32_t out_channel_mask;     /*   14: positions present in the output     */
    uint32_t out_sample_rate;      /*   18: output frames per second            */
    uint32_t out_frame_size;       /*   22: most bytes of one stream write, >= 1 */
    uint8_t use_custom_matrix;     /*   26: flag: mix through custom_matrix     */
    double custom_matrix[64];      /*   27: 8 x 8 weights, input-major          */
    uint8_t in_order_set;          /*  539: flag: in_order is given             */
    int8_t in_order[8];            /*  540: input order map                     */
    uint8_t out_order_set;         /*  548: flag: out_order is given            */
    int8_t out_order[8];           /*  549: output order map                    */
    uint8_t separate_in_channels;  /*  557: flag: input one channel at a time   */
    uint8_t separate_out_channels; /*  558: flag: one stream per out channel    */
    uint8_t reserved[3537];        /*  559: ignored, copied with the record     */
} audio_converter_settings;

/* Layout checks: the record is an interface of fixed byte offsets. */
#if defined(__cplusplus)
#define AUDIOCONVERTER_STATIC_ASSERT(cond, name) static_assert(cond, #name)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define AUDIOCONVERTER_STATIC_ASSERT(cond, name) _Static_assert(cond, #name)
#else
#define AUDIOCONVERTER_STATIC_ASSERT(cond, name) \
    typedef char audio_converter_assert_##name[(cond) ? 1 : -1]
#endif
AUDIOCONVERTER_STATIC_ASSERT(sizeof(audio_converter_settings) == 4096, size);
AUDIOCONVERTER_STATIC_ASSERT(offsetof(audio_converter_settings, in_channels) == 0, in_channels);
AUDIOCONVERTER_STATIC_ASSERT(offsetof(audio_converter_settings, in_bits) == 1, in_bits);
AUDIOCONVERTER_STATIC_ASSERT(offsetof(audio_converter_settings, in_format) == 2, in_format);
AUDIOCONVERTER_STATIC_ASSERT(offsetof(audio_converter_settings, in_channel_mask) == 3,
                             in_channel_mask);
AUDIOCONVERTER_STATIC_ASSERT(offsetof(audio_converter_settings, in_sample_rate) == 7,
                             in_sample_rate);
AUDIOCONVERTER_STATIC_ASSERT(offsetof(audio_converter_settings, out_channels) == 11, out_channels);
AUDIOCONVERTER_STATIC_ASSERT(offsetof(audio_converter_settings, out_bits) == 12, out_bits);
AUDIOCONVERTER_STATIC_ASSERT(offsetof(audio_converter_settings, out_format) == 13, out_format);
AUDIOCONVERTER_STATIC_ASSERT(offsetof(audio_converter_settings, out_channel_mask) == 14,
                             out_channel_mask);
AUDIOCONVERTER_STATIC_ASSERT(offsetof(audio_converter_settings, out_sample_rate) == 18,
                             out_sample_rate);
AUDIOCONVERTER_STATIC_ASSERT(offsetof(audio_converter_settings, out_frame_size) == 22,
                             out_frame_size);
AUDIOCONVERTER_STATIC_ASSERT(offsetof(audio_converter_settings, use_custom_matrix) == 26,
                             use_custom_matrix);
AUDIOCONVERTER_STATIC_ASSERT(offsetof(audio_converter_settings, custom_matrix) == 27,
                             custom_matrix);
AUDIOCONVERTER_STATIC_ASSERT(offsetof(audio_converter_settings, in_order_set) == 539, in_order_set);
AUDIOCONVERTER_STATIC_ASSERT(offsetof(audio_converter_settings, in_order) == 540, in_order);
AUDIOCONVERTER_STATIC_ASSERT(offsetof(audio_converter_settings, out_order_set) == 548,
                             out_order_set);
AUDIOCONVERTER_STATIC_ASSERT(offsetof(audio_converter_settings, out_order) == 549, out_order);
AUDIOCONVERTER_STATIC_ASSERT(offsetof(audio_converter_settings, separate_in_channels) == 557,
                             separate_in_channels);
AUDIOCONVERTER_STATIC_ASSERT(offsetof(audio_converter_settings, separate_out_channels) == 558,
                             separate_out_channels);
AUDIOCONVERTER_STATIC_ASSERT(offsetof(audio_converter_settings, reserved) == 559, reserved);

/* ------------------------------------------------------------------------ */
/* Host services                                                             */
/* ------------------------------------------------------------------------ */

/* A generic function pointer, as handed out by a resource_lookup. */
typedef void (*audio_converter_function)(void);

/*
 * The host's lookup callback: given a name, it returns the host's function of
 * that name, or NULL to leave the converter its default. It is called only
 * inside audioConverterCheckSettings() and audioConverterNew(). Names asked:
 *   "malloc"      void *fn(size_t bytes)                 default: malloc
 *   "free"        void fn(void *block)                   default: free
 *   "err_printf"  int fn(const char *format, ...)        default: see below
 *   "wrn_printf", "inf_printf"  as err_printf, stored, never called
 *   "prg_printf"  stored, never called
 * Supply "malloc" and "free" together: they are looked up independently.
 * A missing "err_printf" makes validation messages go to standard output and
 * silences the converter's later messages.
 */
typedef audio_converter_function (*resource_lookup)(const char *name);

typedef void *(*audio_converter_malloc_fn)(size_t bytes);
typedef void (*audio_converter_free_fn)(void *block);
/* Printers take a printf-style format; their result is ignored. Converter
 * messages are complete texts with no arguments; validation messages carry
 * one or two int arguments. */
typedef int (*audio_converter_printer)(const char *format, ...);

/*
 * An output stream, owned by the host. The converter calls the members at
 * positions 0, 1, 2 and 5, each with the stream itself first; the two members
 * between them and anything after signal_info are never touched, so a host
 * may embed this record at the start of its own.
 *
 * One write: acquire_buffer(all bytes still to be written) -> a place to
 * write or NULL; writable_bytes() -> the room at that place; the converter
 * writes at most that many bytes (and at most out_frame_size, see
 * audioConverterPutBytes), then commit_bytes(n) and
 * signal_info(n, 0xF0002, NULL, 0). The results of commit_bytes and
 * signal_info are ignored. A call that changes the rate makes its first
 * write's acquire_buffer and writable_bytes calls before it resamples, and
 * writes into that buffer afterwards (so that the buffer is fetched into
 * the cache meanwhile): the same calls with the same sizes, in the same
 * order.
 *
 * Returning NULL from acquire_buffer is how a host stops a conversion: the
 * feeding or ending call returns 1 at once. Writes already committed stay in
 * their streams (with one stream per output channel, a pass commits to all
 * streams or to none). The call's input has been taken: the frames it made
 * ready that were not written stay held in the converter and go out first in
 * the next call that writes output, so the host must not send the same bytes
 * again. Freeing the converter then drops them.
 */
typedef struct bufstream bufstream;
struct bufstream {
    uint32_t (*writable_bytes)(bufstream *stream);
    uint8_t *(*acquire_buffer)(bufstream *stream, uint32_t bytes);
    int (*commit_bytes)(bufstream *stream, uint32_t bytes);
    void (*unused_3)(void);
    void (*unused_4)(void);
    int (*signal_info)(bufstream *stream, uint32_t bytes, uint32_t id, void *data, uint32_t size);
};

/* The identifier every signal_info call carries. */
#define AUDIOCONVERTER_SIGNAL_COMMITTED 0xF0002u

/* An opaque converter handle. */
typedef struct audio_converter audio_converter;

/* ------------------------------------------------------------------------ */
/* Checking settings                                                         */
/* ------------------------------------------------------------------------ */

/*
 * Decide whether a settings record describes a conversion the library can
 * perform. Works on a private copy with the defaults applied, so output
 * fields are judged with the values a converter would use.
 *
 * lookup:    the host's callback or NULL. Its "err_printf" (looked up at
 *            every call) receives the one message of a refusal; without one,
 *            the message is written to standard output with a newline (cut to
 *            510 characters).
 * settings:  the record; read, never written. NULL is refused (1, no message).
 * reserved1, reserved2: ignored; pass 0.
 *
 * Returns 0 when acceptable, 1 when refused. Checks, first failure wins:
 *   V01 in_channels 0 or above 8; then the defaults are applied;
 *   V02 out_channels above 8; V03 in_format not 1..5; V04 out_format above 5;
 *   V05/V06 AES3 input channels (2,4,6,8) / bits (16,20,24);
 *   V07/V08 the same for AES3 output;
 *   V09/V10 PCM input / output bits (8,16,24,32), FLOAT bits (32);
 *   V11/V12 formats 2 and 3 input / output bits (16,20,24):
 *       "V12:Invalid output bits per sample (%d), range is 16, 20, 24.";
 *   V13 in_sample_rate 0;
 *   an order map that is given but does not match its mask (refused with no
 *   message);
 *   V15/V16 a mask whose bits 0..7 do not count in_channels / out_channels;
 *   V17 out_frame_size 0.
 * Messages are the exact texts "Vnn:..." with the offending value(s).
 */
AUDIOCONVERTER_API int audioConverterCheckSettings(resource_lookup lookup,
                                                   const audio_converter_settings *settings,
                                                   int reserved1, int reserved2);

/* ------------------------------------------------------------------------ */
/* Create, attach, feed, end, free                                           */
/* ------------------------------------------------------------------------ */

/*
 * Sample-rate conversion
 * ----------------------
 * When in_sample_rate and out_sample_rate (after defaults) differ, the rate
 * changes by L/M, the ratio out_sample_rate : in_sample_rate in lowest terms
 * (48000 -> 44100: L = 147, M = 160). audioConverterNew designs one low-pass
 * FIR filter of 40 * L + 1 taps (a sinc at half the lower of the two rates,
 * shaped by a Kaiser window, beta 9), 8 * (40 * L + 1) bytes through the
 * host's allocator; coprime rates make L large (44100 -> 44101: about
 * 14 MB). The vector loops may keep up to three copies of the taps laid
 * out the way they read them, each decided at creation from L and M:
 *   - for rates a little apart (M = L - d or L + d with 64 * d <= L, L of
 *     512 or more: 44100 -> 44101, 48000 -> 47999, 48000 -> 48007) and for
 *     other rates with L of 512 or more and a large M (44100 -> 48001,
 *     8000 -> 44101), about 4 * (40 * L) bytes (44100 -> 44101: about 7 MB);
 *   - where L is 16 or more and M at most about 350 (48000 <-> 44100,
 *     8000 -> 44100), about 4 * ceil(L / 4) * (ceil(M / L) + 42) * 8 bytes
 *     (48000 -> 44100: about 52 KB), refused like the filter itself (below);
 *   - where M + 40 is at most 512 and M at most about 4 * L
 *     (48000 <-> 44100, 48000 <-> 96000), 41 * L * 8 bytes (48000 -> 44100:
 *     about 47 KB).
 * When the host cannot give the first or the third, the converter does
 * without it, more slowly, with the same output. Each output sample sums
 * about 40 input frames, 20 on each side. How the loops use these copies is
 * described in docs/design.md.
 *
 * - No delay: 20 silent frames stand in front of the stream, so output
 *   frame k lies on input time k * M / L and the first output frame on the
 *   first input frame.
 * - Output comes in whole groups of L frames, each from M input frames; the
 *   converter keeps the frames the filter still needs (between 41 and
 *   40 + M after a call that produced output). Nothing is written before
 *   the input holds 21 + M frames (48000 -> 44100: 181 frames).
 * - audioConverterDone(c, 0) filters the kept frames against 20 frames of
 *   silence, so that a stream of N input frames gives exactly
 *   floor(N * L / M) output frames in all; audioConverterDone(c, 1) drops
 *   them.
 * - Exact and reproducible: each output sample is the sum, in double
 *   precision and in ascending order of input frames, of sample times tap,
 *   each product and sum rounded on its own (no fused multiply-add); it is
 *   limited to the 32-bit sample range (the filter overshoots on full-scale
 *   input) and truncated toward zero. The samples and their count are the
 *   same bit for bit however the input is split over calls, and whichever
 *   of the build's vector loops this processor runs (they give the bits of
 *   the plain loop).
 * - The filter's taps are computed at creation with the platform's
 *   double-precision sin and sqrt. Output is therefore bit-identical across
 *   platforms whose sin and sqrt give the same doubles, as the C library of
 *   a common Linux system does; the tests hold the taps of common rate pairs
 *   against stored checksums, so a platform that differs is caught there.
 *   The way the sines are formed may differ between processors (see
 *   docs/design.md); the taps are the same bits on every one.
 * With equal rates nothing is designed or kept and samples pass unchanged.
 */

/*
 * Create a converter from a settings record.
 *
 * lookup:   the host's callback, or NULL for the standard malloc/free and no
 *           printers (validation messages then go to standard output).
 * settings: the record; copied whole, with its defaults applied.
 *
 * Returns the converter, or NULL when the record is NULL, refused by
 * audioConverterCheckSettings() (its message is printed), or memory cannot be
 * obtained (everything obtained so far is released first, and nothing is
 * ever written through a failed allocation). Every record that the
 * validation accepts can be converted.
 *
 * Rate pairs whose filter cannot be had are refused with NULL, never given a
 * shorter filter: "Resampling filter too large" when the table would exceed
 * 256 MiB, that is when L exceeds 838860 (every pair of rates up to 768 kHz
 * stays below it; the largest table takes about a second to design),
 * "Cannot allocate resampling filter" when the host's allocator refuses the
 * table or the copy of its taps for spread periods. A pair that could never output is refused too:
 * the first output needs M + 41 frames in the converter, which holds at most 2^30 - 1, so
 * "Resampling down factor too large" when M exceeds 1073741782 (for
 * instance 4294967295 -> 1). Both are checked before anything is designed. When it refuses one of
 * the buffers of the silent history, NULL is returned with no message, as for the other memory
 * failures.
 *
 * Kernels: the converter takes its mixing and filter loops and its sample
 * codecs, once, from the fastest family this processor runs: on x86-64 "sse2", "avx2" when the
 * processor reports AVX2, "avx512" when it reports AVX-512F, "avx512vbmi" (the same loops, with
 * AES3 decoded by byte permutes) when it also reports AVX-512BW and AVX-512VBMI; on 64-bit ARM
 * "neon"; elsewhere "portable" (plain C++ lanes). A build with AUDIOCONVERTER_REFERENCE_KERNELS
 * always takes "reference", the plain loops (and byte-by-byte codecs). The choice depends on the
 * build and the processor only (the library reads no environment). Every family gives the same
 * bits.
 */
AUDIOCONVERTER_API audio_converter *audioConverterNew(resource_lookup lookup,
                                                      const audio_converter_settings *settings);

/*
 * Attach the output stream (interleaved output). A later call replaces it.
 *
 * Returns 0, or 1 when the converter is NULL (no message), when the settings
 * ask for one stream per output channel ("Cannot initialize converter: mixing
 * separate channels mode and non-separate channels mode") or when the stream
 * is NULL ("Invalid bufstream parameter"); nothing is attached on failure.
 */
AUDIOCONVERTER_API int audioConverterInit(audio_converter *converter, bufstream *stream);

/*
 * Feed interleaved input bytes in any portions: bytes of an incomplete frame
 * are carried to the next call. Every frame made ready is written into the
 * attached stream before the call returns, each write at most out_frame_size
 * bytes, each followed by commit_bytes and signal_info.
 *
 * Returns 0 on success. Returns 1:
 *   - when the converter is NULL, or data is NULL with a non-zero byte_count;
 *   - when the settings ask for separate input channels ("Cannot converter
 *     data: mixing separate channels mode and non-separate channels mode");
 *   - when memory cannot be obtained: the call is then all or nothing. All
 *     the memory it needs is obtained before anything is taken, so the
 *     converter is left exactly as before it (carried bytes kept, nothing of
 *     the call taken) and the host may send the same bytes again (for a call
 *     fed in several portions, see below);
 *   - when no stream is attached or acquire_buffer returns NULL: the call's
 *     bytes were taken (do not send them again); the frames not yet written
 *     stay ready and go out first on the next call (none is written twice).
 *   - when an AES3 packet header fails its check ("Invalid AES3 packet
 *     header"): the frames before it are written, the rest of the call's
 *     bytes is dropped, and the next call starts at a packet boundary (see
 *     FORMAT_AES3).
 * When the stream's room is below one frame (for formats 2 and 3 one pair of
 * frames; for AES3 one frame plus the 4 header bytes), or one odd frame of
 * format 2 or 3 is left, the call returns 0 and those frames wait for the
 * next call or the end of the stream. The same holds for an out_frame_size
 * below those sizes (with separate output: out_frame_size / out_channels
 * below one sample of one channel), but then no write can ever happen: every
 * call returns 0 and the frames only accumulate.
 *
 * Frames that wait (stalled output, or frames the resampler keeps) are held
 * in buffers that grow geometrically, one per channel in use (the more of
 * in_channels and out_channels), 4 bytes a sample: holding N waiting frames
 * of c channels takes at most about 8 * N * c bytes however many calls
 * brought them; while the output takes nothing (room below a frame), each
 * call costs time for its own frames only, however long the stall.
 *
 * A call of 0 bytes (data may then be NULL) decodes nothing and touches no
 * input: it only writes frames that wait, as far as the stream takes them.
 *
 * A call whose bytes begin where the previous call's ended (a host feeding
 * one buffer piece by piece) may ask the processor's cache for up to 16 KiB
 * of the bytes after its own, so that the next call's bytes arrive while
 * this one converts. That is a prefetch hint only: those bytes are never
 * read, and memory that cannot be read there causes no fault.
 *
 * Any byte_count is accepted: a large call is fed through the pipeline in
 * portions of at most 2^22 input frames (and, when the rate changes, of at
 * most about 2^22 output frames), with the same output as smaller calls, so
 * the memory a call needs stays bounded and no size computation wraps. The
 * portions of one call are each all or nothing: after a failure, those
 * before it stay converted. When the rate changes and the input format
 * carries frames one by one (FORMAT_PCM and FORMAT_FLOAT), a portion is
 * filtered a few thousand frames at a time as its writes reach them, so
 * that its buffers stay in the processor's cache; the stream sees exactly
 * the writes of one pass (see bufstream), each asking for all the bytes
 * the portion still has to write. Its memory is still obtained before any of it is
 * taken, and a refused buffer (or a stream without room) stops the writes
 * of the call at once while the rest of its frames are still taken (and
 * wait).
 */
AUDIOCONVERTER_API int audioConverterPutBytes(audio_converter *converter, const void *data,
                                              uint32_t byte_count);

/*
 * End the stream: drain what separate input channels hold, filter the tail
 * that the resampler keeps against silence (or drop it when discard is
 * non-zero) and write the last frames (not when discarding).
 *
 * With different rates the frames the resampler keeps are filtered against
 * 20 frames of silence, giving the last of the floor(N * L / M) output
 * frames of a stream of N input frames; with discard they are dropped and
 * nothing more is written. A stream with no input gives no output; a second
 * call finds nothing held and writes nothing.
 *
 * Bytes of an incomplete input frame (or AES3 header) are never written,
 * nor is an odd last frame of format 2 or 3 output. With discard non-zero the
 * end itself writes nothing: frames that were already ready but waited for
 * room in the stream (or for a buffer) are neither written nor dropped by it;
 * they stay held, go out first if a later call writes output, and are
 * released by audioConverterFree(). (The drain of separate input channels
 * still writes as it goes, and writes those frames first.) Returns 0, 1 for a
 * NULL converter, or the status of the stage that failed (see
 * audioConverterPutBytes for the output cases). When the resampler's buffers
 * cannot grow for the tail, 1 is returned with the tail still held, and a
 * later call may flush it.
 *
 * Calls after it are accepted, but the silent history in front of the stream
 * is not placed again: input fed after the end of a stream with different
 * rates is resampled as if its first 20 frames were that history (its output
 * starts on its 21st frame, and a tail of fewer than 20 frames at the next
 * end gives nothing). End with audioConverterFree().
 */
AUDIOCONVERTER_API int audioConverterDone(audio_converter *converter, int32_t discard);

/*
 * Release the converter and every block it holds, each once, through the
 * host's release function. Streams and the settings record are not touched.
 * NULL is ignored. The handle is invalid afterwards.
 */
AUDIOCONVERTER_API void audioConverterFree(audio_converter *converter);

/* ------------------------------------------------------------------------ */
/* One channel at a time                                                     */
/* ------------------------------------------------------------------------ */

/* Defined when this header declares the separate-channel functions. */
#define AUDIOCONVERTER_HAS_SEPARATE_CHANNELS 1

/*
 * Separate output (settings flag separate_out_channels): attach the stream of
 * output channel `index` (0..7, its place in an interleaved output frame).
 * Once a stream is attached at any index from 1 up, each output channel is
 * written as a one-channel stream in out_format and out_bits into its own
 * stream; with only index 0 attached the output is interleaved into it.
 * Streams at an index at or beyond out_channels receive nothing, and an
 * output channel whose index has no stream is dropped (the others are
 * written and the call returns 0).
 *
 * Every pass of the output stage asks the attached streams, in index order,
 * each for its buffer (acquire_buffer, then writable_bytes), then writes to
 * all of them the same number of frames: the most that every one of them
 * can take (each write at most room / out_channels and out_frame_size /
 * out_channels bytes), each write followed by commit_bytes and signal_info.
 * So every stream receives every frame of its channel once and in order,
 * also when the streams report different room. When a stream can take no
 * frame in a pass (its room or that share of out_frame_size is below one
 * frame, or one odd frame of format 2 or 3 is left), the pass ends at that
 * stream: the streams after it are not asked in that pass, and the streams
 * before it have been asked for a buffer that receives no commit.
 *
 * Returns 0, or 1: NULL converter or index outside 0..7 (no message); flag
 * clear ("Cannot initialize converter: mixing separate channels mode and
 * non-separate channels mode"); NULL stream ("Invalid bufstream
 * parameter"); index 1 or more with AES3 output, whose packets carry channel
 * pairs ("Cannot initialize converter: AES3 output cannot be written one
 * channel at a time"). Nothing is attached on failure.
 */
AUDIOCONVERTER_API int audioConverterInitChannel(audio_converter *converter, bufstream *stream,
                                                 int32_t index);

/*
 * Separate input (settings flag separate_in_channels): deliver bytes of one
 * input channel, `channel` being its channel position (mask bit 0..7). The
 * bytes are one channel in in_format and in_bits; bytes beyond the last whole
 * frame are dropped (nothing is carried between calls). Bytes for a position
 * that the input mask lacks are accepted and never converted.
 *
 * The frames wait in the channel's buffer until every channel still expected
 * (every position of the input order map, from the attach call on, until
 * audioConverterNoMoreDataInChannel) holds at least as many frames as the
 * converter's input block (the largest block delivered so far, more when the
 * rates differ); then the frames this call brought run through the channel
 * stage, the resampler and the output stage, for all channels at once. The
 * output is exactly that of the same audio fed interleaved, also with
 * resampling and mixing; only the moments of writing differ. Frames still
 * waiting leave in audioConverterDone, in passes of the smallest fill; a
 * finished channel supplies its frames, then silence, and is never read past
 * its frames.
 *
 * Memory: a call's frames wait in its channel buffer (4 bytes a sample), and
 * a run goes through the pipeline in portions of at most 2^22 frames, with
 * buffers for one portion of the channels in use; so a call needs about 4
 * bytes a frame beyond what waits already, whatever its size. A call of more
 * than 2^26 frames is taken as consecutive calls of 2^26 frames each (the
 * last one shorter), each following the rule above; calls of 2^30 frames and
 * more are thus accepted too (a buffer holds at most 2^30 - 1 frames, so the
 * frames that wait for other channels must stay below that). Memory
 * exhausted in a later portion of a large call or run ends the call with 1
 * after the earlier portions were converted, as for audioConverterPutBytes;
 * the rest of the run waits in the buffers for a later run.
 *
 * Returns 0, 1 or a stage's status. 1: NULL converter, NULL data with a
 * non-zero count, position 8 or more, memory exhausted (all or nothing: every
 * block the call and the run it may start can need, the resampler's
 * included, is obtained before anything is decoded, so nothing is taken, the
 * channels keep their frames and the host may send the same bytes again),
 * no stream attached or acquire_buffer returning NULL during the run (the
 * bytes were taken: see bufstream; do not send them again), flag clear
 * ("Cannot converter data: mixing
 * separate channels mode and non-separate channels mode"), AES3 input, whose
 * packets carry channel pairs ("Cannot convert data: AES3 input cannot be
 * delivered one channel at a time").
 */
AUDIOCONVERTER_API int audioConverterPutBytesOneChannel(audio_converter *converter,
                                                        const void *data, uint32_t byte_count,
                                                        uint8_t channel);

/*
 * Separate input: channel position `channel` delivers no more data. It no
 * longer holds up the runs; what it still holds leaves with the following
 * runs, then it supplies silence. Starts no run itself.
 *
 * Returns 0, or 1: NULL converter or position outside 0..7 (no message);
 * flag clear ("Cannot finish converting data for a channel: mixing separate
 * channels mode and non-separate channels mode").
 */
AUDIOCONVERTER_API int audioConverterNoMoreDataInChannel(audio_converter *converter,
                                                         int32_t channel);

/* ------------------------------------------------------------------------ */
/* Build query                                                               */
/* ------------------------------------------------------------------------ */

/*
 * The query function: answers `query` into the caller's area `out`, with no
 * terminating zero, and returns 0; returns 1 and writes nothing for a NULL
 * area or any other query.
 *   3: the 32-bit value 1 (4 bytes);
 *   4: the library version, four dot-separated zero-padded numbers in
 *      exactly 12 characters, e.g. "01.00.00.000" for 1.0.0.0;
 *   5: the platform tag "KVPLATFORM_X64" (14 characters).
 */
typedef int (*audio_converter_api_ext_query)(int32_t query, void *out);

/* Returns the query function for identifier 1, NULL for any other. Needs no
 * converter; may be called at any time from any thread. */
AUDIOCONVERTER_API audio_converter_api_ext_query audioConverterGetAPIExt(int32_t id);

/* ------------------------------------------------------------------------ */
/* Extension: quality presets                                                */
/* ------------------------------------------------------------------------ */

/*
 * An extension beside the functions above, which it leaves as they are:
 * a converter created with options. audioConverterNew always builds the
 * fixed filter; the presets are opt-in.
 *
 * The resampling filter, by fN, the lower of the two Nyquist frequencies
 * (half the lower rate):
 *   AUDIO_CONVERTER_QUALITY_FIXED      the filter of audioConverterNew, bit
 *       for bit: 40 taps a phase, Kaiser beta 9, cut at fN (-0.28 dB at
 *       0.907 fN, about 14 dB down just above fN);
 *   AUDIO_CONVERTER_QUALITY_HIGH       at most 0.1 dB loss up to 0.907 fN
 *       (20 kHz when fN is 22.05 kHz), everything at and above fN (aliases
 *       and images) at least 120 dB down;
 *   AUDIO_CONVERTER_QUALITY_VERY_HIGH  at most 0.01 dB loss up to 0.907 fN,
 *       at least 170 dB down at and above fN.
 * Both presets are exact in the same way as the fixed filter (each output
 * its own double sum in ascending tap order, truncated toward zero; the
 * same bits on every processor and however the input is split) and have
 * no delay (output frame 0 lies on input frame 0; the tail is flushed
 * against silence). Each is one smooth low-pass for every rate pair,
 * stated relative to fN: a short minimax filter spread by a B-spline, so a
 * piecewise polynomial that the converter evaluates at the taps of the
 * pair. As designed, high loses at most 0.085 dB up to 0.907 fN (0.0042 dB
 * up to fN / 2) and is 123.6 dB down at and above fN; very high 0.0077 dB
 * (0.004 dB) and 173.8 dB. The passband never rises above unity by more
 * than a few parts in a million, so a full-scale tone is not clipped. The
 * filter reaches 54 (high) or 80 (very high) periods of the lower rate on
 * each side of its centre, so in input frames it grows with the ratio when
 * decimating: 48000 -> 44100 reads 119 input frames an output (high) or
 * 177 (very high), 192000 -> 8000 2593 or 3841. The converter holds the
 * filter phase by phase, L * (2 * H + 1) taps (H the half-width in input
 * frames; a build that runs the plain reference loops holds the
 * 2 * H * L + 1 taps of the table instead). 48000 -> 44100 holds 0.22 MiB
 * (high) or 0.29 MiB (very high) and is set up in about 0.03 ms or
 * 0.05 ms; 44100 -> 44101, the worst common pair, holds 37 MiB or 54 MiB
 * and is set up in about 22 ms or 34 ms, on a 2020s x86-64 core (an AMD
 * EPYC of the Zen 5 generation; more where the allocator hands out fresh
 * pages). Pairs whose table would pass 256 MiB are refused with
 * "Resampling filter too large" (for coprime rates L is the output rate:
 * high takes L up to about 310000, very high up to about 209000).
 */
#define AUDIO_CONVERTER_QUALITY_FIXED 0
#define AUDIO_CONVERTER_QUALITY_HIGH 1
#define AUDIO_CONVERTER_QUALITY_VERY_HIGH 2

/* Options of audioConverterNewWithOptions. `size` is sizeof the record the
 * caller was built with, so that the record can grow: a library accepts
 * the sizes it knows. Zero the record, then set size and the fields. */
typedef struct audio_converter_options {
    uint32_t size;    /* sizeof(audio_converter_options) */
    uint32_t quality; /* AUDIO_CONVERTER_QUALITY_* (0: the fixed filter) */
} audio_converter_options;

/*
 * audioConverterNew with options. With AUDIO_CONVERTER_QUALITY_FIXED the
 * converter is the one audioConverterNew creates, bit for bit. Returns NULL,
 * with a message through the error printer, for a NULL options record
 * ("Invalid converter options: no record"), a size this library does not
 * know ("Invalid converter options: unknown record size") or an unknown
 * quality ("Invalid converter options: unknown quality"), and in every case
 * where audioConverterNew returns NULL.
 */
AUDIOCONVERTER_API audio_converter *audioConverterNewWithOptions(
    resource_lookup lookup, const audio_converter_settings *settings,
    const audio_converter_options *options);

/* ------------------------------------------------------------------------ */
/* Sizes                                                                     */
/* ------------------------------------------------------------------------ */

/*
 * How many whole frames `bytes` hold in the given format, channel count and
 * bits per sample. Formats 2 and 3 count whole pairs of frames. For
 * FORMAT_AES3 no packet header is deducted (an upper bound for a stream of
 * packets). Codes outside 1..5 are sized like FORMAT_PCM. Arithmetic is
 * unsigned 32-bit and wraps: keep bytes below 2^29 for exact results.
 * Returns 0 when channels is 0, or bits is 0 for a format other than AES3.
 */
AUDIOCONVERTER_API uint32_t audioConverterBytesToSamples(uint32_t bytes, uint8_t format,
                                                         uint8_t channels, uint8_t bits);

/*
 * The bytes of `frames` frames in the given format; for FORMAT_AES3 one
 * 4-byte packet header is included. Unsigned 32-bit arithmetic that wraps.
 * Returns 0 when channels is 0, or bits is 0 for a format other than AES3.
 */
AUDIOCONVERTER_API uint32_t audioConverterSamplesToBytes(uint32_t frames, uint8_t format,
                                                         uint8_t channels, uint8_t bits);

#ifdef __cplusplus
}
#endif

#endif /* AUDIO_CONVERTER_H */
