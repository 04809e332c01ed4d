// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/machine_states.h"

#include <ostream>

namespace norvelo {

namespace {

// Prints an engine state as its bare number: the stream operators all pass their value to this one
// template. The cast is needed because a scoped enum does not convert to a number by itself.
// WaitRelayedKeepAlive prints 14 for machine A and 29 for B.
template <typename State> std::ostream& printNumber(std::ostream& out, State state)
{
    return out << static_cast<std::uint32_t>(state);
}

} // namespace

std::ostream& operator<<(std::ostream& out, ServerLinkState state)
{
    return printNumber(out, state);
}
std::ostream& operator<<(std::ostream& out, NatTestState state)
{
    return printNumber(out, state);
}
std::ostream& operator<<(std::ostream& out, PeerLinkStateA state)
{
    return printNumber(out, state);
}
std::ostream& operator<<(std::ostream& out, PeerLinkStateB state)
{
    return printNumber(out, state);
}
std::ostream& operator<<(std::ostream& out, CallState state)
{
    return printNumber(out, state);
}

std::ostream& operator<<(std::ostream& out, VideoState state)
{
    return printNumber(out, state);
}

} // namespace norvelo
