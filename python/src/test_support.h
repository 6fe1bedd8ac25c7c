// Test support: a probe at the start of every callback the library makes
// into the host (allocation, release, error messages, the output streams).
// Disabled, it costs one atomic load a callback. Enabled from Python
// (audioconverter._core._probe_*), it counts the callbacks and those entered
// while the calling thread holds the GIL, and it can hold each callback at a
// gate until Python opens it: a conversion stopped inside the library while
// another thread runs Python shows that the GIL is free during the call,
// without measuring time.
#pragma once

namespace audioconverter_python {

// Called first by every host and stream callback.
void callback_probe();

}  // namespace audioconverter_python
