// How the tool fails: every failure is an exception carrying the exit status
// the shell sees, 2 for a command line that cannot be used (a bad option or
// value, or a setting the library refuses), 1 for a conversion that could
// not be done. main() prints the text with the program name in front; an
// empty text means the message has already been printed (the library's own
// messages reach standard error through its error printer).
#pragma once

#include <stdexcept>
#include <string>

namespace audioconvert {

inline constexpr int exit_conversion_failed = 1;
inline constexpr int exit_usage = 2;
inline constexpr int exit_interrupted = 130;  // as a shell reports SIGINT

class tool_error : public std::runtime_error {
public:
    tool_error(int status, const std::string &message)
        : std::runtime_error(message), status_(status) {}
    int status() const { return status_; }

private:
    int status_;
};

inline tool_error usage_error(const std::string &message) { return {exit_usage, message}; }
inline tool_error conversion_error(const std::string &message) {
    return {exit_conversion_failed, message};
}

// Ctrl-C or SIGTERM: the conversion stopped and its output was removed.
inline tool_error interrupted_error() { return {exit_interrupted, "interrupted"}; }

// The name the program was started under, for message prefixes.
const std::string &program_name();
void set_program_name(const char *argv0);

// The file a batch conversion works on: every message of that conversion
// names it after the program name ("audioconvert: in.wav: warning: ...").
inline std::string &message_subject() {
    static std::string subject;
    return subject;
}
// What goes in front of a message: the program name, and the subject.
inline std::string message_prefix() {
    return message_subject().empty() ? program_name() : program_name() + ": " + message_subject();
}

// Set by SIGINT and SIGTERM: loops and blocking reads stop at the next
// chance, so that temporary files are removed on the way out.
bool interrupt_requested();
void watch_for_interrupts();

}  // namespace audioconvert
