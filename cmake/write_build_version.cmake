# Writes the header that names this build's own version, run at every build
# (cmake -P) so the version follows the source tree's commits: what
# `git describe --always --dirty` says of the source tree, or the project's
# version where the tree is not a git work tree of its own (a source tarball).
# A version given by the build (a package's) stands, and git is not asked.
# Inputs: SOURCE_DIR, FALLBACK_VERSION, GIVEN_VERSION (may be empty), OUTPUT.
set(build_version "${FALLBACK_VERSION}")
if(GIVEN_VERSION)
  if(NOT GIVEN_VERSION MATCHES "^[A-Za-z0-9._+~:-]+$")
    message(FATAL_ERROR "TALLO_BUILD_VERSION '${GIVEN_VERSION}' is not a version")
  endif()
  set(build_version "${GIVEN_VERSION}")
else()
  find_program(GIT_EXECUTABLE git)
  if(GIT_EXECUTABLE)
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" rev-parse --show-toplevel
                    OUTPUT_VARIABLE top_level OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE top_level_status ERROR_QUIET)
    # A tarball unpacked inside some other work tree must not take that tree's
    # version.
    if(top_level_status EQUAL 0)
      file(REAL_PATH "${top_level}" top_level)
      file(REAL_PATH "${SOURCE_DIR}" source_dir)
    endif()
    if(top_level_status EQUAL 0 AND top_level STREQUAL source_dir)
      execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" describe --always --dirty
                      OUTPUT_VARIABLE described OUTPUT_STRIP_TRAILING_WHITESPACE
                      RESULT_VARIABLE described_status ERROR_QUIET)
      if(described_status EQUAL 0 AND described MATCHES "^[A-Za-z0-9._+-]+$")
        set(build_version "${described}")
      endif()
    endif()
  endif()
endif()

string(CONCAT content "// This build's own version, written by the build.\n"
                      "#pragma once\n"
                      "#define TALLO_BUILD_VERSION \"${build_version}\"\n")
set(old_content "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old_content)
endif()
# Rewritten only when it changes, so an unchanged tree rebuilds nothing.
if(NOT old_content STREQUAL content)
  file(WRITE "${OUTPUT}" "${content}")
endif()
