// The host services the extension gives every converter: memory through
// malloc/free and an error printer that records the message instead of
// printing it. The library calls them on the calling thread from inside the
// exported function in progress, so a thread-local pointer routes each call
// to the report of the Python call that is running on that thread.
#pragma once

#include <string>

#include "audio_converter.h"

namespace audioconverter_python {

// What the library told its host during one Python-level call.
struct call_report {
    std::string message;             // the first message the library printed
    bool allocation_failed = false;  // an allocation returned null
};

// Routes the host functions to `report` for the life of the scope.
class report_scope {
public:
    explicit report_scope(call_report &report);
    ~report_scope();
    report_scope(const report_scope &) = delete;
    report_scope &operator=(const report_scope &) = delete;

private:
    call_report *previous_;
};

// The lookup callback handed to audioConverterCheckSettings/New.
resource_lookup host_lookup();

// Test support: the allocation `countdown` allocations from now (0: the next)
// on this thread fails; a negative value fails none.
void fail_allocation_after(long countdown);

}  // namespace audioconverter_python
