# The build's own version for `tallo --version`: a header written at every
# build by write_build_version.cmake and included by the entry point only.
# A package build names its own version (-DTALLO_BUILD_VERSION=...), so that
# one source gives one version whatever git the build machine has.
set(TALLO_BUILD_VERSION "" CACHE STRING
    "The build's version for --version; empty: from git, else the project's version")
set(TALLO_GENERATED_DIR "${CMAKE_CURRENT_BINARY_DIR}/generated")
add_custom_target(tallo_build_version
  COMMAND "${CMAKE_COMMAND}"
          -DSOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR}
          -DFALLBACK_VERSION=${PROJECT_VERSION}
          -DGIVEN_VERSION=${TALLO_BUILD_VERSION}
          -DOUTPUT=${TALLO_GENERATED_DIR}/build_version.h
          -P "${CMAKE_CURRENT_LIST_DIR}/write_build_version.cmake"
  BYPRODUCTS "${TALLO_GENERATED_DIR}/build_version.h"
  COMMENT "Naming this build's version"
  VERBATIM)
add_dependencies(tallo tallo_build_version)
target_include_directories(tallo PRIVATE "${TALLO_GENERATED_DIR}")
