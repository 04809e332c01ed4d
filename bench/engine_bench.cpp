// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's spine: datagrams through the socket and the dispatcher, and the friend database
// with a thousand friends.
#include "engine/engine.h"
#include "engine/friend_db.h"
#include "engine/user_id.h"
#include "platform/poll_reactor.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace norvelo {

namespace {

// Measures two separate paths of the engine. The first sends keep-alive datagrams from a plain UDP
// socket to an engine on loopback and calls its socket handler directly, once for each datagram
// sent, with a registered receive case counting arrivals. The second saves a friend table to a
// file and loads it back. NullSink stands in for the user interface, so no drawing enters the
// cost.
class NullSink final : public UiSink {
public:
    void post(UiMsg, std::uintptr_t, std::intptr_t, std::span<const std::uint8_t>) override {}
    std::intptr_t send(UiMsg, std::uintptr_t, std::intptr_t, std::span<const std::uint8_t>) override
    {
        return 1;
    }
};

void BM_DispatchKeepAlive(benchmark::State& state)
{
    PollReactor reactor;
    NullSink ui;
    SystemClock clock;
    EngineConfig config;
    config.servers = *LoadServerAddresses("127.0.0.1", "127.0.0.2");
    config.bindIp = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free one; boundUdpPort gives it back once the socket is open.
    config.nPort = 0;
    Engine engine(config, reactor, ui, clock);
    engine.StartNetwork();
    engine.OpenUdpSocket();
    {
        EngineLockGuard guard(engine.lock());
        engine.localUser()->UserNumber = 1;
        for (int i = 0; i < 50; ++i) {
            engine.friends().AddFriendRecord(MakeUserId(("friend" + std::to_string(i)).c_str()),
                                             {});
            // Friends 0 to 49 get the numbers 100 to 149.
            engine.friends().at(static_cast<std::size_t>(i)).UserNumber =
                100 + static_cast<std::uint32_t>(i);
        }
    }
    std::size_t handled = 0;
    engine.registerReceiveCase(MsgCode::PeerKeepAliveA,
                               [&](const Received&, EngineLockGuard&) { ++handled; });

    auto peer = UdpSocket::open(htonl(INADDR_LOOPBACK), 0);
    const sockaddr_in to = MakeAddress(htonl(INADDR_LOOPBACK), engine.boundUdpPort());
    // The last friend of the table: the look-up by number walks all of them.
    const auto datagram = BuildPeerKeepAlive(MsgCode::PeerKeepAliveA, {}, 149, 1, 1);
    // A batch is sent whole and then read, so the datagrams wait in the socket's buffer and the
    // time covers both sending and handling.
    constexpr int kBatch = 64;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            peer->sendTo(datagram, to);
        for (int i = 0; i < kBatch; ++i)
            engine.OnSocketMessage(0, FD_READ);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    // Counts datagrams that reached the receive case, while the items above count those sent;
    // comparing the two shows any loss.
    state.counters["handled"] = static_cast<double>(handled);
    // The receive case refers to handled, which is destroyed before the engine, so the socket is
    // closed first.
    engine.CloseUdpSocket();
}
BENCHMARK(BM_DispatchKeepAlive);

void BM_FriendDbSaveAndLoad(benchmark::State& state)
{
    const auto dir =
        std::filesystem::temp_directory_path() / ("norvelo-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    FriendDb db(dir / "fdb.dat");
    FriendTable table;
    for (int i = 0; i < state.range(0); ++i)
        table.AddFriendRecord(MakeUserId(("user" + std::to_string(i)).c_str()), {});
    for (auto _ : state) {
        db.SaveFriendDb(table);
        // A fresh table for each pass, so loaded records do not pile up.
        FriendTable loaded;
        db.LoadFriendDb(loaded);
        benchmark::DoNotOptimize(loaded.FriendCount());
    }
    // Twice the image size, as each record is written once and read once: 1000 friends make 2000
    // images a pass.
    state.SetBytesProcessed(state.iterations() * state.range(0) *
                            static_cast<std::int64_t>(FriendRecord::kImageSize) * 2);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_FriendDbSaveAndLoad)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace

} // namespace norvelo
