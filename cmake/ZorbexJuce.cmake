# JUCE modules compiled once, into two static libraries, instead of JUCE's
# interface targets (which compile every module into every target that links
# them). Every translation unit of the project sees the same module set and
# configuration through zorbex_juce_config, so no class changes shape between
# libraries.
#
#   zorbex_juce_base : core, events, data structures, audio basics/formats, dsp
#   zorbex_juce_gui  : graphics, GUI, audio processors/devices/utils (+ base)

set(ZORBEX_JUCE_BASE_MODULES
    juce_core juce_events juce_data_structures juce_audio_basics juce_audio_formats juce_dsp)
set(ZORBEX_JUCE_GUI_MODULES
    juce_graphics juce_gui_basics juce_gui_extra juce_audio_processors juce_audio_devices juce_audio_utils)
set(ZORBEX_JUCE_ALL_MODULES ${ZORBEX_JUCE_BASE_MODULES} ${ZORBEX_JUCE_GUI_MODULES})

add_library(zorbex_juce_config INTERFACE)
target_include_directories(zorbex_juce_config SYSTEM INTERFACE "${JUCE_MODULES_DIR}")
target_compile_features(zorbex_juce_config INTERFACE cxx_std_20)
target_compile_definitions(zorbex_juce_config INTERFACE
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    $<IF:$<CONFIG:DEBUG>,DEBUG=1;_DEBUG=1,NDEBUG=1;_NDEBUG=1>
    LINUX=1
    JUCE_STANDALONE_APPLICATION=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_USE_DARK_SPLASH_SCREEN=1
    JUCE_INCLUDE_ZLIB_CODE=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_USE_LAME_AUDIO_FORMAT=0
    JUCE_USE_WINDOWS_MEDIA_FORMAT=0
    JUCE_USE_CURL=0
    JUCE_WEB_BROWSER=0
    JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
    JUCE_PLUGINHOST_VST3=0
    JUCE_PLUGINHOST_LADSPA=0
    JUCE_PLUGINHOST_LV2=0
    JUCE_PLUGINHOST_ARA=0
    JUCE_USE_CDREADER=0
    JUCE_USE_CDBURNER=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_ALSA=1
    JUCE_JACK=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_MODAL_LOOPS_PERMITTED=0)
foreach(module IN LISTS ZORBEX_JUCE_ALL_MODULES)
    target_compile_definitions(zorbex_juce_config INTERFACE JUCE_MODULE_AVAILABLE_${module}=1)
endforeach()
target_compile_definitions(zorbex_juce_config INTERFACE JUCE_MODULE_AVAILABLE_juce_audio_plugin_client=1)

function(zorbex_add_juce_library name)
    cmake_parse_arguments(ARG "" "" "MODULES;DEPENDS" ${ARGN})
    add_library(${name} STATIC)
    target_link_libraries(${name} PUBLIC zorbex_juce_config ${ARG_DEPENDS})
    foreach(module IN LISTS ARG_MODULES)
        get_target_property(sources ${module} INTERFACE_SOURCES)
        list(FILTER sources INCLUDE REGEX "\\.(c|cpp)$")
        target_sources(${name} PRIVATE ${sources})
        # System libraries and header-only helper targets; other modules are
        # provided by this or the other JUCE library.
        get_target_property(links ${module} INTERFACE_LINK_LIBRARIES)
        foreach(link IN LISTS links)
            if(link MATCHES "^juce_" AND NOT link MATCHES "_headers$")
                continue()
            endif()
            target_link_libraries(${name} PUBLIC ${link})
        endforeach()
    endforeach()
    # Third-party code: no project warnings, never fast-math.
    target_compile_options(${name} PRIVATE -w)
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()

zorbex_add_juce_library(zorbex_juce_base MODULES ${ZORBEX_JUCE_BASE_MODULES})
set_target_properties(zorbex_juce_base PROPERTIES EXCLUDE_FROM_ALL ON)
zorbex_add_juce_library(zorbex_juce_gui MODULES ${ZORBEX_JUCE_GUI_MODULES} DEPENDS zorbex_juce_base)
set_target_properties(zorbex_juce_gui PROPERTIES EXCLUDE_FROM_ALL ON)

# Debian's JUCE builds its image codecs against the system libpng and libjpeg
# instead of the copies bundled with the modules.
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
target_link_libraries(zorbex_juce_gui PUBLIC PNG::PNG JPEG::JPEG)

