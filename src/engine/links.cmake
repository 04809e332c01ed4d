# SPDX-License-Identifier: GPL-3.0-or-later
# The NAT test and the peer links.
target_sources(norvelo_engine PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/nat_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/peer_links.cpp
    ${CMAKE_CURRENT_LIST_DIR}/peer_link_receive.cpp)
