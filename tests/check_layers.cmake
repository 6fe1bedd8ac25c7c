# The library's folders form a stack: core on top, then the kernel
# families (which build their lane loops from the stages' templates and
# fill their rows with the kernel types the stages declare), then the
# stages (channels, resample), then formats, then base. A source may include
# its own folder and the folders below it, never one above or beside it.
# Usage: cmake -DSOURCE_DIR=<src> -P check_layers.cmake
cmake_minimum_required(VERSION 3.25)
set(allowed_base base)
set(allowed_formats base formats)
set(allowed_channels base formats channels)
set(allowed_resample base formats resample)
set(allowed_kernels base formats channels resample kernels)
set(failures "")
foreach(folder base formats channels resample kernels)
  file(GLOB sources "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
  foreach(source ${sources})
    file(STRINGS "${source}" includes REGEX "^#include \"[a-z_]+/")
    foreach(line ${includes})
      string(REGEX REPLACE "^#include \"([a-z_]+)/.*" "\\1" included "${line}")
      if(NOT included IN_LIST allowed_${folder})
        list(APPEND failures "${source}: ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()
if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "includes against the layering:\n${text}")
endif()
