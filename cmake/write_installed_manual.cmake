# Writes the manual page as it is installed: doc/tallo.1 with the package's
# documentation directory (/usr/share/doc/tallo) replaced by where this
# install puts those files, under the prefix of the install in hand, and the
# README and the news named as installed (README.md, or README.md.gz where
# the packager compresses them). Included by the install script.
# Inputs: TALLO_MANUAL_SOURCE, TALLO_MANUAL_OUTPUT, TALLO_DOCDIR (as
# GNUInstallDirs has it, relative to the prefix or absolute),
# TALLO_COMPRESSED_DOCS, and the install's CMAKE_INSTALL_PREFIX.
function(tallo_installed_path dir out)
  if(IS_ABSOLUTE "${dir}")
    set(path "${dir}")
  else()
    set(path "${CMAKE_INSTALL_PREFIX}/${dir}")
  endif()
  # A minus sign in roff, not a hyphen: the path as it is typed.
  string(REPLACE "-" "\\-" path "${path}")
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

tallo_installed_path("${TALLO_DOCDIR}" docdir)
file(READ "${TALLO_MANUAL_SOURCE}" page)
string(REPLACE "/usr/share/doc/tallo" "${docdir}" page "${page}")
if(NOT TALLO_COMPRESSED_DOCS)
  string(REPLACE "README.md.gz" "README.md" page "${page}")
  string(REPLACE "NEWS.md.gz" "NEWS.md" page "${page}")
endif()
file(WRITE "${TALLO_MANUAL_OUTPUT}" "${page}")
