# Cross build for 32-bit x86: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/i386.cmake
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TALLO_TARGET i686-linux-gnu)
set(TALLO_EMULATOR qemu-i386)
set(TALLO_TARGET_LOADER ld-linux.so.2)
include(${CMAKE_CURRENT_LIST_DIR}/cross_linux.cmake)
