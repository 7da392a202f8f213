# An install step: writes the desktop entry for the prefix of this install (CORVANE_DESKTOP_TEMPLATE,
# with @CORVANE_EXEC_PROGRAM@ for the program) straight into the prefix. Nothing of it is written in
# the build folder, which may be the user's while the install runs as root. The first step has
# refused the prefixes whose path the entry could not carry, and made its folder.
set(program "${CMAKE_INSTALL_PREFIX}/bin/corvane")
# Quoted only where the path needs it: some readers look the program up without undoing quotes.
if(program MATCHES "[ \t'><~|&;*?#()]")
  set(CORVANE_EXEC_PROGRAM "\"${program}\"")
else()
  set(CORVANE_EXEC_PROGRAM "${program}")
endif()
file(READ "${CORVANE_DESKTOP_TEMPLATE}" template)
string(CONFIGURE "${template}" entry @ONLY)

set(folder "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/applications")
set(path "${folder}/corvane.desktop")
message(STATUS "Installing: ${path}")
# Written anew, never through a link left in its place.
file(REMOVE "${path}")
file(WRITE "${path}" "${entry}")
file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
# Listed as CMake lists what it installs (without DESTDIR), so the uninstaller removes it too.
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_PREFIX}/share/applications/corvane.desktop")
