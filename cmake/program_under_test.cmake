# TALLO_PROGRAM_UNDER_TEST: what the tests start as the program. Natively the
# built tallo itself; in a cross build, a script that runs it through the
# build's emulator, so that a test under emulation can start it as it starts
# any program, with no help from the kernel's binfmt_misc. The script is
# named tallo, in a directory of its own, so that a test that puts the
# program's directory on PATH finds it there by the program's name.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(TALLO_PROGRAM_UNDER_TEST "$<TARGET_FILE:tallo>")
  return()
endif()
set(TALLO_PROGRAM_UNDER_TEST "${PROJECT_BINARY_DIR}/under-emulator/tallo")
# The tests may start it with an environment of their own, without PATH.
list(GET CMAKE_CROSSCOMPILING_EMULATOR 0 emulator)
list(SUBLIST CMAKE_CROSSCOMPILING_EMULATOR 1 -1 emulator_args)
if(NOT IS_ABSOLUTE "${emulator}")
  find_program(emulator_path NAMES "${emulator}" NO_CACHE REQUIRED)
  set(emulator "${emulator_path}")
endif()
set(words "${emulator}" ${emulator_args})
set(command "")
foreach(word IN LISTS words)
  string(REPLACE "'" "'\\''" word "${word}")
  string(APPEND command "'${word}' ")
endforeach()
file(GENERATE OUTPUT "${TALLO_PROGRAM_UNDER_TEST}"
     CONTENT "#!/bin/sh\nexec ${command}'$<TARGET_FILE:tallo>' \"$@\"\n"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                      WORLD_READ WORLD_EXECUTE)
