# Warnings for the project's own targets (not for third-party code).
function(audioconverter_warnings target)
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align>
    $<$<COMPILE_LANGUAGE:C>:-Wall -Wextra -Wpedantic -Wshadow>)
  if(AUDIOCONVERTER_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
