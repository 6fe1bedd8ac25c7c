// audioconvert: the library's converter on the command line.
#include <csignal>
#include <cstdio>
#include <exception>
#include <string>

#include "batch.h"
#include "convert.h"
#include "errors.h"
#include "options.h"

namespace audioconvert {
namespace {

// The fallback for messages when the program is started without a usable name.
std::string name_of_program = "audioconvert";
// The type that a signal handler may portably write while the main flow reads it.
volatile std::sig_atomic_t interrupt_flag = 0;

// Does nothing but set the flag, since little else is allowed in a handler. The flag is not
// cleared again, so later checks see it too.
extern "C" void on_interrupt(int) { interrupt_flag = 1; }

}  // namespace

const std::string &program_name() { return name_of_program; }

// Keeps what follows the last slash: "/usr/bin/audioconvert" becomes "audioconvert". A null or
// empty argument leaves the default.
void set_program_name(const char *argv0) {
    if (argv0 == nullptr || *argv0 == '\0') return;
    std::string name(argv0);
    const size_t slash = name.rfind('/');
    name_of_program = slash == std::string::npos ? name : name.substr(slash + 1);
}

bool interrupt_requested() { return interrupt_flag != 0; }

void watch_for_interrupts() {
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: a blocked read returns and the flag is seen
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A file size limit makes writes fail (and the output be removed) instead
    // of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace audioconvert

int main(int argc, char **argv) {
    using namespace audioconvert;
    // Comes before the options are parsed, so that their error messages already carry the name.
    set_program_name(argc > 0 ? argv[0] : nullptr);
    try {
        const options o = parse_options(argc, argv);
        // These three answers return before the signal handlers are installed, so Ctrl-C still
        // ends the program in the ordinary way while they print.
        if (o.help) {
            std::fputs(help_text().c_str(), stdout);
            return 0;
        }
        if (o.man_page) {
            std::fputs(manual_page().c_str(), stdout);
            return 0;
        }
        if (o.version) {
            std::fputs(version_text().c_str(), stdout);
            return 0;
        }
        watch_for_interrupts();
        // An output directory selects the batch run, otherwise a single conversion; either one
        // supplies the exit status.
        return o.output_dir.empty() ? run_conversion(o) : run_batch(o);
    } catch (const tool_error &e) {
        // tool_error has to be caught before std::exception, its base, or its status would be
        // lost. With an empty text and status 2, only the hint below is printed.
        if (*e.what() != '\0') std::fprintf(stderr, "%s: %s\n", program_name().c_str(), e.what());
        if (e.status() == exit_usage)
            std::fprintf(stderr, "Try '%s --help' for more information.\n", program_name().c_str());
        return e.status();
    } catch (const std::exception &e) {
        // Failures from elsewhere, such as std::bad_alloc, carry no status and count as a failed
        // conversion, without the usage hint.
        std::fprintf(stderr, "%s: %s\n", program_name().c_str(), e.what());
        return exit_conversion_failed;
    }
}
