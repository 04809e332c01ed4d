// SPDX-License-Identifier: GPL-3.0-or-later
// File transfer between two engines on loopback: the throughput as a fraction of the pacing
// bound (one block of 1,024 bytes per 1 ms step), and the CPU both engines use meanwhile.
// Clean runs go straight between the engines; lossy and delayed runs go through the relay.
#include "fakes/lossy_relay.h"
#include "fakes/transfer_party.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace norvelo;
using namespace norvelo::test;
using namespace std::chrono_literals;

// 1,024 bytes in each of 1,000 steps a second.
constexpr double kPacingBound = 1024000.0; // payload bytes per second

// User plus system time of the whole process, all threads together. Only the difference between
// two calls is of use, and it includes the relay and this polling thread as well as the engines.
double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Polls every 2 ms, so a result can be noticed that much late. The condition is tested before the
// deadline, so one that already holds succeeds even when the limit has passed.
bool waitFor(const std::function<bool()>& done, std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

bool sameBytes(const std::filesystem::path& a, const std::filesystem::path& b)
{
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    // The form with both ends given also compares lengths: a copy that is a correct but shorter
    // prefix is unequal.
    return std::equal(std::istreambuf_iterator<char>(x), {}, std::istreambuf_iterator<char>(y));
}

// args: size in MiB, loss in per mille, one-way delay in ms.
void BM_FileTransfer(benchmark::State& state)
{
    const auto size = static_cast<std::size_t>(state.range(0)) << 20;
    const double loss = static_cast<double>(state.range(1)) / 1000.0;
    const int delay = static_cast<int>(state.range(2));
    const auto dir = std::filesystem::temp_directory_path() /
                     ("norvelo_transfer_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto source = dir / "source.bin";
    {
        // The same pseudo-random bytes on every run. They come from bits 16 to 23 of the
        // generator, as its low bits repeat after short periods. The scope closes the file, and so
        // flushes it, before a transfer reads it.
        std::ofstream out(source, std::ios::binary);
        std::uint32_t x = 12345;
        for (std::size_t i = 0; i < size; ++i) {
            x = x * 1103515245u + 12345u;
            out.put(static_cast<char>(x >> 16));
        }
    }
    double fraction = 0, cpu = 0;
    bool identical = true;
    for (auto _ : state) {
        TransferParty alice{ip("127.0.0.41"), "alice", 4001};
        TransferParty bob{ip("127.0.0.42"), "bob", 4002};
        std::unique_ptr<LossyRelay> relay;
        if (loss == 0 && delay == 0) {
            alice.befriend(bob, bob.at);
            bob.befriend(alice, alice.at);
        } else {
            relay = std::make_unique<LossyRelay>(99, loss, 0.0, delay, delay);
            // Each side takes the relay's address for its friend's, so traffic both ways passes
            // through the relay. It is declared after the two parties and therefore destroyed
            // before them.
            alice.befriend(bob, relay->addressFacingA());
            bob.befriend(alice, relay->addressFacingB());
            relay->start(alice.at, bob.at);
        }
        alice.engine->StartEngineThreads();
        bob.engine->StartEngineThreads();
        // A copy left by an earlier iteration must not be what sameBytes compares.
        std::filesystem::remove(dir / "copy.bin");
        alice.transfer->startSend(u"bob", source);
        waitFor([&] { return bob.transfer->recvState() == FileRecvState::Asking; }, 30s);
        // The clock starts once the offer has reached bob and just before he accepts it, so set-up
        // and the offer stay out of the throughput.
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = cpuSeconds();
        bob.transfer->chooseSave(dir / "copy.bin");
        const bool done = waitFor(
            [&] {
                // Both ends must agree that the transfer is over, so the time includes the sender
                // learning of it.
                return bob.transfer->recvState() == FileRecvState::Received &&
                       alice.transfer->sendState() == FileSendState::Sent;
            },
            1200s);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu = (cpuSeconds() - cpuStart) / seconds;
        state.SetIterationTime(seconds);
        // 50 MiB is 52,428,800 bytes, which take 51.2 s at the bound: finishing in 64 s gives 0.8.
        // A transfer that times out counts as 0.
        fraction = done ? static_cast<double>(size) / seconds / kPacingBound : 0;
        identical = done && sameBytes(source, dir / "copy.bin");
    }
    state.counters["bound_fraction"] = fraction;
    state.counters["cpu_cores"] = cpu;
    state.counters["identical"] = identical ? 1 : 0;
    state.SetBytesProcessed(static_cast<std::int64_t>(size) * state.iterations());
    std::filesystem::remove_all(dir);
}

// Only the first set has neither loss nor delay and so runs without the relay. UseManualTime makes
// the benchmark report the time given to SetIterationTime, not the whole loop body with its set-up
// and comparison.
BENCHMARK(BM_FileTransfer)
    ->ArgNames({"MiB", "loss_permille", "delay_ms"})
    ->Args({50, 0, 0})
    ->Args({50, 50, 0})
    ->Args({1, 0, 20})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
