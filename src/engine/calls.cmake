# SPDX-License-Identifier: GPL-3.0-or-later
# The call state machine.
target_sources(norvelo_engine PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/call_machine.cpp
    ${CMAKE_CURRENT_LIST_DIR}/call_receive.cpp)
