# SPDX-License-Identifier: GPL-3.0-or-later
# norvelo_library(<name> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
function(norvelo_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name}
        PUBLIC ${ARG_PUBLIC_LIBS}
        PRIVATE ${ARG_PRIVATE_LIBS} norvelo_warnings norvelo_sanitizers)
endfunction()

# A build tree that runs only some labels (the ThreadSanitizer tree) lists them here and leaves
# the other tests out of its default build.
set(NORVELO_TEST_LABELS "" CACHE STRING "Only build the tests of these labels (empty: all)")

# norvelo_test(<name> LABEL <label> SOURCES ... [LIBS ...])
# One GoogleTest executable per module; each test case becomes a CTest test carrying the label.
function(norvelo_test name)
    cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main
        norvelo_warnings norvelo_sanitizers)
    if(NORVELO_TEST_LABELS AND NOT ARG_LABEL IN_LIST NORVELO_TEST_LABELS)
        set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
        return()
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT}
                   ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
