# GoogleTest programs as CTest tests. On Linux every test case is a test of
# its own (found by running the program with --gtest_list_tests). Under Wine
# each test is a Windows process start, about a second apiece, so there the
# program runs whole as one test: the same cases, in a tenth of the time, with
# GoogleTest's own report naming any that fail.
#
#   add_gtest_program(target [DISCOVERY_TIMEOUT s] [PROPERTIES name value ...])
include(GoogleTest)
function(add_gtest_program target)
    cmake_parse_arguments(arg "" "DISCOVERY_TIMEOUT" "PROPERTIES" ${ARGN})
    if(NOT arg_DISCOVERY_TIMEOUT)
        set(arg_DISCOVERY_TIMEOUT 30)
    endif()
    if(WIN32)
        add_test(NAME ${target} COMMAND ${target})
        if(arg_PROPERTIES)
            set_tests_properties(${target} PROPERTIES ${arg_PROPERTIES})
        endif()
    elseif(arg_PROPERTIES)
        gtest_discover_tests(${target} DISCOVERY_TIMEOUT ${arg_DISCOVERY_TIMEOUT} PROPERTIES ${arg_PROPERTIES})
    else()
        gtest_discover_tests(${target} DISCOVERY_TIMEOUT ${arg_DISCOVERY_TIMEOUT})
    endif()
endfunction()
