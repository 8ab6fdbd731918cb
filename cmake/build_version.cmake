# The build's own version for `tallo --version`: a header written at every
# build by write_build_version.cmake and included by the entry point only.
set(TALLO_GENERATED_DIR "${CMAKE_CURRENT_BINARY_DIR}/generated")
add_custom_target(tallo_build_version
  COMMAND "${CMAKE_COMMAND}"
          -DSOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR}
          -DFALLBACK_VERSION=${PROJECT_VERSION}
          -DOUTPUT=${TALLO_GENERATED_DIR}/build_version.h
          -P "${CMAKE_CURRENT_LIST_DIR}/write_build_version.cmake"
  BYPRODUCTS "${TALLO_GENERATED_DIR}/build_version.h"
  COMMENT "Naming this build's version"
  VERBATIM)
add_dependencies(tallo tallo_build_version)
target_include_directories(tallo PRIVATE "${TALLO_GENERATED_DIR}")
