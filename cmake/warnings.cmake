# SPDX-License-Identifier: GPL-3.0-or-later
add_library(norvelo_warnings INTERFACE)
target_compile_options(norvelo_warnings INTERFACE -Wall -Wextra -Wpedantic)
