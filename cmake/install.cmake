# What `cmake --install` puts where, and the Debian package that CPack makes
# of it (`cpack -G DEB`): the program, its manual page and the README.
include(GNUInstallDirs)
install(TARGETS tallo RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES doc/tallo.1 DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES README.md DESTINATION "${CMAKE_INSTALL_DOCDIR}")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tallo)
set(CPACK_PACKAGE_VENDOR "tallo developers")
set(CPACK_PACKAGE_CONTACT "tallo developers <tallo@example.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "download tally and top-30 bulletin for bulletin-board systems")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Run in a bulletin board's directory after the day's calls, tallo reads the\n"
    "board's caller log, raises each downloaded file's count in its count file\n"
    "and writes a bulletin listing the 30 most-downloaded files in a box-drawn\n"
    "table (code page 437 text) for the board to show its callers.")
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION ${CPACK_DEBIAN_PACKAGE_DESCRIPTION})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
# The libraries the program links are found by dpkg-shlibdeps (dpkg-dev) and
# file; where those are missing the package names them itself.
find_program(TALLO_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(TALLO_FILE_COMMAND file)
if(TALLO_DPKG_SHLIBDEPS AND TALLO_FILE_COMMAND)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6")
endif()
include(CPack)
