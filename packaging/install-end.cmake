# The last install step: leaves the uninstaller in the prefix with the list of what the install put
# there: every file it installed and the folders it made (corvane_made_folders, from the first
# step). Installing again into the same prefix adds to the list, so the uninstaller still removes
# what an earlier install put there. Set before: CORVANE_UNINSTALLER (the script) and
# CORVANE_UNINSTALLER_DIR (its folder, relative to the prefix) and CORVANE_BUILD_DIR.

# Once this step is done CMake writes its own list of what it installed in the build folder. Run as
# root (`sudo cmake --install build`) it would make that file root's, and the user's next install
# could not write it: it is made here and given to whoever owns the build folder.
if(CMAKE_INSTALL_COMPONENT)
  set(manifest "${CORVANE_BUILD_DIR}/install_manifest_${CMAKE_INSTALL_COMPONENT}.txt")
else()
  set(manifest "${CORVANE_BUILD_DIR}/install_manifest.txt")
endif()
if(NOT IS_SYMLINK "${manifest}")
  file(TOUCH "${manifest}")
  execute_process(COMMAND chown --no-dereference "--reference=${CORVANE_BUILD_DIR}" "${manifest}"
    OUTPUT_QUIET ERROR_QUIET)
endif()

if(NOT "$ENV{DESTDIR}" STREQUAL "")
  return()
endif()
set(record "${CMAKE_INSTALL_PREFIX}/${CORVANE_UNINSTALLER_DIR}/uninstall.list")
set(files "${CORVANE_UNINSTALLER_DIR}/uninstall" "${CORVANE_UNINSTALLER_DIR}/uninstall.list")
set(folders ${corvane_made_folders})
if(EXISTS "${record}")
  file(STRINGS "${record}" earlier)
  foreach(line IN LISTS earlier)
    if(line MATCHES "^file (.+)$")
      list(APPEND files "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^folder (.+)$")
      list(APPEND folders "${CMAKE_MATCH_1}")
    endif()
  endforeach()
endif()
string(LENGTH "${CMAKE_INSTALL_PREFIX}/" prefix_length)
foreach(path IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
  string(FIND "${path}" "${CMAKE_INSTALL_PREFIX}/" at)
  if(NOT at EQUAL 0)
    message(FATAL_ERROR "${path} is installed outside the prefix, where the uninstaller would not find it")
  endif()
  string(SUBSTRING "${path}" ${prefix_length} -1 relative)
  list(APPEND files "${relative}")
endforeach()
list(REMOVE_DUPLICATES files)
list(REMOVE_DUPLICATES folders)
# A folder comes after every folder inside it.
list(SORT folders ORDER DESCENDING)
set(text "")
foreach(path IN LISTS files)
  string(APPEND text "file ${path}\n")
endforeach()
foreach(path IN LISTS folders)
  string(APPEND text "folder ${path}\n")
endforeach()
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${CORVANE_UNINSTALLER_DIR}" TYPE PROGRAM
  FILES "${CORVANE_UNINSTALLER}" RENAME uninstall)
file(WRITE "${record}" "${text}")
file(CHMOD "${record}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
# Said as a command to paste into a shell: quoted where the path holds more than plain characters.
set(uninstaller "${CMAKE_INSTALL_PREFIX}/${CORVANE_UNINSTALLER_DIR}/uninstall")
if(uninstaller MATCHES "[^A-Za-z0-9_./+:@,=-]")
  string(REPLACE "'" "'\\''" uninstaller "${uninstaller}")
  set(uninstaller "'${uninstaller}'")
endif()
message(STATUS "Uninstall with: ${uninstaller}")
