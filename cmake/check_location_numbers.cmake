# Each place in the error report has a number of its own, and keeps it: reads
# every source of the program's floors, fails when two location constants
# (kLoc... = N) share a number, naming both, and when the places and their
# numbers differ from the table of them in cmake/place_numbers.txt (a number
# moved, a place added or gone without the table saying so); the examples
# of the error report in the manual page and the README must be places of
# the table. Run by the tests (cmake -P). Inputs: SOURCE_DIR.
cmake_policy(VERSION 3.20)
set(floors base store scan rank bulletin screens night driver)
set(sources)
foreach(floor IN LISTS floors)
  file(GLOB found "${SOURCE_DIR}/${floor}/*.cc" "${SOURCE_DIR}/${floor}/*.h")
  list(APPEND sources ${found})
endforeach()
list(FILTER sources EXCLUDE REGEX "_test\\.cc$")

set(places 0)
set(clashes "")
set(found_lines "")
foreach(source IN LISTS sources)
  file(STRINGS "${source}" lines REGEX "kLoc[A-Za-z0-9_]+ = [0-9]+")
  file(RELATIVE_PATH shown "${SOURCE_DIR}" "${source}")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "(kLoc[A-Za-z0-9_]+) = ([0-9]+)" place "${line}")
    set(name "${CMAKE_MATCH_1}")
    set(number "${CMAKE_MATCH_2}")
    math(EXPR places "${places} + 1")
    list(APPEND found_lines "${number} ${name} ${shown}")
    if(DEFINED seen_${number})
      string(APPEND clashes "\n  ${number}: ${seen_${number}} and ${name} (${shown})")
    else()
      set(seen_${number} "${name} (${shown})")
    endif()
  endforeach()
endforeach()

if(places LESS 50)
  message(FATAL_ERROR "only ${places} location numbers found below ${SOURCE_DIR}: not the sources")
endif()
if(NOT clashes STREQUAL "")
  message(FATAL_ERROR "location numbers given to two places:${clashes}")
endif()

# The table: "number name file" a line, in the order of the numbers; lines
# beginning with # say what it is.
file(STRINGS "${SOURCE_DIR}/cmake/place_numbers.txt" table REGEX "^[0-9]")
list(SORT found_lines COMPARE NATURAL)
list(SORT table COMPARE NATURAL)
set(differences "")
foreach(line IN LISTS found_lines)
  if(NOT line IN_LIST table)
    string(APPEND differences "\n  in the sources, not in the table: ${line}")
  endif()
endforeach()
foreach(line IN LISTS table)
  if(NOT line IN_LIST found_lines)
    string(APPEND differences "\n  in the table, not in the sources: ${line}")
  endif()
endforeach()
if(NOT differences STREQUAL "")
  message(FATAL_ERROR "the places of the error report and cmake/place_numbers.txt differ "
                      "(a place's number is its own for good: give a new place a new number, "
                      "and add it to the table):${differences}")
endif()

# The documents' examples of the report name places that are.
foreach(document IN ITEMS doc/tallo.1 README.md)
  file(STRINGS "${SOURCE_DIR}/${document}" examples REGEX "pgm\\\\?-ctr: [0-9]+")
  foreach(example IN LISTS examples)
    string(REGEX MATCH "pgm\\\\?-ctr: ([0-9]+)" matched "${example}")
    if(NOT DEFINED seen_${CMAKE_MATCH_1})
      message(FATAL_ERROR "${document}: the report's example names ${CMAKE_MATCH_1}, no place")
    endif()
  endforeach()
endforeach()
message(STATUS "${places} location numbers, each its own, as the table has them")
