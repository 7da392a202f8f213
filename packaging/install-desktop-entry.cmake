# An install step: writes the desktop entry for the prefix of this install and installs it. Set
# before: CORVANE_DESKTOP_TEMPLATE (the entry with @CORVANE_EXEC_PROGRAM@ for the program) and
# CORVANE_DESKTOP_STAGING (where each prefix's entry is written first, so two installs at once
# cannot mix them).
set(program "${CMAKE_INSTALL_PREFIX}/bin/corvane")
# A prefix holding a character that would need escaping in the entry is refused.
if(program MATCHES "[\"`$%\\\n]")
  message(FATAL_ERROR "The desktop entry cannot name a program under ${CMAKE_INSTALL_PREFIX}")
endif()
# Quoted only where the path needs it: some readers look the program up without undoing quotes.
if(program MATCHES "[ \t'><~|&;*?#()]")
  set(CORVANE_EXEC_PROGRAM "\"${program}\"")
else()
  set(CORVANE_EXEC_PROGRAM "${program}")
endif()
string(MD5 staged "${CMAKE_INSTALL_PREFIX}")
configure_file("${CORVANE_DESKTOP_TEMPLATE}" "${CORVANE_DESKTOP_STAGING}/${staged}/corvane.desktop" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications" TYPE FILE
  FILES "${CORVANE_DESKTOP_STAGING}/${staged}/corvane.desktop")
