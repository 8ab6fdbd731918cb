# The program's floors as libraries, one per folder: tallo_<folder>, built
# from the folder's own list of sources and linking only the floors below it
# that it uses. Each library's include directory is a tree in the build
# directory that holds one link, to its own folder; a library thus sees its
# own headers and those of the floors it links (PUBLIC links pass on to
# whoever links it, PRIVATE ones do not), and an include that climbs, or
# reaches a floor the library does not link, is not found.

# tallo_floor(<folder> SOURCES <file>... [PUBLIC <library>...] [PRIVATE <library>...])
# PUBLIC: the floors that the folder's headers include; PRIVATE: those that
# only its sources include.
function(tallo_floor folder)
  cmake_parse_arguments(PARSE_ARGV 1 floor "" "" "SOURCES;PUBLIC;PRIVATE")
  set(library tallo_${folder})
  add_library(${library} STATIC ${floor_SOURCES})
  set(tree "${PROJECT_BINARY_DIR}/floors/${folder}")
  file(MAKE_DIRECTORY "${tree}")
  file(CREATE_LINK "${PROJECT_SOURCE_DIR}/${folder}" "${tree}/${folder}" SYMBOLIC)
  target_include_directories(${library} PUBLIC "${tree}")
  target_link_libraries(${library} PUBLIC ${floor_PUBLIC} PRIVATE ${floor_PRIVATE})
  set_property(GLOBAL APPEND PROPERTY TALLO_LIBRARIES ${library})
endfunction()

# tallo_floor_tests(<folder> SOURCES <file>... [LINKS <library>...])
# The folder's tests as one executable, tallo_<folder>_tests: they see what
# the folder's library shows, the test helpers, and the LINKS they add.
function(tallo_floor_tests folder)
  if(NOT TALLO_TESTS)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 tests "" "" "SOURCES;LINKS")
  set(executable tallo_${folder}_tests)
  add_executable(${executable} ${tests_SOURCES})
  target_link_libraries(${executable} PRIVATE tallo_${folder} ${tests_LINKS} tallo_testing
                                              tallo_test_main GTest::gtest)
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    set(emulated 1)
  else()
    set(emulated 0)
  endif()
  target_compile_definitions(${executable} PRIVATE
    TALLO_BINARY="${TALLO_PROGRAM_UNDER_TEST}"
    TALLO_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TALLO_BUILD_DIR="${PROJECT_BINARY_DIR}"
    TALLO_EMULATED=${emulated})
  add_dependencies(${executable} tallo)
  # Each skip noted for cmake/check_skips.cmake (see cmake/skips.cmake).
  gtest_discover_tests(${executable} DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "TALLO_SKIP_RECORD=${TALLO_SKIP_RECORD}")
endfunction()

# tallo_check_listed(<folder>...): every source file of each folder is in a
# list of a target its CMakeLists.txt makes, so that a file added without its
# line fails here, not at the link.
function(tallo_check_listed)
  foreach(folder IN LISTS ARGN)
    set(listed "")
    get_property(targets DIRECTORY "${PROJECT_SOURCE_DIR}/${folder}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(sources ${target} SOURCES)
      list(APPEND listed ${sources})
    endforeach()
    file(GLOB present RELATIVE "${PROJECT_SOURCE_DIR}/${folder}" "${PROJECT_SOURCE_DIR}/${folder}/*.cc")
    foreach(file IN LISTS present)
      if(file STREQUAL "main.cc" OR (file MATCHES "(_test|^test_main)\\.cc$" AND NOT TALLO_TESTS))
        continue()
      endif()
      if(NOT file IN_LIST listed)
        message(FATAL_ERROR "${folder}/${file} is in no list of ${folder}/CMakeLists.txt")
      endif()
    endforeach()
  endforeach()
endfunction()
