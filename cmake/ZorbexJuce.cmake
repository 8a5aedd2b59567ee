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

# Debian's JUCE decodes PNG and JPEG with the system libraries.
if(TARGET juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    target_link_libraries(zorbex_juce_gui PUBLIC juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
endif()
