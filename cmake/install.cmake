# What `cmake --install` puts where: the program, its manual page, and in the
# documentation directory the README, the news and the examples (the sample
# board and the schedules). The Debian package (debian/) installs the same
# through this, so a source install and the package lay out one tree, under
# their own prefixes.
include(GNUInstallDirs)
install(TARGETS tallo RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES README.md NEWS.md DESTINATION "${CMAKE_INSTALL_DOCDIR}")
install(DIRECTORY examples/ DESTINATION "${CMAKE_INSTALL_DOCDIR}/examples" USE_SOURCE_PERMISSIONS)

# The manual page names the installed files where this install puts them:
# doc/tallo.1 names the package's (under /usr, the README and the news
# compressed), and the installed page is written from it at install time, so
# that `cmake --install --prefix DIR` is named too (TALLO_COMPRESSED_DOCS:
# the packager compresses the README and the news).
install(CODE "
  set(TALLO_MANUAL_SOURCE \"${PROJECT_SOURCE_DIR}/doc/tallo.1\")
  set(TALLO_MANUAL_OUTPUT \"${PROJECT_BINARY_DIR}/installed/tallo.1\")
  set(TALLO_DOCDIR \"${CMAKE_INSTALL_DOCDIR}\")
  set(TALLO_COMPRESSED_DOCS \"${TALLO_COMPRESSED_DOCS}\")
  include(\"${PROJECT_SOURCE_DIR}/cmake/write_installed_manual.cmake\")
")
install(FILES "${PROJECT_BINARY_DIR}/installed/tallo.1" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
