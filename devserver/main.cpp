// SPDX-License-Identifier: GPL-3.0-or-later
// norvelo-devserver: the central server's commands and UDP side, for tests and local use.

#include "devserver/dev_server.h"
#include "devserver/options.h"
#include "platform/log.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// Parses the command line, starts the server and runs it until SIGINT or SIGTERM. The handler only
// writes one byte to the server's stop descriptor, which it finds in this global; -1 means none is
// set yet. The exit status is 0 after help or a stop, 1 when start or polling fails, and 2 for a
// wrong command line.
volatile std::sig_atomic_t g_stopFd = -1;

extern "C" void onStopSignal(int)
{
    const char byte = 1;
    if (g_stopFd >= 0 && write(g_stopFd, &byte, 1) < 0) {
    }
}

} // namespace

int main(int argc, char** argv)
{
    using namespace norvelo::devserver;
    ParsedOptions options = ParseOptions(argc, argv);
    if (options.showHelp) {
        std::fputs(UsageText().c_str(), stdout);
        return 0;
    }
    if (!options.error.empty()) {
        std::fprintf(stderr, "norvelo-devserver: %s\n%s", options.error.c_str(),
                     UsageText().c_str());
        return 2;
    }
    DevServer server(std::move(options.config));
    std::string error;
    if (!server.start(error)) {
        std::fprintf(stderr, "norvelo-devserver: %s\n", error.c_str());
        return 1;
    }
    // Set before the handlers are installed, so the first signal they catch finds the descriptor
    // in place.
    g_stopFd = server.stopDescriptor();
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A write to a peer that has gone then fails with EPIPE instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    return server.run() ? 0 : 1;
}
