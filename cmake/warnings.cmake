# SPDX-License-Identifier: GPL-3.0-or-later
option(NORVELO_WERROR "Treat compiler warnings as errors" OFF)
add_library(norvelo_warnings INTERFACE)
target_compile_options(norvelo_warnings INTERFACE -Wall -Wextra -Wpedantic)
if(NORVELO_WERROR)
    target_compile_options(norvelo_warnings INTERFACE -Werror)
endif()
