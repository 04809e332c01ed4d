# SPDX-License-Identifier: GPL-3.0-or-later
add_library(norvelo_sanitizers INTERFACE)
if(NORVELO_SANITIZE)
    target_compile_options(norvelo_sanitizers INTERFACE
        -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(norvelo_sanitizers INTERFACE -fsanitize=address,undefined)
endif()
