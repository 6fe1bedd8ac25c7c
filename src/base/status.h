// The outcome of every step that can fail, and the texts the host's error
// printer receives. Inside the library a step reports one of these; only the
// exported functions turn it into the 0 or 1 of the C interface.
#pragma once

#include <cstdint>

namespace audioconverter {

enum class status : uint8_t {
    ok,
    out_of_memory,           // a block could not be obtained (nothing taken)
    bad_argument,            // a null converter or data, a channel index beyond 7
    no_stream,               // output is due and no stream is attached
    no_buffer,               // a stream gave no buffer
    no_channel_source,       // reordering found an output plane without a source
    bad_packet_header,       // an AES3 packet header failed its check
    wrong_input_mode,        // a feeding call of the other input mode
    wrong_mode_channel_end,  // a channel ended while input is interleaved
    wrong_output_mode,       // a stream attached by the call of the other output mode
    null_stream,             // a null stream attached
    separate_aes3_input,     // AES3 input fed one channel at a time
    separate_aes3_output,    // AES3 output attached one channel at a time
    filter_too_large,        // the rate ratio needs more taps than the design takes
    down_factor_too_large,   // the rate ratio needs more input than a plane set holds
    filter_out_of_memory,    // the filter's block could not be obtained
    options_missing,         // a null options record
    options_size,            // an options record of a size this library does not know
    options_quality,         // an unknown quality preset
};

// The text the error printer receives for `outcome`, or null for the
// outcomes that are reported by status alone.
const char *status_message(status outcome);

// The 0 or 1 the exported functions return.
inline int abi_result(status outcome) { return outcome == status::ok ? 0 : 1; }

// The checks of a settings record that print a message, each with its
// printf-style text of one or two int arguments.
enum class settings_fault : uint8_t {
    input_channels,          // V01
    output_channels,         // V02
    input_format,            // V03
    output_format,           // V04
    aes3_input_channels,     // V05
    aes3_input_bits,         // V06
    aes3_output_channels,    // V07
    aes3_output_bits,        // V08
    pcm_input_bits,          // V09
    pcm_output_bits,         // V10
    float_input_bits,        // V09
    float_output_bits,       // V10
    big_endian_input_bits,   // V11
    big_endian_output_bits,  // V12
    input_rate,              // V13
    input_channel_mask,      // V15
    output_channel_mask,     // V16
    frame_size,              // V17
};

const char *settings_fault_message(settings_fault fault);

}  // namespace audioconverter
