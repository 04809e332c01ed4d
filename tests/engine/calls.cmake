# SPDX-License-Identifier: GPL-3.0-or-later
norvelo_test(norvelo_calls_test LABEL engine
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/call_machine_test.cpp
    LIBS norvelo_engine norvelo_test_fakes)
