# SPDX-License-Identifier: GPL-3.0-or-later
norvelo_test(norvelo_messages_test LABEL engine
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/reliable_wire_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/reliable_channel_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/reliable_lossy_test.cpp
    LIBS norvelo_engine norvelo_test_fakes)
