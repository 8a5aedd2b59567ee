# Run by CTest before the tests (a directory's TEST_INCLUDE_FILES): adds one
# CTest test per GoogleTest suite of one test program.
#
# A suite's tests run in one process. Starting an instrumented test program
# costs far more than most of its tests (the shadow memory, the leak check at
# exit, JUCE's start-up): with a process per test, starting programs was most
# of what the sanitizer run spent on the small suites. A failing test is still
# named in the output, and a single test runs with
#   <program> --gtest_filter=Suite.Test
#
# Set by the including file:
#   zorbex_test_program      the test program
#   zorbex_test_list         where the list of suites is kept between runs
#   zorbex_test_directory    the tests' working directory
#   zorbex_test_environment  the tests' environment (a list of NAME=value)
#   zorbex_test_include      the including file (a newer one rebuilds the list)

if(NOT EXISTS "${zorbex_test_program}")
    get_filename_component(zorbex_name "${zorbex_test_program}" NAME)
    add_test("${zorbex_name}_NOT_BUILT" "${zorbex_name}_NOT_BUILT")
    return()
endif()

if(NOT EXISTS "${zorbex_test_list}"
   OR NOT "${zorbex_test_list}" IS_NEWER_THAN "${zorbex_test_program}"
   OR NOT "${zorbex_test_list}" IS_NEWER_THAN "${zorbex_test_include}"
   OR NOT "${zorbex_test_list}" IS_NEWER_THAN "${CMAKE_CURRENT_LIST_FILE}")
    execute_process(
        COMMAND "${zorbex_test_program}" --gtest_list_tests
        WORKING_DIRECTORY "${zorbex_test_directory}"
        TIMEOUT 120
        OUTPUT_VARIABLE zorbex_listing
        ERROR_VARIABLE zorbex_errors
        RESULT_VARIABLE zorbex_result)
    if(NOT zorbex_result EQUAL 0)
        message(FATAL_ERROR "Listing the tests of ${zorbex_test_program} failed (${zorbex_result}):\n"
                            "${zorbex_listing}\n${zorbex_errors}")
    endif()

    # Suite lines name the suite and end in a dot ("Suite." or, for typed and
    # parameterised suites, "Prefix/Suite/0."), possibly followed by a
    # comment; test lines are indented. The suite's size is its cost, so that
    # CTest starts the largest suites first.
    string(REPLACE ";" "," zorbex_listing "${zorbex_listing}")
    string(REPLACE "\n" ";" zorbex_lines "${zorbex_listing}")
    set(zorbex_suites "")
    set(zorbex_suite "")
    foreach(zorbex_line IN LISTS zorbex_lines)
        if(zorbex_line MATCHES "^([A-Za-z0-9_/]+)\\.( .*)?$")
            set(zorbex_suite "${CMAKE_MATCH_1}")
            list(APPEND zorbex_suites "${zorbex_suite}")
            set(zorbex_size_${zorbex_suite} 0)
        elseif(zorbex_line MATCHES "^  [A-Za-z0-9_/]" AND NOT zorbex_suite STREQUAL "")
            math(EXPR zorbex_size_${zorbex_suite} "${zorbex_size_${zorbex_suite}} + 1")
        endif()
    endforeach()

    # A suite named *InputFocus moves the X input focus and checks where it
    # goes: the focus is one per display, and the window tests running
    # beside would take it meanwhile. Such a suite runs alone.
    set(zorbex_content "")
    foreach(zorbex_suite IN LISTS zorbex_suites)
        set(zorbex_serial FALSE)
        if(zorbex_suite MATCHES "InputFocus$")
            set(zorbex_serial TRUE)
        endif()
        string(APPEND zorbex_content
            "add_test([==[${zorbex_suite}]==] [==[${zorbex_test_program}]==] [==[--gtest_filter=${zorbex_suite}.*]==])\n"
            "set_tests_properties([==[${zorbex_suite}]==] PROPERTIES\n"
            "    WORKING_DIRECTORY [==[${zorbex_test_directory}]==]\n"
            "    ENVIRONMENT [==[${zorbex_test_environment}]==]\n"
            "    COST ${zorbex_size_${zorbex_suite}}\n"
            "    RUN_SERIAL ${zorbex_serial}\n"
            "    SKIP_RETURN_CODE 77\n"
            "    TIMEOUT 1800)\n")
    endforeach()
    file(WRITE "${zorbex_test_list}" "${zorbex_content}")
endif()

include("${zorbex_test_list}")
