# Compiler settings shared by every target of the project's own code.
#
# Floating point: never -ffast-math or -Ofast. The filters' tiny-value guards,
# (y - 1e-20) + 1e-20, and the NaN handling of the table readers depend on
# strict IEEE evaluation, and -ffp-contract=off keeps single-precision steps
# in the order they are written (no fused multiply-adds).

add_library(zorbex_code_options INTERFACE)
target_compile_options(zorbex_code_options INTERFACE
    -Wall -Wextra -Wno-unused-parameter -ffp-contract=off -fno-fast-math)

add_library(zorbex_sanitizers INTERFACE)
set(ZORBEX_TSAN OFF)
# Sanitizer builds compile at -Og and keep line tables only (-g1). They exist
# to run the tests on instrumented code; the product's speed is measured by
# the Release build's benchmarks. Instrumented, the optimisers' inlining and
# unrolling only multiplied the checks to compile: at -O2 an amplifier chain
# file took 442 s and 6.3 GB, a generated chain file takes 36 s at -O1 and
# 10 s at -Og, a window test file 59 s at -O2 and 20 s at -Og. The checks are
# the same at every level (at -Og fewer locals leave memory, so if anything
# ASan sees more), and with strict IEEE arithmetic (see above) the results
# are the same as at -O2. A report's stack still names every function, file
# and line; full debug information was close to half of the compile time and
# memory of the large files.
if(ZORBEX_SANITIZE STREQUAL "thread")
    set(ZORBEX_TSAN ON)
    target_compile_options(zorbex_sanitizers INTERFACE -fsanitize=thread -fno-omit-frame-pointer -Og -g1)
    target_link_options(zorbex_sanitizers INTERFACE -fsanitize=thread)
    # JUCE's own synchronisation must be visible to the race detector.
    foreach(lib zorbex_juce_base zorbex_juce_gui)
        target_compile_options(${lib} PRIVATE -fsanitize=thread -fno-omit-frame-pointer -Og -g1)
    endforeach()
elseif(ZORBEX_SANITIZE)
    target_compile_options(zorbex_sanitizers INTERFACE
        -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined -Og -g1)
    target_link_options(zorbex_sanitizers INTERFACE -fsanitize=address,undefined)
    # JUCE itself is instrumented for memory errors only (its GUI unity
    # file: 130 s at -O1, 80 s at -Og).
    foreach(lib zorbex_juce_base zorbex_juce_gui)
        target_compile_options(${lib} PRIVATE -fsanitize=address -fno-omit-frame-pointer -Og -g1)
    endforeach()
endif()

# zorbex_add_layer(<name> [DEPENDS <targets>...])
# One static library per product layer, built from every .cpp in the calling
# directory (sub-folders included). Headers are included as "<layer>/<file>.h"
# from the repository root.
function(zorbex_add_layer name)
    cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    if(NOT sources)
        # A layer with headers only (or nothing yet) is an interface library.
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}")
        target_link_libraries(${name} INTERFACE ${ARG_DEPENDS} zorbex_sanitizers)
        return()
    endif()
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name}
        PUBLIC ${ARG_DEPENDS} zorbex_sanitizers
        PRIVATE zorbex_code_options)
endfunction()

# Options for a build-time generator: always optimised, never sanitised, so
# the generators stay fast in Debug and sanitizer builds.
function(zorbex_generator_options target)
    target_compile_options(${target} PRIVATE -O2 -Wall -Wextra -ffp-contract=off -fno-fast-math)
    target_compile_features(${target} PRIVATE cxx_std_20)
endfunction()
