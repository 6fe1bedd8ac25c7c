// Many inputs in one go: each converted into one directory by a child
// process of its own, N at a time, with one line per file and a summary.
#pragma once

#include <string>

#include "options.h"

namespace audioconvert {

// The output name of one input in the directory.
std::string batch_output_name(const std::string &input, const std::string &dir,
                              const std::string &out_type);

// Returns the exit status: 0 when every file converted, 1 when any failed,
// 130 when interrupted.
int run_batch(const options &o);

}  // namespace audioconvert
