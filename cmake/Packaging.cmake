# Install rules, the CMake package and the pkg-config file.
include(CMakePackageConfigHelpers)

install(TARGETS audioconverter EXPORT audioconverterTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT audioconverterTargets
        NAMESPACE audioconverter::
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/audioconverter)

configure_package_config_file(cmake/audioconverterConfig.cmake.in
  ${PROJECT_BINARY_DIR}/audioconverterConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/audioconverter)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/audioconverterConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/audioconverterConfig.cmake
              ${PROJECT_BINARY_DIR}/audioconverterConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/audioconverter)

# Relocatable: every path is derived from ${prefix}, and ${prefix} from
# where the file itself lies, so an installed tree works wherever it is put
# (also with cmake --install --prefix).
file(RELATIVE_PATH _pc_to_prefix "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
string(REGEX REPLACE "/$" "" _pc_to_prefix "${_pc_to_prefix}")
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(AUDIOCONVERTER_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  set(AUDIOCONVERTER_PC_PREFIX "\${pcfiledir}/${_pc_to_prefix}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(AUDIOCONVERTER_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
else()
  set(AUDIOCONVERTER_PC_LIBDIR "\${exec_prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(AUDIOCONVERTER_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
else()
  set(AUDIOCONVERTER_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file(cmake/audioconverter.pc.in ${PROJECT_BINARY_DIR}/audioconverter.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/audioconverter.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
