# The floors as the build holds them: on each library's include path its own
# headers build, and a header of a floor above it or beside it that it does
# not link is not found. One header stands for each folder.
set(floor_header_base base/failure.h)
set(floor_header_store store/count_file_format.h)
set(floor_header_scan scan/download_record.h)
set(floor_header_rank rank/rank_key.h)
set(floor_header_bulletin bulletin/field_template.h)
set(floor_header_screens screens/console.h)
set(floor_header_night night/run_lock.h)
set(floor_header_driver driver/run.h)
set(floor_header_testing testing/board.h)

# <floor>: the folders it must not see.
set(floor_hidden_base store scan rank bulletin screens night driver testing)
set(floor_hidden_store scan rank bulletin screens night driver testing)
set(floor_hidden_scan rank bulletin screens night driver testing)
set(floor_hidden_rank scan bulletin screens night driver testing)
set(floor_hidden_bulletin scan screens night driver testing)
set(floor_hidden_screens store scan rank bulletin night driver testing)
set(floor_hidden_night rank bulletin screens driver testing)
set(floor_hidden_driver testing)
set(floor_hidden_testing rank bulletin)

# The definitions every source is compiled with (64-bit offsets and times).
get_property(project_defines DIRECTORY "${PROJECT_SOURCE_DIR}" PROPERTY COMPILE_DEFINITIONS)
list(JOIN project_defines "|" project_defines)

foreach(floor IN ITEMS base store scan rank bulletin screens night driver testing)
  set(hidden)
  foreach(folder IN LISTS floor_hidden_${floor})
    list(APPEND hidden ${floor_header_${folder}})
  endforeach()
  list(JOIN hidden "|" hidden)
  add_test(NAME Floors.OnlyLinkedFloorsAreFoundFrom.${floor}
           COMMAND "${CMAKE_COMMAND}"
                   "-DCOMPILER=${CMAKE_CXX_COMPILER}"
                   "-DINCLUDES=$<JOIN:$<TARGET_PROPERTY:tallo_${floor},INCLUDE_DIRECTORIES>,|>"
                   "-DDEFINES=${project_defines}"
                   "-DSEEN=${floor_header_${floor}}"
                   "-DHIDDEN=${hidden}"
                   "-DWORK=${PROJECT_BINARY_DIR}/floor_probes/${floor}"
                   -P "${PROJECT_SOURCE_DIR}/cmake/check_floor_includes.cmake")
endforeach()
