// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/server_addresses.h"

#include "platform/udp_socket.h"

#include <arpa/inet.h>
#include <cstdlib>

#ifndef NORVELO_DEFAULT_SERVER1
// Builds the server's three socket addresses from two text settings, falling back to loopback
// addresses unless the build defines others. The first setting yields both the TCP command link
// and the primary UDP address, the second the secondary UDP address. Either both settings parse or
// nothing is returned.
#define NORVELO_DEFAULT_SERVER1 "127.0.0.1"
#endif
#ifndef NORVELO_DEFAULT_SERVER2
#define NORVELO_DEFAULT_SERVER2 "127.0.0.2"
#endif

namespace norvelo {

std::optional<ServerAddresses> LoadServerAddresses(const char* server1, const char* server2,
                                                   std::string* error)
{
    // A null pointer, as getenv gives for an unset variable, and an empty string both select the
    // default.
    const std::string first = server1 && *server1 ? server1 : NORVELO_DEFAULT_SERVER1;
    const std::string second = server2 && *server2 ? server2 : NORVELO_DEFAULT_SERVER2;
    const auto command = ParseHostPort(first, kCommandLinkPort);
    const auto secondary = ParseHostPort(second, kServerUdpPort);
    if (!command || !secondary) {
        // When both settings fail, the message names the first.
        if (error)
            *error = "cannot read the server address " + (command ? second : first);
        return std::nullopt;
    }
    ServerAddresses out;
    out.commandLink = *command;
    // A port in the first setting applies to the command link alone; UDP keeps kServerUdpPort.
    out.primaryUdp = MakeAddress(command->sin_addr.s_addr, kServerUdpPort);
    out.secondaryUdp = *secondary;
    return out;
}

std::optional<ServerAddresses> LoadServerAddressesFromEnvironment(std::string* error)
{
    return LoadServerAddresses(std::getenv("NORVELO_SERVER1"), std::getenv("NORVELO_SERVER2"),
                               error);
}

} // namespace norvelo
