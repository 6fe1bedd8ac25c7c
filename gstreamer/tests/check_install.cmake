# Installs the build into a scratch prefix and finds the plugin there, in
# GStreamer's plugin directory for the prefix: gst-inspect-1.0 loads it, and
# it links the library installed beside it.
cmake_policy(VERSION 3.25)
set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed: ${ARGN}\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
set(plugin ${prefix}/${PLUGIN_DIR}/libgstaudioconverter.so)
if(NOT EXISTS ${plugin})
  message(FATAL_ERROR "not installed: ${plugin}")
endif()

run(ldd ${plugin})
if(NOT run_output MATCHES "libaudioconverter\\.so\\.1 => ${prefix}/")
  message(FATAL_ERROR "the installed plugin does not link the installed library:\n${run_output}")
endif()

set(ENV{GST_PLUGIN_PATH} ${prefix}/${PLUGIN_DIR})
set(ENV{GST_REGISTRY} ${WORK_DIR}/registry.bin)
run(${GST_INSPECT} audioconverter)
if(NOT run_output MATCHES "Audio converter \\(one pass\\)" OR NOT run_output MATCHES "Filename +${plugin}")
  message(FATAL_ERROR "gst-inspect-1.0 does not find the installed element:\n${run_output}")
endif()
message(STATUS "installed plugin: ${plugin}")
