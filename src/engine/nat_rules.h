// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace norvelo {

enum class NatType : std::uint16_t {
    Unknown = 0,
    NatBlocked = 1,
    NatSecondServerSilent = 2,
    NatOpen = 3,
    NatFullCone = 4,
    NatSymmetric = 5,
    NatRestricted = 6,
    NatPortRestricted = 7,
};

// Whether two clients may try a direct path: not when either side is blocked, nor when both
// sides are among the types that cannot take an unsolicited datagram (2, 5 and 7).
inline std::uint32_t DirectAllowedRule(std::uint32_t mine, std::uint32_t his)
{
    if (mine == 1 || his == 1)
        return 0;
    if (mine == 2 || mine == 5 || mine == 7)
        return (his == 3 || his == 4 || his == 6) ? 1 : 0;
    return 1;
}

} // namespace norvelo
