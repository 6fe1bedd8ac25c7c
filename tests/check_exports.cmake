cmake_policy(VERSION 3.25)
# Fails unless the library's dynamic symbol table defines exactly the
# exported audioConverter* functions of this build.
# NM: the binutils of the library's target (the build's CMAKE_NM).
if(NOT NM)
  set(NM nm)
endif()
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${symbols}")
set(exported "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-f]+ [TDBRVW] (.+)$")
    set(name ${CMAKE_MATCH_1})
    if(name MATCHES "^(_init|_fini|_edata|_end|__bss_start)$")
      continue()
    endif()
    if(NOT name MATCHES "^audioConverter[A-Za-z]+$")
      message(FATAL_ERROR "unexpected exported symbol: ${name}")
    endif()
    list(APPEND exported ${name})
  endif()
endforeach()
list(SORT exported)
message(STATUS "exported: ${exported}")
set(expected
  audioConverterBytesToSamples audioConverterCheckSettings audioConverterDone audioConverterFree
  audioConverterGetAPIExt audioConverterInit audioConverterInitChannel audioConverterNew
  audioConverterNewWithOptions
  audioConverterNoMoreDataInChannel audioConverterPutBytes audioConverterPutBytesOneChannel
  audioConverterSamplesToBytes)
list(SORT expected)
if(NOT exported STREQUAL expected)
  message(FATAL_ERROR "exports differ:\n  found    ${exported}\n  expected ${expected}")
endif()
