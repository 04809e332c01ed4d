// SPDX-License-Identifier: GPL-3.0-or-later
// The idle cost of a logged-in client: a whole headless client (engine, command link, links,
// calls, messages, voice, video, transfers) against a development server in this process,
// logged in with a number of friends who are not online, left alone for a while. Prints, for
// every thread of the process, the CPU it used as a percentage of one core and its wake-ups per
// second (voluntary and involuntary context switches), then the client's total. The server's
// and this program's own threads are listed apart and left out of the total.
//
//   idle_bench [--friends N] [--seconds S] [--settle S]
#include "devserver/devserver_harness.h"
#include "engine/user_id.h"
#include "support/test_client.h"
#include "support/wait.h"

#include <dirent.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using namespace norvelo;
using namespace norvelo::test;
namespace ds = devserver::testing;
using namespace std::chrono_literals;

// Answers every send at once and keeps nothing: a long run must not grow a record of the
// friend-list refreshes.
class NullUiSink final : public UiSink {
public:
    void post(UiMsg, std::uintptr_t, std::intptr_t, std::span<const std::uint8_t>) override {}
    std::intptr_t send(UiMsg, std::uintptr_t, std::intptr_t, std::span<const std::uint8_t>) override
    {
        return 1;
    }
};

struct ThreadSample {
    std::string name;
    double cpuSeconds = 0;
    std::uint64_t switches = 0;
};

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Time on the CPU: schedstat's nanoseconds where the kernel keeps them, else stat's user and
// system clock ticks (a hundredth of a second each, too coarse for short runs).
double cpuSecondsOf(const std::string& dir)
{
    if (const std::string sched = readFile(dir + "/schedstat"); !sched.empty())
        return static_cast<double>(std::strtoull(sched.c_str(), nullptr, 10)) / 1e9;
    const std::string stat = readFile(dir + "/stat");
    // Fields after the name in parentheses, which may itself hold spaces.
    const auto close = stat.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14)
            utime = std::strtoull(field.c_str(), nullptr, 10);
        if (i == 15) {
            stime = std::strtoull(field.c_str(), nullptr, 10);
            break;
        }
    }
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

std::uint64_t switchesOf(const std::string& dir)
{
    std::istringstream status(readFile(dir + "/status"));
    std::string line;
    std::uint64_t total = 0;
    while (std::getline(status, line)) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
            line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
            total += std::strtoull(line.c_str() + line.find(':') + 1, nullptr, 10);
    }
    return total;
}

std::map<int, ThreadSample> sampleThreads()
{
    std::map<int, ThreadSample> out;
    DIR* d = ::opendir("/proc/self/task");
    if (!d)
        return out;
    while (const dirent* e = ::readdir(d)) {
        const int tid = std::atoi(e->d_name);
        if (tid <= 0)
            continue;
        const std::string dir = std::string("/proc/self/task/") + e->d_name;
        ThreadSample s;
        s.name = readFile(dir + "/comm");
        if (!s.name.empty() && s.name.back() == '\n')
            s.name.pop_back();
        s.cpuSeconds = cpuSecondsOf(dir);
        s.switches = switchesOf(dir);
        out[tid] = s;
    }
    ::closedir(d);
    return out;
}

std::set<int> threadIds()
{
    std::set<int> ids;
    for (const auto& [tid, s] : sampleThreads())
        ids.insert(tid);
    return ids;
}

int argument(int argc, char** argv, const char* name, int fallback)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return std::atoi(argv[i + 1]);
    return fallback;
}

} // namespace

int main(int argc, char** argv)
{
    const int friends = argument(argc, argv, "--friends", 100);
    const int seconds = argument(argc, argv, "--seconds", 60);
    const int settle = argument(argc, argv, "--settle", 5);

    ds::ServerRunner server;
    ServerAddresses servers;
    servers.commandLink = server.tcp();
    servers.primaryUdp = server.udpFirst();
    servers.secondaryUdp = server.udpSecond();
    // Whatever runs before the client is the harness's: this thread and the server's.
    const std::set<int> harness = threadIds();

    const auto dir = std::filesystem::temp_directory_path() /
                     ("norvelo_idle_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    NullUiSink ui;
    {
        TestClient::Setup setup;
        setup.servers = servers;
        setup.id = "idlebench";
        setup.dataFolder = dir.string();
        setup.ui = &ui;
        TestClient client(std::move(setup));
        client.start();
        client.createAccount("secret");
        client.logIn("secret");
        if (client.engine().serverLinkState() != ServerLinkState::ServerLoggedIn) {
            std::fprintf(stderr, "idle_bench: the client did not log in\n");
            return 1;
        }
        // Friends whom the server cannot reach: their link machines keep looking them up, the
        // steady state of a user whose friends are mostly away.
        for (int i = 0; i < friends; ++i) {
            char id[16];
            std::snprintf(id, sizeof id, "away%04d", i);
            client.befriend(id);
        }
        const bool natDone = waitUntil(
            [&] {
                EngineLockGuard guard(client.engine().lock());
                const LocalUserRecord* me = client.engine().localUser();
                return me && me->NatTestState == NatTestState::Finished;
            },
            30s);
        if (!natDone)
            std::fprintf(stderr, "idle_bench: the NAT test did not finish; measuring anyway\n");
        std::this_thread::sleep_for(std::chrono::seconds(settle));

        const auto before = sampleThreads();
        const auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        const auto after = sampleThreads();
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

        std::printf("idle client, %d friends away, %.1f s\n", friends, elapsed);
        std::printf("%-8s %-16s %9s %11s\n", "tid", "thread", "CPU %", "wake-ups/s");
        double clientCpu = 0, harnessCpu = 0, clientWakes = 0, harnessWakes = 0;
        for (const auto& [tid, a] : after) {
            const auto b = before.find(tid);
            const double cpu = a.cpuSeconds - (b != before.end() ? b->second.cpuSeconds : 0);
            const double wakes =
                static_cast<double>(a.switches - (b != before.end() ? b->second.switches : 0));
            const bool ours = harness.count(tid) != 0;
            const double cpuPercent = 100.0 * cpu / elapsed;
            const double wakesPerSecond = wakes / elapsed;
            std::printf("%-8d %-16s %9.3f %11.1f%s\n", tid, a.name.c_str(), cpuPercent,
                        wakesPerSecond, ours ? "  (harness)" : "");
            (ours ? harnessCpu : clientCpu) += cpuPercent;
            (ours ? harnessWakes : clientWakes) += wakesPerSecond;
        }
        std::printf("client total: %.3f %% of one core, %.1f wake-ups/s "
                    "(target: at most 0.5 %% and 60/s)\n",
                    clientCpu, clientWakes);
        std::printf("harness (server and this program): %.3f %%, %.1f wake-ups/s\n", harnessCpu,
                    harnessWakes);
        client.stop();
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
