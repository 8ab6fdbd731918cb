# What `cmake --install` puts where: the program, its manual page, and the
# README and the news in the documentation directory. The Debian package
# (debian/) installs the same through this.
include(GNUInstallDirs)
install(TARGETS tallo RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES doc/tallo.1 DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES README.md NEWS.md DESTINATION "${CMAKE_INSTALL_DOCDIR}")
