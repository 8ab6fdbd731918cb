# One release from every build: the release --version names is the one at
# the head of NEWS.md and of debian/changelog, and the manual page's. Run by the tests (cmake -P).
# Inputs: SOURCE_DIR, RELEASE (the project's version), PROGRAM (the program
# under test).
cmake_policy(VERSION 3.20)
set(faults "")

# NEWS.md: the first heading of a release, "## 1.01 (2026-12-25)"; a section
# of what is not yet released ("## Unreleased") may stand above it.
file(STRINGS "${SOURCE_DIR}/NEWS.md" news_headings REGEX "^## [0-9]")
list(GET news_headings 0 news_heading)
string(REGEX MATCH "^## ([^ ]+) " news_heading "${news_heading}")
if(NOT CMAKE_MATCH_1 STREQUAL RELEASE)
  string(APPEND faults "\n  NEWS.md's latest release is '${CMAKE_MATCH_1}'")
endif()

# debian/changelog: "tallo (1.01) unstable; urgency=medium".
file(STRINGS "${SOURCE_DIR}/debian/changelog" changelog_top LIMIT_COUNT 1)
string(REGEX MATCH "^tallo \\(([^)]+)\\)" changelog_top "${changelog_top}")
if(NOT CMAKE_MATCH_1 STREQUAL RELEASE)
  string(APPEND faults "\n  debian/changelog's latest version is '${CMAKE_MATCH_1}'")
endif()

# The manual page's title line: .TH TALLO 1 "2026-12-25" "tallo 1.01" ...
file(STRINGS "${SOURCE_DIR}/doc/tallo.1" manual_title REGEX "^\\.TH ")
if(NOT manual_title MATCHES "\"tallo ${RELEASE}\"")
  string(APPEND faults "\n  doc/tallo.1's title line is '${manual_title}'")
endif()

# The release line, and the copyright at once after it.
execute_process(COMMAND "${PROGRAM}" --version OUTPUT_VARIABLE text RESULT_VARIABLE status)
string(FIND "${text}" "tallo ${RELEASE}\nCopyright " at)
if(NOT status EQUAL 0 OR NOT at EQUAL 0)
  string(APPEND faults "\n  tallo --version (status ${status}) says:\n${text}")
endif()

if(faults)
  message(FATAL_ERROR "The release is ${RELEASE} (CMakeLists.txt's project version), but:"
                      "${faults}")
endif()
message(STATUS "Release ${RELEASE}: NEWS.md, debian/changelog, the manual page and tallo --version agree")
