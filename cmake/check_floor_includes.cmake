# Compiles one-line sources on a floor's include path, as its own sources are
# compiled: each header of SEEN must build, and each header of HIDDEN must
# not be found. Run by the tests (cmake -P).
# Inputs: COMPILER, INCLUDES, SEEN, HIDDEN (lists joined by "|"), WORK.
string(REPLACE "|" ";" includes "${INCLUDES}")
string(REPLACE "|" ";" seen "${SEEN}")
string(REPLACE "|" ";" hidden "${HIDDEN}")
set(flags -std=c++20 -fsyntax-only -DTALLO_VERSION="0")
foreach(dir IN LISTS includes)
  list(APPEND flags "-I${dir}")
endforeach()
file(MAKE_DIRECTORY "${WORK}")

function(compile header result_var output_var)
  string(MAKE_C_IDENTIFIER "${header}" stem)
  set(source "${WORK}/${stem}.cc")
  file(WRITE "${source}" "#include \"${header}\"\n")
  execute_process(COMMAND "${COMPILER}" ${flags} "${source}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(${result_var} "${result}" PARENT_SCOPE)
  set(${output_var} "${output}" PARENT_SCOPE)
endfunction()

foreach(header IN LISTS seen)
  compile("${header}" result output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${header} does not build on this floor's include path:\n${output}")
  endif()
endforeach()
foreach(header IN LISTS hidden)
  compile("${header}" result output)
  if(result EQUAL 0)
    message(FATAL_ERROR "${header} builds on this floor's include path, which is not to show its folder")
  endif()
  string(FIND "${output}" "${header}" named)
  if(named EQUAL -1 OR NOT output MATCHES "No such file|not found")
    message(FATAL_ERROR "${header} failed for another reason than not being found:\n${output}")
  endif()
endforeach()
