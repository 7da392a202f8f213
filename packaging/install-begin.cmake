# The first install step. It checks the prefix before anything is installed, so a prefix that is
# refused leaves nothing behind, then notes which of the folders the install puts files in
# (CORVANE_INSTALL_FOLDERS, relative to the prefix) are not there yet, nor the folders above them up
# to the prefix itself ("."), in corvane_made_folders, for the uninstaller that the last step leaves.
# A staged install (DESTDIR, as for the package) gets no uninstaller: whatever installs the staged
# files removes them.

# A relative prefix is taken from the current folder, as CMake installs into it. Made absolute here,
# it is the prefix of every later step: the uninstaller's list and the desktop entry name it whole.
if(NOT CMAKE_INSTALL_PREFIX STREQUAL "" AND NOT IS_ABSOLUTE "${CMAKE_INSTALL_PREFIX}")
  get_filename_component(CMAKE_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
endif()
# The desktop entry names the program by its full path; these characters it could not carry.
if("${CMAKE_INSTALL_PREFIX}/bin/corvane" MATCHES "[\"`$%\\\n]")
  message(FATAL_ERROR "Corvane cannot be installed under ${CMAKE_INSTALL_PREFIX}: its desktop entry cannot name a "
    "program in a folder whose path holds \", `, $, %, \\ or a line break. Nothing was installed.")
endif()

set(corvane_made_folders)
if("$ENV{DESTDIR}" STREQUAL "")
  if(NOT EXISTS "${CMAKE_INSTALL_PREFIX}")
    list(APPEND corvane_made_folders .)
  endif()
  foreach(folder IN LISTS CORVANE_INSTALL_FOLDERS)
    set(path)
    string(REPLACE "/" ";" parts "${folder}")
    foreach(part IN LISTS parts)
      if(path)
        string(APPEND path "/${part}")
      else()
        set(path "${part}")
      endif()
      if(NOT EXISTS "${CMAKE_INSTALL_PREFIX}/${path}")
        list(APPEND corvane_made_folders "${path}")
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES corvane_made_folders)
endif()
