// Whole conversions from the fuzzer's bytes: a record, the output streams
// attached interleaved or one per channel, and a script of calls of every
// feeding and ending function, against streams whose room starves, trickles
// or refuses, and an allocator that refuses one chosen attempt. The streams
// check every write and the call order; the allocator checks that every
// block is released once.
#include "conversion_script.h"

using namespace fuzz_host;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    reader in(data, size);
    const uint32_t refuse = in.below(3) == 0 ? 1 + in.below(64) : 0;
    const conversion_script script = read_script(in, false);
    allocator a;
    a.fail_attempt = refuse;
    run_script(script, false);
    return 0;
}
