# Writes the manual page from the built tool's own text:
#   cmake -DTOOL=path/to/audioconvert -DOUT=audioconvert.1 -P write_man_page.cmake
execute_process(COMMAND "${TOOL}" --man-page OUTPUT_FILE "${OUT}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE "${OUT}")
  message(FATAL_ERROR "audioconvert --man-page failed: ${status}")
endif()
