# Cross build for 64-bit ARM Linux with Debian's cross compiler
# (g++-aarch64-linux-gnu), the target's libraries under /usr/aarch64-linux-gnu.
# Tests run on the build machine under qemu-user: CTest starts every test
# executable (and the discovery of its tests) through the emulator below.
#
#   cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(AUDIOCONVERTER_CROSS_TRIPLE aarch64-linux-gnu)
set(AUDIOCONVERTER_CROSS_ROOT /usr/${AUDIOCONVERTER_CROSS_TRIPLE})
set(CMAKE_C_COMPILER ${AUDIOCONVERTER_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${AUDIOCONVERTER_CROSS_TRIPLE}-g++)

# Headers, libraries and packages of the target only; programs of the host.
set(CMAKE_FIND_ROOT_PATH ${AUDIOCONVERTER_CROSS_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(AUDIOCONVERTER_QEMU NAMES qemu-aarch64 qemu-aarch64-static)
if(AUDIOCONVERTER_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${AUDIOCONVERTER_QEMU} -L ${AUDIOCONVERTER_CROSS_ROOT})
endif()
