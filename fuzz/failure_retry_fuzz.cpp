// A refused allocation costs nothing: the same conversion is run once with
// no failure and once with one allocation refused, the refused call being
// sent again; the host must see the same output, byte for byte, and the same
// results of every call.
#include "conversion_script.h"

using namespace fuzz_host;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    reader in(data, size);
    const uint32_t choice = in.u32();
    const conversion_script script = read_script(in, true);

    conversion_result expected;
    long attempts = 0;
    {
        allocator a;
        expected = run_script(script, false);
        attempts = a.attempts;
    }
    if (attempts == 0) return 0;
    allocator a;
    a.fail_attempt = 1 + long(choice % uint32_t(attempts));
    const conversion_result got = run_script(script, true);
    check(got.created == expected.created, "a refused allocation lost the converter");
    check(got.statuses == expected.statuses, "a retried call gave another result");
    check(got.output == expected.output, "a retried call changed the output");
    return 0;
}
