# Cross build for 32-bit ARM with hardware floating point (Raspberry Pi OS's
# 32-bit userland): cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/armhf.cmake
set(CMAKE_SYSTEM_PROCESSOR arm)
set(TALLO_TARGET arm-linux-gnueabihf)
set(TALLO_EMULATOR qemu-arm)
set(TALLO_TARGET_LOADER ld-linux-armhf.so.3)
include(${CMAKE_CURRENT_LIST_DIR}/cross_linux.cmake)
