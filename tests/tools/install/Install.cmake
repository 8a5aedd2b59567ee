# cmake -DBUILD_DIR=<build tree> -DSTAGE=<folder> -DHOME_DIR=<folder> -DCHECKS=<program>
#       -DINSTALLER=<tools/install.sh> -P Install.cmake
# Installs the build tree into STAGE (as DESTDIR) with the configured prefix,
# through the README's installer, then runs the checks against the staged
# files. The installer runs with a umask that lets nobody else read what it
# creates, as a careful administrator's root may have.
file(REMOVE_RECURSE "${STAGE}" "${HOME_DIR}")
file(MAKE_DIRECTORY "${HOME_DIR}")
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
