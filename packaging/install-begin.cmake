# The first install step: notes which of the folders the install puts files in
# (CORVANE_INSTALL_FOLDERS, relative to the prefix) are not there yet, nor the folders above them up
# to the prefix itself ("."), in corvane_made_folders, for the uninstaller that the last step leaves.
# A staged install (DESTDIR, as for the package) gets no uninstaller: whatever installs the staged
# files removes them.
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
