# SPDX-License-Identifier: GPL-3.0-or-later
# The command link's frame codec and the server command layouts, shared by client and devserver.
target_sources(norvelo_protocol PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/frame_codec.cpp
    ${CMAKE_CURRENT_LIST_DIR}/server_commands.cpp)
