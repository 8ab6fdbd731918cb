# Skips said, and judged in CI. A test that skips itself notes its name and
# the reason it gave in TALLO_SKIP_RECORD (testing/test_main.cc). ctest
# empties the record before the tests and after them runs
# cmake/check_skips.cmake, which shows each skip with its reason below the
# summary, where ctest by itself names only the test, and in CI (CI=true)
# fails the run on a skip that testing/allowed-skips.txt does not allow in
# the place the tests run: not-root, sanitizers, emulated.
set(TALLO_SKIP_RECORD "${PROJECT_BINARY_DIR}/Testing/skips.txt")
set(places "")
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=[^ ]*address")
  list(APPEND places sanitizers)
endif()
if(CMAKE_CROSSCOMPILING_EMULATOR)
  list(APPEND places emulated)
endif()
string(CONFIGURE [=[
# Made by cmake/skips.cmake.
set(CTEST_CUSTOM_PRE_TEST [[@CMAKE_COMMAND@ -E rm -f "@TALLO_SKIP_RECORD@"]])
set(CTEST_CUSTOM_POST_TEST [[@CMAKE_COMMAND@ "-DRECORD=@TALLO_SKIP_RECORD@" "-DALLOWED=@PROJECT_SOURCE_DIR@/testing/allowed-skips.txt" "-DPLACES=@places@" -P "@PROJECT_SOURCE_DIR@/cmake/check_skips.cmake"]])
]=] custom @ONLY)
file(WRITE "${PROJECT_BINARY_DIR}/CTestCustom.cmake" "${custom}")
