# What `cmake --install` puts where: the program, its manual page, and the
# README and the news in the documentation directory. The Debian package
# (debian/) installs the same through this.
include(GNUInstallDirs)
install(TARGETS tallo RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES doc/tallo.1 DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES README.md NEWS.md DESTINATION "${CMAKE_INSTALL_DOCDIR}")
# The nightly script: a program for schedules rather than for users, so in
# libexec/tallo/ and not on the PATH. The shipped systemd units call the
# package's /usr/libexec/tallo/tallo-nightly.
install(PROGRAMS examples/tallo-nightly.sh DESTINATION "${CMAKE_INSTALL_LIBEXECDIR}/tallo" RENAME tallo-nightly)
