// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string.h>

#include <cstdint>
#include <span>

namespace norvelo {

// Clears a buffer that held a secret; unlike memset it is not optimised away.
inline void SecureZero(std::span<std::uint8_t> bytes)
{
    if (!bytes.empty())
        explicit_bzero(bytes.data(), bytes.size());
}

} // namespace norvelo
