# SPDX-License-Identifier: GPL-3.0-or-later
norvelo_test(norvelo_protocol_server_test LABEL protocol
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/frame_codec_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/server_commands_test.cpp
    LIBS norvelo_protocol)
