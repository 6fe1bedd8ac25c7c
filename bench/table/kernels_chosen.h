// The names of the kernels this library chose on this machine.
#pragma once

#include <string>

namespace bench {

std::string chosen_kernel_family();
std::string chosen_codecs();  // of little-endian PCM, AES3 and float

}  // namespace bench
