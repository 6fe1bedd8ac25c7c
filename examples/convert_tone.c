/*
 * convert_tone - a minimal host of the audioconverter library.
 *
 * It shows the three things every host supplies: a lookup callback that
 * hands the library its memory functions and error printer, a bufstream
 * (here over a buffer that grows as the converter writes), and the calls
 * that create, attach, feed, end and free a converter. It converts one
 * second of a generated 1 kHz stereo tone from 16-bit to 24-bit PCM and
 * prints a summary of what the converter wrote.
 */
#include <math.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "audio_converter.h"

/* ---- the lookup: memory functions and an error printer ---------------- */

static int print_error(const char *format, ...) {
    va_list args;
    int n;
    va_start(args, format);
    fputs("audioconverter: ", stderr);
    n = vfprintf(stderr, format, args);
    fputc('\n', stderr);
    va_end(args);
    return n;
}

static audio_converter_function lookup(const char *name) {
    if (strcmp(name, "malloc") == 0) return (audio_converter_function)malloc;
    if (strcmp(name, "free") == 0) return (audio_converter_function)free;
    if (strcmp(name, "err_printf") == 0) return (audio_converter_function)print_error;
    return NULL; /* the library's defaults for everything else */
}

/* ---- a bufstream over a growable buffer ------------------------------- */

typedef struct {
    bufstream base; /* first member: the library sees a bufstream * */
    uint8_t *data;
    size_t used, capacity;
    unsigned long writes;
} memory_stream;

static uint32_t stream_writable(bufstream *s) {
    memory_stream *m = (memory_stream *)s;
    size_t room = m->capacity - m->used;
    return room > UINT32_MAX ? UINT32_MAX : (uint32_t)room;
}

/* Asked for the bytes still to be written; grows to fit all of them. */
static uint8_t *stream_acquire(bufstream *s, uint32_t bytes) {
    memory_stream *m = (memory_stream *)s;
    if (m->capacity - m->used < bytes) {
        size_t capacity = m->capacity ? m->capacity : 4096;
        uint8_t *grown;
        while (capacity - m->used < bytes) capacity *= 2;
        grown = realloc(m->data, capacity);
        if (grown == NULL) return NULL; /* the converter keeps its frames */
        m->data = grown;
        m->capacity = capacity;
    }
    return m->data + m->used;
}

static int stream_commit(bufstream *s, uint32_t bytes) {
    memory_stream *m = (memory_stream *)s;
    m->used += bytes;
    m->writes++;
    return 0;
}

static int stream_signal(bufstream *s, uint32_t bytes, uint32_t id, void *data, uint32_t size) {
    (void)s;
    (void)bytes;
    (void)id;
    (void)data;
    (void)size;
    return 0;
}

/* ---- the conversion ---------------------------------------------------- */

int main(void) {
    enum { rate = 48000, channels = 2, frames = rate };
    static int16_t tone[frames * channels];
    audio_converter_settings settings;
    memory_stream out;
    audio_converter *converter;
    size_t i, fed;
    int status = 0;
    long peak = 0;

    for (i = 0; i < frames; ++i) {
        double v = 0.5 * sin(2.0 * 3.141592653589793 * 1000.0 * (double)i / rate);
        tone[2 * i] = tone[2 * i + 1] = (int16_t)(v * 32767.0);
    }

    memset(&settings, 0, sizeof settings); /* zero means "default" or "off" */
    settings.in_channels = channels;
    settings.in_bits = 16;
    settings.in_format = FORMAT_PCM;
    settings.in_sample_rate = rate;
    settings.out_bits = 24;         /* everything else follows the input */
    settings.out_frame_size = 8192; /* the most bytes of one stream write */

    converter = audioConverterNew(lookup, &settings);
    if (converter == NULL) return 1; /* the reason went to print_error */

    memset(&out, 0, sizeof out);
    out.base.writable_bytes = stream_writable;
    out.base.acquire_buffer = stream_acquire;
    out.base.commit_bytes = stream_commit;
    out.base.signal_info = stream_signal;
    if (audioConverterInit(converter, &out.base) != 0) status = 1;

    /* Feed in uneven portions: the converter carries incomplete frames. */
    for (fed = 0; status == 0 && fed < sizeof tone; fed += 1001) {
        size_t n = sizeof tone - fed < 1001 ? sizeof tone - fed : 1001;
        status = audioConverterPutBytes(converter, (const uint8_t *)tone + fed, (uint32_t)n);
    }
    if (status == 0) status = audioConverterDone(converter, 0);
    audioConverterFree(converter);

    for (i = 0; i + 3 <= out.used; i += 3) {
        long v = (long)(int32_t)((uint32_t)out.data[i] << 8 | (uint32_t)out.data[i + 1] << 16 |
                                 (uint32_t)out.data[i + 2] << 24) /
                 256;
        if (labs(v) > peak) peak = labs(v);
    }
    printf(
        "converted %lu frames of 16-bit stereo into %lu bytes of 24-bit stereo in %lu writes, "
        "peak %.1f dBFS, status %d\n",
        (unsigned long)frames, (unsigned long)out.used, out.writes,
        20.0 * log10((double)peak / 8388607.0), status);
    free(out.data);
    return status;
}
