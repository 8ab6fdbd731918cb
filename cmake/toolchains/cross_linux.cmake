# The part that every cross build to Linux shares, with Debian's cross
# compiler for TALLO_TARGET (a GNU triple such as arm-linux-gnueabihf) and
# the emulator TALLO_EMULATOR (a qemu-user program), which runs the target's
# programs for the tests. The target's libraries are in /usr/<triple>/lib,
# as Debian's cross packages lay them out, with its dynamic loader
# TALLO_TARGET_LOADER.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${TALLO_TARGET}-gcc)
set(CMAKE_CXX_COMPILER ${TALLO_TARGET}-g++)
# Also whatever the build is given (GoogleTest built for the target, say).
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${TALLO_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Debian's qemu-user-static, or qemu-user's dynamic build.
find_program(TALLO_EMULATOR_PROGRAM NAMES ${TALLO_EMULATOR}-static ${TALLO_EMULATOR})
# The emulator starts the target's loader, which loads the program from the
# cross libraries. Not qemu's -L: it would take every absolute path for one
# below the libraries' directory first, "/" itself among them.
if(TALLO_EMULATOR_PROGRAM)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${TALLO_EMULATOR_PROGRAM};/usr/${TALLO_TARGET}/lib/${TALLO_TARGET_LOADER}"
                                    "--library-path;/usr/${TALLO_TARGET}/lib")
endif()
