# SPDX-License-Identifier: GPL-3.0-or-later
# One sanitizer mode per build tree: AddressSanitizer with UndefinedBehaviorSanitizer (the test
# build), ThreadSanitizer (a second tree for the threaded modules), or the fuzz build, where every
# library carries libFuzzer's coverage instrumentation beside ASan and UBSan.
option(NORVELO_TSAN "Build with ThreadSanitizer" OFF)

if((NORVELO_SANITIZE AND NORVELO_TSAN) OR (NORVELO_FUZZ AND NORVELO_TSAN))
    message(FATAL_ERROR "ThreadSanitizer cannot be combined with AddressSanitizer or the fuzz build")
endif()
if(NORVELO_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "the fuzz build needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
endif()

add_library(norvelo_sanitizers INTERFACE)
if(NORVELO_FUZZ)
    # Undefined behaviour stops the run, so the fuzzer reports it as a crash with its input.
    # Some optimisation keeps the executions per second up; assertions stay on.
    target_compile_options(norvelo_sanitizers INTERFACE
        -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
        -fno-sanitize-recover=undefined -O1)
    target_link_options(norvelo_sanitizers INTERFACE -fsanitize=address,undefined)
elseif(NORVELO_SANITIZE)
    target_compile_options(norvelo_sanitizers INTERFACE
        -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(norvelo_sanitizers INTERFACE -fsanitize=address,undefined)
elseif(NORVELO_TSAN)
    target_compile_options(norvelo_sanitizers INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(norvelo_sanitizers INTERFACE -fsanitize=thread)
endif()
