# cmake -DBUILD_DIR=<build tree> -DSTAGE=<folder> -DHOME_DIR=<folder> -DCHECKS=<program>
#       -DINSTALLER=<tools/install.sh> -P Install.cmake
# Installs the build tree into STAGE (as DESTDIR) with the configured prefix,
# through the README's installer, then runs the checks against the staged
# files. The installer runs with a umask that lets nobody else read what it
# creates, as a careful administrator's root may have.
#
# Before that, the installer runs where another cmake than the one that
# configured the tree comes first: on the caller's PATH (a DESTDIR install),
# and on sudo's secure path (a user who is not root, through a stand-in
# sudo that installs into a stage of its own). The other cmake refuses to
# install; the tree's own one must do it.
file(REMOVE_RECURSE "${STAGE}" "${HOME_DIR}")
file(MAKE_DIRECTORY "${HOME_DIR}")

set(scratch "${STAGE}-commands")
file(REMOVE_RECURSE "${scratch}")
set(other_cmake_dir "${scratch}/other-cmake")
set(user_dir "${scratch}/user")
file(MAKE_DIRECTORY "${other_cmake_dir}" "${user_dir}")
file(WRITE "${other_cmake_dir}/cmake"
    "#!/bin/sh\necho \"another cmake than the one that configured the tree ran: $*\" >&2\nexit 3\n")
# A user who is not root (the chown of the install record is left out: the
# build tree stays as it is).
file(WRITE "${user_dir}/id"
    "#!/bin/sh\nif [ \"$1\" = -u ]; then echo 1000; else exec /usr/bin/id \"$@\"; fi\n")
file(WRITE "${user_dir}/sudo"
    "#!/bin/sh\n"
    "echo \"$*\" >> \"${scratch}/sudo.log\"\n"
    "[ \"$1\" = chown ] && exit 0\n"
    "exec env \"DESTDIR=${STAGE}-sudo\" \"PATH=${other_cmake_dir}:/usr/sbin:/usr/bin:/sbin:/bin\" \"$@\"\n")
foreach(command "${other_cmake_dir}/cmake" "${user_dir}/id" "${user_dir}/sudo")
    file(CHMOD "${command}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                        WORLD_READ WORLD_EXECUTE)
endforeach()

# install_case(<name> <PATH> <DESTDIR or ""> <stage the files go to>)
function(install_case name path destdir stage)
    file(REMOVE_RECURSE "${stage}")
    file(REMOVE "${scratch}/sudo.log")
    if(destdir STREQUAL "")
        set(destination "--unset=DESTDIR")
    else()
        set(destination "DESTDIR=${destdir}")
    endif()
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env "PATH=${path}" "${destination}" "${INSTALLER}" "${BUILD_DIR}"
        RESULT_VARIABLE installed)
    if(NOT installed EQUAL 0)
        message(FATAL_ERROR "${name}: the installer failed: ${installed}")
    endif()
    file(GLOB_RECURSE libraries "${stage}/*/Brasmoria Zorbex.so")
    if(NOT libraries)
        message(FATAL_ERROR "${name}: nothing was installed into ${stage}")
    endif()
    if(destdir STREQUAL "" AND NOT EXISTS "${scratch}/sudo.log")
        message(FATAL_ERROR "${name}: the installer did not go through sudo")
    endif()
    file(REMOVE_RECURSE "${stage}")
endfunction()
install_case("DESTDIR with another cmake first on the PATH" "${other_cmake_dir}:$ENV{PATH}" "${STAGE}-path"
    "${STAGE}-path")
install_case("a user through sudo" "${user_dir}:$ENV{PATH}" "" "${STAGE}-sudo")
file(REMOVE_RECURSE "${scratch}")

execute_process(
    COMMAND ${CMAKE_COMMAND} -E env "DESTDIR=${STAGE}"
        sh -c "umask 077 && exec \"$0\" \"$1\"" "${INSTALLER}" "${BUILD_DIR}"
    RESULT_VARIABLE installed)
if(NOT installed EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${installed}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env "HOME=${HOME_DIR}" "${CHECKS}" RESULT_VARIABLE checked)
if(NOT checked EQUAL 0)
    message(FATAL_ERROR "the installation checks failed: ${checked}")
endif()
