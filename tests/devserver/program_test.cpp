// SPDX-License-Identifier: GPL-3.0-or-later
// The program itself: started on free ports, found through its port file, stopped by a signal.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "devserver_harness.h"

// Tests the devserver as a user would run it, and the lasting storage behind it. One test spawns
// the real program, polls its port file for the chosen ports, creates an account over TCP, then
// sends a signal and checks the exit status. The other runs the server twice in the test process
// on one database file and expects the second run to know the account.
extern char** environ;

namespace norvelo::devserver::testing {
namespace {

// Turns lines such as tcp=40001 into map entries and skips lines without an equals sign. A file
// that does not exist yet gives an empty map, so callers can simply poll.
std::map<std::string, int> readPorts(const std::string& path)
{
    std::map<std::string, int> out;
    std::ifstream f(path);
    std::string line;
    while (std::getline(f, line)) {
        const auto eq = line.find('=');
        if (eq != std::string::npos)
            out[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
    }
    return out;
}

bool waitExit(pid_t pid, int& status, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        // WNOHANG makes waitpid return at once while the child still runs, which lets the loop
        // keep to its deadline.
        if (waitpid(pid, &status, WNOHANG) == pid)
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

TEST(DevServerProgram, RunsOnFreePortsAndEndsCleanlyOnSignals)
{
    for (int sig : {SIGTERM, SIGINT}) {
        // mkdtemp replaces the X characters in place, so this must be a writable array.
        char dir[] = "/tmp/norvelo-devserver-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        const std::string portFile = std::string(dir) + "/ports";
        const std::string db = std::string(dir) + "/accounts.sqlite";
        std::vector<std::string> args = {NORVELO_DEVSERVER_PROGRAM,
                                         "--tcp",
                                         "127.0.0.1:0",
                                         "--udp1",
                                         "127.0.0.1:0",
                                         "--udp2",
                                         "127.0.0.2:0",
                                         "--change-port",
                                         "127.0.0.1:0",
                                         "--change-address",
                                         "127.0.0.3:0",
                                         "--db",
                                         db,
                                         "--light-hash",
                                         "--port-file",
                                         portFile};
        // These pointers refer to the strings in args, which must stay unchanged until the spawn;
        // the list ends with a null pointer as the call requires.
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);

        std::map<std::string, int> ports;
        // Waits up to about ten seconds. A missing or half-written file gives fewer than five
        // entries and is read again.
        for (int i = 0; i < 1000 && ports.size() < 5; ++i) {
            ports = readPorts(portFile);
            if (ports.size() < 5)
                std::this_thread::sleep_for(10ms);
        }
        ASSERT_EQ(ports.size(), 5u);
        EXPECT_GT(ports["tcp"], 0);

        TestConnection c(Loopback("127.0.0.1", static_cast<std::uint16_t>(ports["tcp"])));
        ASSERT_TRUE(c.connected());
        c.send(AccountRequest("dora", "pw"));
        auto reply = c.waitFor(ServerCommand::CmdCreateAccountReply);
        ASSERT_TRUE(reply);
        // Each run has a folder of its own, so the account is new both times.
        EXPECT_EQ(reply->body, Bytes{0});

        // The client connection is still open here, so the program has to end with a client
        // attached.
        kill(pid, sig);
        int status = 0;
        ASSERT_TRUE(waitExit(pid, status, 10s));
        // A process killed by the signal's default action would not count as exited, so this shows
        // that the program handled the signal and returned by itself.
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        std::remove(portFile.c_str());
        std::remove(db.c_str());
        rmdir(dir);
    }
}

TEST(DevServerProgram, KeepsAccountsInItsDatabaseFileAcrossRuns)
{
    char dir[] = "/tmp/norvelo-devserver-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string db = std::string(dir) + "/accounts.sqlite";
    for (int run = 0; run < 2; ++run) {
        DevServerConfig config = TestConfig();
        config.database = db;
        // Connection and server are destroyed at the end of each pass, connection first, so the
        // first server has stopped before the second opens the file.
        ServerRunner server(config);
        TestConnection c(server.tcp());
        c.send(AccountRequest("erik", "pw"));
        auto reply = c.waitFor(ServerCommand::CmdCreateAccountReply);
        ASSERT_TRUE(reply);
        // The first run creates the account and gets 0; the second gets 1 because erik is already
        // stored.
        EXPECT_EQ(reply->body, Bytes{static_cast<std::uint8_t>(run == 0 ? 0 : 1)});
    }
    std::remove(db.c_str());
    rmdir(dir);
}

} // namespace
} // namespace norvelo::devserver::testing
