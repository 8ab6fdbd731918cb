# The installed tree as the installed manual page says: every path of an
# installed tree that its FILES and NOTES name (under PREFIX, or under /usr
# as the package has them) is there, and so is every schedule it lists
# among the examples; paths elsewhere (/dev/stdout, /tmp) are the system's. Run by the Install test on a source install, and by CI
# on the unpacked Debian package (cmake -P).
# Inputs: ROOT, where the tree is unpacked or installed (a DESTDIR, "" for
# /), PREFIX, the install's prefix, and PAGE, the installed manual page (uncompressed); or BINARY_DIR, a
# build directory to install first, into ROOT, the page then the installed
# one. COMPRESSED_LATER: the packager compresses the documentation after the
# install, so a page's README.md.gz is the install's README.md.
cmake_policy(VERSION 3.20)
if(BINARY_DIR)
  file(REMOVE_RECURSE "${ROOT}")
  set(ENV{DESTDIR} "${ROOT}")
  execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BINARY_DIR}" RESULT_VARIABLE status
                  OUTPUT_VARIABLE installed ERROR_VARIABLE installed)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake --install ${BINARY_DIR} failed:\n${installed}")
  endif()
  file(GLOB_RECURSE PAGE "${ROOT}/tallo.1")
  list(FILTER PAGE INCLUDE REGEX "/man1/tallo\\.1$")
  list(LENGTH PAGE pages)
  if(NOT pages EQUAL 1)
    message(FATAL_ERROR "the install made ${pages} manual pages tallo.1: ${PAGE}")
  endif()
endif()

file(READ "${PAGE}" page)
# From FILES to the section after NOTES: the paths of the installed tree.
string(FIND "${page}" "\n.SH FILES\n" files_at)
string(FIND "${page}" "\n.SH BUGS\n" bugs_at)
if(files_at LESS 0 OR bugs_at LESS files_at)
  message(FATAL_ERROR "${PAGE} has no FILES section before BUGS")
endif()
math(EXPR length "${bugs_at} - ${files_at}")
string(SUBSTRING "${page}" ${files_at} ${length} sections)
string(REPLACE "\\-" "-" sections "${sections}")
string(REPLACE "\n" ";" lines "${sections}")

set(named 0)
set(missing "")
set(examples_dir "")
foreach(line IN LISTS lines)
  # .I /path or .IR /path , : an installed path.
  set(path "")
  if(line MATCHES "^\\.IR? (/[^ ]+)")
    set(path "${CMAKE_MATCH_1}")
  endif()
  if(path MATCHES "^/usr/" OR path MATCHES "^${PREFIX}/")
    math(EXPR named "${named} + 1")
    if(COMPRESSED_LATER)
      string(REGEX REPLACE "\\.gz$" "" path "${path}")
    endif()
    if(NOT EXISTS "${ROOT}${path}")
      string(APPEND missing "\n  ${path}")
    endif()
    if(path MATCHES "/examples/$")
      set(examples_dir "${path}")
    endif()
  # .IR tallo.crontab , in the examples' entry: a schedule there.
  elseif(examples_dir AND line MATCHES "^\\.IR? (tallo[^ /]*\\.(crontab|service|timer))")
    math(EXPR named "${named} + 1")
    if(NOT EXISTS "${ROOT}${examples_dir}${CMAKE_MATCH_1}")
      string(APPEND missing "\n  ${examples_dir}${CMAKE_MATCH_1}")
    endif()
  elseif(line MATCHES "^\\.(TP|SH)")
    set(examples_dir "")
  endif()
endforeach()
if(named LESS 5)
  message(FATAL_ERROR "${PAGE} names only ${named} installed files in FILES and NOTES")
endif()
if(missing)
  message(FATAL_ERROR "${PAGE} names files that are not in ${ROOT}:${missing}")
endif()
message(STATUS "The ${named} installed files that ${PAGE} names are in '${ROOT}'")
