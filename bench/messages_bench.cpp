// SPDX-License-Identifier: GPL-3.0-or-later
// Delivery of a 65,535-byte message between two engines in virtual time, on a clean path and
// at 10% loss. The channel's pacing bounds it from below: 128 pieces at one per 100 ms.
#include "engine/engine.h"
#include "engine/reliable_messages.h"
#include "engine/user_id.h"
#include "platform/poll_reactor.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <cstring>
#include <deque>
#include <memory>
#include <random>
#include <vector>

namespace norvelo {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Virtual time for both engines, which share one instance by reference. It moves only when
// deliverOnce calls advance, so the measured delay does not depend on the speed of the machine.
class ManualClock final : public Clock {
public:
    std::uint32_t tickMs() const override { return m_now; }
    void advance(std::uint32_t ms) { m_now += ms; }

private:
    std::uint32_t m_now = 1000;
};

class CountingSink final : public UiSink {
public:
    void post(UiMsg, std::uintptr_t, std::intptr_t, std::span<const std::uint8_t>) override {}
    std::intptr_t send(UiMsg msg, std::uintptr_t, std::intptr_t,
                       std::span<const std::uint8_t> payload) override
    {
        // The first 32 bytes of the payload are skipped, so that `last` holds just the bytes
        // deliverOnce compares with what it queued. The payload must be at least 32 bytes long.
        if (msg == UiMsg::WM_TEXT_MESSAGE_ARRIVED)
            last.assign(payload.begin() + 32, payload.end());
        return 1;
    }
    Bytes last;
};

struct Net;

// One engine with its message channel, acting as that channel's transport. Members are destroyed
// in reverse order: messages before the engine it refers to, the engine before the reactor and
// sink it was built on. Net and ReliableMessages keep the raw `this`, so a Side must not be moved
// or copied.
struct Side : MessageTransport {
    Side(Net& net, const Clock& clock, const char* id, std::uint32_t number, const char* address);
    bool sendToFriend(const FriendRecord& f, std::span<std::uint8_t> datagram) override;
    void befriend(const Side& other);

    Net& net;
    UserIdBytes userId;
    std::uint32_t number;
    sockaddr_in at;
    CountingSink ui;
    PollReactor reactor;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<ReliableMessages> messages;
};

struct Net {
    explicit Net(std::uint32_t seed, double loss)
        : random(seed)
        , loss(loss)
    {}
    void deliver()
    {
        // Handling a datagram may send another, which sendToFriend appends to inFlight. Swapping
        // the queue out first keeps this loop's iterators valid and leaves such replies for the
        // next step.
        std::deque<std::pair<Side*, std::pair<sockaddr_in, Bytes>>> due;
        due.swap(inFlight);
        for (auto& [to, d] : due)
            to->messages->onDatagram(d.second, d.first);
    }
    std::mt19937 random;
    double loss;
    std::vector<Side*> sides;
    std::deque<std::pair<Side*, std::pair<sockaddr_in, Bytes>>> inFlight;
};

Side::Side(Net& n, const Clock& clock, const char* id, std::uint32_t num, const char* address)
    : net(n)
    , userId(MakeUserId(id))
    , number(num)
    , at(MakeAddress(inet_addr(address), 35353))
{
    EngineConfig c;
    c.servers = *LoadServerAddresses("127.0.0.1", "127.0.0.2");
    engine = std::make_unique<Engine>(c, reactor, ui, clock);
    messages = std::make_unique<ReliableMessages>(*engine, this);
    messages->install();
    engine->StartNetwork();
    EngineLockGuard guard(engine->lock());
    engine->localUser()->UserNumber = number;
    engine->setServerLinkState(ServerLinkState::ServerLoggedIn);
    net.sides.push_back(this);
}

void Side::befriend(const Side& other)
{
    // Fills the friend record by hand as a direct LAN link, so no lookup or link set-up has to run
    // before messages flow. The port is copied as raw bytes because both sides keep it in network
    // order.
    EngineLockGuard guard(engine->lock());
    engine->friends().AddFriendRecord(other.userId, {});
    FriendRecord& f = *engine->friends().find(other.userId);
    f.UserNumber = other.number;
    f.OnLan = 1;
    f.LanIp = other.at.sin_addr.s_addr;
    std::memcpy(&f.LanPort, &other.at.sin_port, 2);
    f.LinkStateA = PeerLinkStateA::LinkADirect;
}

bool Side::sendToFriend(const FriendRecord& f, std::span<std::uint8_t> datagram)
{
    std::uniform_real_distribution<double> chance(0, 1);
    // The draw lies in [0, 1), so a loss of 0 drops nothing and 0.10 drops about one datagram in
    // ten, in either direction. A dropped datagram still returns true: the sender learns nothing,
    // and the channel itself has to recover.
    if (chance(net.random) < net.loss)
        return true;
    for (Side* s : net.sides) {
        if (s->number == f.UserNumber)
            net.inFlight.push_back({s, {at, Bytes(datagram.begin(), datagram.end())}});
    }
    return true;
}

// Virtual milliseconds from queueing a 65,535-byte message to its delivery.
std::uint32_t deliverOnce(std::uint32_t seed, double loss, std::size_t length)
{
    ManualClock clock;
    Net net(seed, loss);
    Side alice(net, clock, "alice", 1, "10.0.0.1");
    Side bob(net, clock, "bob", 2, "10.0.0.2");
    alice.befriend(bob);
    bob.befriend(alice);
    Bytes message(length);
    for (std::size_t i = 0; i < length; ++i)
        message[i] = static_cast<std::uint8_t>(i * 7);
    const std::uint32_t start = clock.tickMs();
    alice.messages->QueueTextMessage(u"alice", u"bob", message);
    // Each step ticks both engines, delivers what they sent, then advances 50 ms, so results are
    // multiples of 50. A message that never arrives ends the loop at 600,000 ms and is reported as
    // that time.
    while (bob.ui.last != message && clock.tickMs() - start < 600000) {
        alice.engine->CpThreadTick();
        bob.engine->CpThreadTick();
        net.deliver();
        clock.advance(50);
    }
    return clock.tickMs() - start;
}

void deliver65535(benchmark::State& state, double loss)
{
    std::uint32_t seed = 1;
    double virtualMs = 0;
    double worstMs = 0;
    for (auto _ : state) {
        // A new seed for each iteration gives each its own loss pattern, while the sequence starts
        // at 1 again in each benchmark: seeds 1 to 5 for the clean one, 1 to 40 for the lossy one.
        const double ms = deliverOnce(seed++, loss, 65535);
        virtualMs += ms;
        worstMs = std::max(worstMs, ms);
    }
    // kAvgIterations divides the sum by the iteration count, giving mean virtual seconds; the
    // benchmark's own time column shows real time instead.
    state.counters["virtual_s"] =
        benchmark::Counter(virtualMs / 1000.0, benchmark::Counter::kAvgIterations);
    state.counters["worst_virtual_s"] = worstMs / 1000.0;
    state.counters["pacing_bound_s"] = 12.8;
}

void BM_Deliver65535Clean(benchmark::State& state)
{
    deliver65535(state, 0.0);
}
void BM_Deliver65535Loss10(benchmark::State& state)
{
    deliver65535(state, 0.10);
}

BENCHMARK(BM_Deliver65535Clean)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Deliver65535Loss10)->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace

} // namespace norvelo
