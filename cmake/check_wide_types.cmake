# Compiles base/wide_types.h for the target as a build without the project's
# flags would: without _FILE_OFFSET_BITS=64 it must fail on off_t, without
# _TIME_BITS=64 on time_t, and with both it must build. Run by the tests of a
# 32-bit build (cmake -P), where the compiler's own default is 32 bits.
# Inputs: COMPILER, SOURCE_DIR, WORK.
file(MAKE_DIRECTORY "${WORK}")
set(source "${WORK}/wide_types.cc")
file(WRITE "${source}" "#include \"base/wide_types.h\"\n")

# compile(<flags> <refusal>): <refusal> is what the compiler's refusal must
# name, or "builds".
function(compile flags refusal)
  separate_arguments(arguments UNIX_COMMAND "${flags}")
  execute_process(COMMAND "${COMPILER}" -std=c++20 -fsyntax-only "-I${SOURCE_DIR}" ${arguments} "${source}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(refusal STREQUAL "builds")
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "with ${flags} base/wide_types.h does not build:\n${output}")
    endif()
    return()
  endif()
  string(FIND "${output}" "${refusal}" named)
  if(result EQUAL 0 OR named EQUAL -1)
    message(FATAL_ERROR "with ${flags} the build is not refused for '${refusal}':\n${output}")
  endif()
endfunction()

compile("-U_FILE_OFFSET_BITS -U_TIME_BITS" "off_t is narrower than 64 bits")
compile("-D_FILE_OFFSET_BITS=64 -U_TIME_BITS" "time_t is narrower than 64 bits")
compile("-D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64" builds)
