# SPDX-License-Identifier: GPL-3.0-or-later
norvelo_test(norvelo_links_test LABEL engine
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/nat_verdict_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/peer_link_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/peer_link_mend_test.cpp
    LIBS norvelo_engine norvelo_test_fakes)
