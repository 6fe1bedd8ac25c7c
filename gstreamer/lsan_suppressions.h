// For programs that run GStreamer under LeakSanitizer (the sanitized tests and
// benchmark): what GStreamer and GLib keep for the life of the process (the
// registry, the type system, plugin caches) is not released at exit, by
// design. Included by exactly one source of each program.
#ifndef AUDIOCONVERTER_GSTREAMER_LSAN_SUPPRESSIONS_H
#define AUDIOCONVERTER_GSTREAMER_LSAN_SUPPRESSIONS_H

extern "C" const char *__lsan_default_suppressions() {
    return "leak:libglib-2.0.so\n"
           "leak:libgobject-2.0.so\n"
           "leak:libgstreamer-1.0.so\n"
           "leak:libgstbase-1.0.so\n"
           "leak:libgstaudio-1.0.so\n"
           "leak:libgstapp-1.0.so\n"
           "leak:libgstcheck-1.0.so\n"
           "leak:libgstmpegts\n"
           "leak:libgstlibav\n"
           "leak:libav\n";
}

#endif
