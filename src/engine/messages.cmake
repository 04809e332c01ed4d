# SPDX-License-Identifier: GPL-3.0-or-later
# The reliable text and sync channels.
target_sources(norvelo_engine PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/reliable_channel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/reliable_messages.cpp
    ${CMAKE_CURRENT_LIST_DIR}/reliable_wire.cpp)
