/* The public header compiles as C99 (this file is built with the C
 * compiler); the layout assertions in it run here too. */
#include "audio_converter.h"

int audio_converter_header_c99_settings_size(void) { return (int)sizeof(audio_converter_settings); }
