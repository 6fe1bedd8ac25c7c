// The conversion: open the input, plan the settings, let the library check
// them, then feed the input through a converter into the output.
#pragma once

#include "options.h"

namespace audioconvert {

// Returns the exit status; failures are thrown as tool errors.
int run_conversion(const options &o);

}  // namespace audioconvert
