// Every text the library prints, in one place: the converter's messages by
// status, and the numbered messages of settings validation.
#include "base/status.h"

namespace audioconverter {
namespace {

// Both feeding functions print this when called in the other input mode.
constexpr const char *mixed_input_modes =
    "Cannot converter data: mixing separate channels mode and non-separate channels mode";

}  // namespace

// Maps a status to a fixed text, or to null when there is nothing to print, so a caller must test
// the pointer before using it. The texts are string literals: they stay valid for the whole run
// and must not be freed. The switch has no default, which lets a compiler warn when a new status
// is left out.
const char *status_message(status outcome) {
    switch (outcome) {
        case status::bad_packet_header:
            return "Invalid AES3 packet header";
        case status::wrong_input_mode:
            return mixed_input_modes;
        case status::wrong_mode_channel_end:
            return "Cannot finish converting data for a channel: mixing separate channels mode and "
                   "non-separate channels mode";
        case status::wrong_output_mode:
            return "Cannot initialize converter: mixing separate channels mode and non-separate "
                   "channels mode";
        case status::null_stream:
            return "Invalid bufstream parameter";
        case status::separate_aes3_input:
            return "Cannot convert data: AES3 input cannot be delivered one channel at a time";
        case status::separate_aes3_output:
            return "Cannot initialize converter: AES3 output cannot be written one channel at a "
                   "time";
        // The constructor path in stream_converter.cpp compares the reported message with this
        // exact text to raise invalid_argument instead of another exception, so both places must
        // change together.
        case status::filter_too_large:
            return "Resampling filter too large";
        case status::down_factor_too_large:
            return "Resampling down factor too large";
        case status::filter_out_of_memory:
            return "Cannot allocate resampling filter";
        case status::options_missing:
            return "Invalid converter options: no record";
        case status::options_size:
            return "Invalid converter options: unknown record size";
        case status::options_quality:
            return "Invalid converter options: unknown quality";
        // These outcomes carry no text. In the Python binding, call_result replaces an empty
        // message with its own wording, chosen by whether an allocation failed.
        case status::ok:
        case status::out_of_memory:
        case status::bad_argument:
        case status::no_stream:
        case status::no_buffer:
        case status::no_channel_source:
            return nullptr;
    }
    // Reached only by a value that matches no enumerator.
    return nullptr;
}

// Gives the printf pattern for a refused setting, not finished text: the caller must pass one int
// for each %d, in order. With 9 and 8, the first pattern ends in "(9), range is 1 .. 8."
const char *settings_fault_message(settings_fault fault) {
    switch (fault) {
        case settings_fault::input_channels:
            return "V01:Invalid input channels number (%d), range is 1 .. %d.";
        case settings_fault::output_channels:
            return "V02:Invalid output channels number (%d), range is 1 .. %d.";
        case settings_fault::input_format:
            return "V03:Invalid input format (%d), range is 1 .. 5.";
        case settings_fault::output_format:
            return "V04:Invalid output format (%d), range is 1 .. 5.";
        case settings_fault::aes3_input_channels:
            return "V05:Invalid intput channels number (%d) for AES3, range is 2, 4, 6, 8.";
        case settings_fault::aes3_input_bits:
            return "V06:Invalid intput bits per sample (%d) for AES3, range is 16, 20, 24.";
        case settings_fault::aes3_output_channels:
            return "V07:Invalid output channels number (%d) for AES3, range is 2, 4, 6, 8.";
        case settings_fault::aes3_output_bits:
            return "V08:Invalid output bits per sample (%d) for AES3, range is 16, 20, 24.";
        case settings_fault::pcm_input_bits:
            return "V09:Invalid intput bits per sample (%d) for PCM, range is 8, 16, 24, 32.";
        case settings_fault::pcm_output_bits:
            return "V10:Invalid output bits per sample (%d) for PCM, range is 8, 16, 24, 32.";
        // The float cases reuse the numbers V09 and V10 of the PCM cases, so a number alone does
        // not identify the fault.
        case settings_fault::float_input_bits:
            return "V09:Invalid intput bits per sample (%d) for FLOAT, should be 32.";
        case settings_fault::float_output_bits:
            return "V10:Invalid output bits per sample (%d) for FLOAT, should be 32.";
        case settings_fault::big_endian_input_bits:
            return "V11:Invalid input bits per sample (%d), range is 16, 20, 24.";
        case settings_fault::big_endian_output_bits:
            return "V12:Invalid output bits per sample (%d), range is 16, 20, 24.";
        case settings_fault::input_rate:
            return "V13:Invalid input sample rate (%d).";
        // Takes the mask first and the channel count second; %d prints the mask in decimal, so
        // 0x3F appears as 63.
        case settings_fault::input_channel_mask:
            return "V15:Invalid channel mask (%d) for (%d) input channels.";
        case settings_fault::output_channel_mask:
            return "V16:Invalid channel mask (%d) for (%d) output channels.";
        case settings_fault::frame_size:
            return "V17:Invalid out frame size (%d).";
    }
    // An unlisted value gives an empty string, not null as in status_message, so the result can be
    // used as a format without a test.
    return "";
}

}  // namespace audioconverter
