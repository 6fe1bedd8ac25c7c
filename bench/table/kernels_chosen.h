// The names of the kernels this library chose on this machine.
#pragma once

#include <string>

namespace bench {

std::string chosen_resample_kernel();
std::string chosen_mix_kernel();  // for 5.1 -> stereo
std::string chosen_codecs();      // of little-endian PCM, AES3 and float

}  // namespace bench