# The VST3 client is compiled from a copy of Debian's source with three changes,
# applied in this order (what each changes and why is written at its top):
# cmake/patches/juce-vst3-client-run-loops.patch, the client's shared event
# handler detached every open window of the plug-in from the host's run loop
# when one view was removed; cmake/patches/juce-vst3-client-bus-arrangements.patch,
# a refused bus arrangement left the plug-in on one input channel where the
# host feeds two, and it played silence; cmake/patches/juce-vst3-client-restored-values.patch,
# values queued for the host before a state restore were sent after it and
# undid it.
# The copy is made and patched here, at configure time; a source a patch
# does not apply to (another JUCE) stops the configuration.
function(zorbex_patch_vst3_client)
    find_program(ZORBEX_PATCH_COMMAND patch)
    if(NOT ZORBEX_PATCH_COMMAND)
        message(FATAL_ERROR "The program `patch` was not found: install Debian's patch package "
                            "(tools/setup-debian.sh). It applies cmake/patches/*.patch to the framework's VST3 client.")
    endif()
    set(client_dir "${JUCE_MODULES_DIR}/juce_audio_plugin_client")
    set(original "${client_dir}/VST3/juce_VST3_Wrapper.cpp")
    set(patch_files
        "${PROJECT_SOURCE_DIR}/cmake/patches/juce-vst3-client-run-loops.patch"
        "${PROJECT_SOURCE_DIR}/cmake/patches/juce-vst3-client-bus-arrangements.patch"
        "${PROJECT_SOURCE_DIR}/cmake/patches/juce-vst3-client-restored-values.patch")
    set(copy_dir "${PROJECT_BINARY_DIR}/juce_vst3_client")
    set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
        "${original}" ${patch_files})
    if(NOT EXISTS "${original}")
        message(FATAL_ERROR "The framework's VST3 client ${original} was not found (juce-modules-source).")
    endif()

    # Debian ships the file with CRLF line ends; the patch is kept with LF.
    file(READ "${original}" text)
    string(REPLACE "\r\n" "\n" text "${text}")
    file(MAKE_DIRECTORY "${copy_dir}/work" "${copy_dir}/VST3")
    file(WRITE "${copy_dir}/work/patched.cpp" "${text}")
    foreach(patch_file IN LISTS patch_files)
        file(RENAME "${copy_dir}/work/patched.cpp" "${copy_dir}/work/original.cpp")
        execute_process(
            COMMAND "${ZORBEX_PATCH_COMMAND}" --batch --forward --fuzz=0 --no-backup-if-mismatch --reject-file=-
                --output=patched.cpp original.cpp "${patch_file}"
            WORKING_DIRECTORY "${copy_dir}/work"
            RESULT_VARIABLE result
            OUTPUT_VARIABLE output
            ERROR_VARIABLE output)
        if(NOT result EQUAL 0)
            message(FATAL_ERROR "${patch_file} does not apply to ${original} (JUCE ${JUCE_VERSION}), after the "
                                "patches before it:\n${output}\n"
                                "It was made for Debian's juce-modules-source 7.0.5. If this JUCE already does "
                                "what the patch's first lines describe, drop the patch; otherwise remake it "
                                "against this source.")
        endif()
    endforeach()
    # Rewritten only when it changes, so a new configuration rebuilds nothing.
    file(COPY_FILE "${copy_dir}/work/patched.cpp" "${copy_dir}/VST3/juce_VST3_Wrapper.cpp" ONLY_IF_DIFFERENT)
    file(REMOVE_RECURSE "${copy_dir}/work")
    file(CONFIGURE OUTPUT "${copy_dir}/juce_audio_plugin_client_VST3.cpp"
        CONTENT "// The framework's VST3 client, patched (cmake/ZorbexJuce.cmake).\n#include \"VST3/juce_VST3_Wrapper.cpp\"\n")

    # The client target compiles the copy in place of Debian's file (its
    # other sources, each for another format, stay); the copy's own includes
    # ("../utility/...") are found beside the original.
    set(client_source "${client_dir}/juce_audio_plugin_client_VST3.cpp")
    get_target_property(sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
    list(FIND sources "${client_source}" index)
    if(index EQUAL -1)
        message(FATAL_ERROR "The framework's VST3 client target does not compile ${client_source}, "
                            "which the patched copy replaces: ${sources}")
    endif()
    list(REMOVE_AT sources ${index})
    list(INSERT sources ${index} "${copy_dir}/juce_audio_plugin_client_VST3.cpp")
    set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES "${sources}")
    target_include_directories(juce_audio_plugin_client_VST3 INTERFACE "${client_dir}/VST3")
endfunction()
zorbex_patch_vst3_client()
