# What `cmake --install` puts where: the program, its manual page, and the
# README and the news in the documentation directory. The Debian package
# (debian/) installs the same through this.
include(GNUInstallDirs)
install(TARGETS tallo RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES doc/tallo.1 DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES README.md NEWS.md DESTINATION "${CMAKE_INSTALL_DOCDIR}")
# The nightly script, kept for one release for schedules that still call it:
# it runs tallo --set-aside, which the shipped schedules call themselves.
install(PROGRAMS examples/tallo-nightly.sh DESTINATION "${CMAKE_INSTALL_LIBEXECDIR}/tallo" RENAME tallo-nightly)
