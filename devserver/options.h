// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Command line of norvelo-devserver.

#include "devserver/account_store.h"
#include "devserver/nat_personality.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <vector>

namespace norvelo::devserver {

struct DevServerConfig {
    sockaddr_in tcp{};
    sockaddr_in udpFirst{};      // address echo and the change-port test
    sockaddr_in udpSecond{};     // port test, change-address test, relay set-up and relaying
    sockaddr_in udpChangePort{}; // answers the change-port test
    sockaddr_in udpChangeAddr{}; // answers the change-address test
    std::string database;        // a file, or ":memory:"
    HashStrength hashStrength = HashStrength::Interactive;
    std::uint16_t minClientVersion = kClientVersionCode;
    std::size_t firstPageLimit = 100;
    std::size_t sampleAccounts = 0; // made-up users added to the directory at start
    std::string portFile;           // where the bound ports are written, when set
    std::map<std::uint16_t, NatPersonality> natPersonalities; // by the client's UDP port
    // Limits that keep one misbehaving client (or a flood of them) from taking the server.
    std::size_t maxConnections = 1024;
    std::size_t maxConnectionsPerAddress = 64;
    // To complete the first frame. A client opens its link at start and sends nothing until
    // the user logs in or makes an account, so this is as long as a user may read the login
    // dialog; the caps above bound what idle links can hold.
    std::chrono::milliseconds firstFrameTimeout{600000};
    std::size_t maxEchoSources = 8192;

    static DevServerConfig defaults(const std::string& programPath);
};

struct ParsedOptions {
    DevServerConfig config;
    bool showHelp = false;
    std::string error; // not empty when the command line is wrong
};

ParsedOptions ParseOptions(int argc, const char* const* argv);
std::string UsageText();

} // namespace norvelo::devserver
