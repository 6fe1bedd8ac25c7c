// The command-line tool's own parsers on arbitrary text: the options (then
// the plan made from them), --matrix files, layout names, order lists and
// files' channel maps. A bad text must end in the tool's usage error, never
// in a crash or another exception.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "conversion_plan.h"
#include "errors.h"
#include "fuzz_host.h"
#include "layouts.h"
#include "options.h"

namespace audioconvert {
// What main.cpp gives the rest of the tool.
const std::string &program_name() {
    static const std::string name = "audioconvert";
    return name;
}
// Ignored, so program_name keeps its fixed answer whatever name is passed.
void set_program_name(const char *) {}
bool interrupt_requested() { return false; }
void watch_for_interrupts() {}
}  // namespace audioconvert

using namespace audioconvert;

namespace {

// A zero byte splits like a newline because the pieces are later passed as C strings, which would
// end at it. The last piece is added even when empty: "a" and a newline give two entries, and
// empty text gives one.
std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\n' || c == '\0') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    lines.push_back(line);
    return lines;
}

// One second of 16-bit stereo, the same for every plan, so that plans vary only with the fuzzer's
// text.
stream_description raw_input() {
    stream_description d;
    d.format = FORMAT_PCM;
    d.bits = 16;
    d.rate = 48000;
    d.channels = 2;
    d.frames = 48000;
    d.kind = "raw pcm";
    return d;
}

void plan_from_arguments(const std::vector<std::string> &words) {
    std::vector<std::string> arguments = {"audioconvert"};
    arguments.insert(arguments.end(), words.begin(), words.end());
    std::vector<char *> argv;
    // These pointers lead into the strings of arguments, which must not grow or change from here
    // on. The closing null follows the convention for argv and is not counted in the size passed
    // to parse_options.
    for (std::string &a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    const options o = parse_options(int(arguments.size()), argv.data());
    if (o.help) (void)help_text();
    if (o.version) (void)version_text();
    // Such a path is made up by the fuzzer and could name any file; plan_from_matrix covers matrix
    // files with one it writes itself.
    if (!o.matrix_file.empty()) return;  // not the fuzzer's file
    const conversion_plan plan =
        make_plan(o, raw_input(), {"in.raw"}, o.paths.empty() ? "out.raw" : o.paths.back());
    (void)output_for(plan);
    FILE *sink = std::fopen("/dev/null", "w");
    if (sink != nullptr) {
        print_info(plan, sink);
        std::fclose(sink);
    }
}

void plan_from_matrix(const std::string &text) {
    // mkstemp replaces the X characters in place, so this must be a writable array, and it creates
    // a file with a unique name, so parallel runs do not collide.
    char path[] = "/tmp/audioconvert-fuzz-matrix-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return;
    const ssize_t written = write(fd, text.data(), text.size());
    close(fd);
    options o;
    o.matrix_file = path;
    // Differs from the two input channels of raw_input; the library ignores a custom matrix when
    // both masks are equal.
    o.out_channels = 1;
    try {
        // After a short write the file would not hold the fuzzer's text, so no plan is made.
        if (written == ssize_t(text.size())) (void)make_plan(o, raw_input(), {"in.raw"}, "out.raw");
    } catch (...) {
        // Bad matrix text is expected to throw, so the file is removed on this path too. The bare
        // throw keeps the exception's type, by which the caller tells a usage error from the rest.
        unlink(path);
        throw;
    }
    unlink(path);
}

void layouts(const std::string &text, fuzz_host::reader &in) {
    if (const auto mask = parse_layout(text)) {
        (void)describe_mask(*mask);
        (void)layout_name(*mask);
        (void)describe_order(default_order(*mask), *mask);
    }
    // Up to 12 places, so lists longer than the 8 positions are tried as well; the signed cast
    // gives negative places, 0xFF becoming -1.
    std::vector<int> places;
    while (!in.empty() && places.size() < 12) places.push_back(int(int8_t(in.byte())));
    // The first character serves as the mask: 'A' (0x41) means positions 0 and 6, and empty text
    // gives mask 0.
    const uint32_t mask = uint32_t(text.size() > 0 ? uint8_t(text[0]) : 0);
    const order_map order = order_from_list(places, mask, "--in-order");
    (void)describe_order(order, mask);
    if (const auto layout = layout_from_channel_map(places)) {
        (void)channel_map_for(*layout, unsigned(places.size()));
        // Runs one step past each end of the valid places 1 to 8.
        for (unsigned place = 0; place <= 9; ++place) (void)position_at_place(layout->order, place);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_host::reader in(data, size);
    const uint8_t mode = in.byte();
    // below(1024) takes four bytes, so the body starts at the sixth input byte and has at most
    // 1023 bytes, fewer if the input runs out. What follows it is read only by layouts.
    const std::vector<uint8_t> body = in.bytes(in.below(1024));
    const std::string text(body.begin(), body.end());
    try {
        // A first byte of 4 gives 4 % 3 = 1, the matrix file.
        switch (mode % 3) {
            case 0:
                plan_from_arguments(lines_of(text));
                break;
            case 1:
                plan_from_matrix(text);
                break;
            default:
                layouts(text, in);
                break;
        }
    } catch (const tool_error &) {
        // A usage error is the answer to bad text.
    } catch (const std::exception &e) {
        std::fprintf(stderr, "exception other than a usage error: %s\n", e.what());
        // Returning would count the input as passed; aborting reports it as a finding.
        std::abort();
    }
    return 0;
}
