// The GStreamer plugin: one element, `audioconverter`.
#include "element.h"

#include "audio_converter.h"

// Two levels are needed because an operand of # is not macro-expanded: the outer macro expands its
// argument first and this one quotes the result, so the version string holds the numbers and not
// the macros' names.
#define AUDIOCONVERTER_STRINGIFY2(x) #x
#define AUDIOCONVERTER_STRINGIFY(x) AUDIOCONVERTER_STRINGIFY2(x)
#define AUDIOCONVERTER_PLUGIN_VERSION                                                        \
    AUDIOCONVERTER_STRINGIFY(AUDIOCONVERTER_VERSION_MAJOR)                                   \
    "." AUDIOCONVERTER_STRINGIFY(AUDIOCONVERTER_VERSION_MINOR) "." AUDIOCONVERTER_STRINGIFY( \
        AUDIOCONVERTER_VERSION_PATCH)

// GST_PLUGIN_DEFINE uses PACKAGE in its expansion, so it has to be defined before the macro is
// used.
#define PACKAGE "audioconverter"

static gboolean plugin_init(GstPlugin *plugin) { return audioconverter_element_register(plugin); }

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, audioconverter,
                  "One-pass conversion of uncompressed audio: format, depth, channels, rate",
                  plugin_init, AUDIOCONVERTER_PLUGIN_VERSION, "Proprietary", "audioconverter",
                  "audioconverter")
