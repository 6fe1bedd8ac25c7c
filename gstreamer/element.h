// The `audioconverter` element: a GstBaseTransform that converts sample
// format, channel layout and sample rate of raw audio and SMPTE 302M packets
// in one pass of the library.
#ifndef AUDIOCONVERTER_GSTREAMER_ELEMENT_H
#define AUDIOCONVERTER_GSTREAMER_ELEMENT_H

#include <gst/gst.h>

G_BEGIN_DECLS

GType audioconverter_element_get_type(void);

// Registers the element in a plugin (or, with NULL, statically).
gboolean audioconverter_element_register(GstPlugin *plugin);

G_END_DECLS

#endif
