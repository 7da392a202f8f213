# Run by cpack once the install is staged, before the package is made (CPACK_PRE_BUILD_SCRIPTS).
# CPack makes the staging folder and the folders of the prefix in it (usr) itself, as the umask
# says: made under umask 077, the package would hold a usr that no other user can enter. They are
# 0755, as the folders the install makes below them.
set(folder "${CPACK_TEMPORARY_DIRECTORY}")
set(folders "${folder}")
string(REPLACE "/" ";" parts "${CPACK_PACKAGING_INSTALL_PREFIX}")
foreach(part IN LISTS parts)
  if(NOT part STREQUAL "")
    string(APPEND folder "/${part}")
    list(APPEND folders "${folder}")
  endif()
endforeach()
file(CHMOD ${folders} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
  WORLD_EXECUTE)
