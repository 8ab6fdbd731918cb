# Cross build for 64-bit ARM: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/arm64.cmake
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(TALLO_TARGET aarch64-linux-gnu)
set(TALLO_EMULATOR qemu-aarch64)
set(TALLO_TARGET_LOADER ld-linux-aarch64.so.1)
include(${CMAKE_CURRENT_LIST_DIR}/cross_linux.cmake)
