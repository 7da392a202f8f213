# The first install step. It checks the prefix before anything is installed, so a prefix that is
# refused leaves nothing behind, then notes which of the folders the install puts files in
# (CORVANE_INSTALL_FOLDERS, relative to the prefix) are not there yet, nor the folders above them up
# to the prefix itself ("."), in corvane_made_folders, for the uninstaller that the last step leaves,
# and makes them. A staged install (DESTDIR, as for the package) gets no uninstaller: whatever
# installs the staged files removes them.

# What CMake or the desktop entry cannot carry in the prefix's path.
function(corvane_check_prefix prefix)
  if(prefix MATCHES ";")
    message(FATAL_ERROR "Corvane cannot be installed under ${prefix}: CMake reads the ; in it as a separator "
      "between paths and would put files in other folders. Nothing was installed.")
  endif()
  # The entry names the program by its full path, and its values cannot hold control characters.
  string(ASCII 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 127
    controls)
  if(prefix MATCHES "[\"`$%\\${controls}]")
    message(FATAL_ERROR "Corvane cannot be installed under ${prefix}: its desktop entry cannot name a program "
      "in a folder whose path holds \", `, $, %, \\, a line break or another control character. Nothing was "
      "installed.")
  endif()
endfunction()

if(CMAKE_INSTALL_PREFIX STREQUAL "")
  message(FATAL_ERROR "Corvane cannot be installed without a prefix: give one, such as /usr/local. Nothing was "
    "installed.")
endif()
# CMake would take it for the home folder in some steps and for a folder named ~ in others.
if(CMAKE_INSTALL_PREFIX MATCHES "^~")
  message(FATAL_ERROR "Corvane cannot be installed under ${CMAKE_INSTALL_PREFIX}: CMake does not read a leading ~ "
    "as the home folder; name the folder in full (a shell does so for --prefix ~/.local when the ~ is not "
    "quoted). Nothing was installed.")
endif()
# Checked as given, before making it absolute reads a \ as a folder separator.
corvane_check_prefix("${CMAKE_INSTALL_PREFIX}")
# A relative prefix is taken from the current folder, as CMake installs into it. Made absolute here,
# it is the prefix of every later step: the uninstaller's list and the desktop entry name it whole.
if(NOT IS_ABSOLUTE "${CMAKE_INSTALL_PREFIX}")
  get_filename_component(CMAKE_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
  corvane_check_prefix("${CMAKE_INSTALL_PREFIX}")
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

# CMake makes the folders it installs into as the umask says, which under umask 077 (and sudo keeps
# the user's) would keep the program from every other user. The folders this install makes, the
# prefix and the missing folders above it included, are made here open to every user; those that
# were there stay as they are.
function(corvane_make_folder path)
  if(path STREQUAL "" OR IS_DIRECTORY "${path}")
    return()
  endif()
  get_filename_component(parent "${path}" DIRECTORY)
  corvane_make_folder("${parent}")
  file(MAKE_DIRECTORY "${path}")
  file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
endfunction()
foreach(folder IN LISTS CORVANE_INSTALL_FOLDERS)
  corvane_make_folder("$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${folder}")
endforeach()
