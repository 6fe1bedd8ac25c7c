// audioconvert --info FILE: what a file holds, in the manner of soxi.
#pragma once

#include <cstdio>
#include <string>

#include "audio_io.h"

namespace audioconvert {

void print_inspection(const std::string &name, const audio_reader &reader, std::FILE *out);

}  // namespace audioconvert
