// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// An engine with its file transfers on loopback, for the two-party tests and the benchmark.
// Friend links are put up by hand: each party sees the other on the LAN at the relay's
// address.

#include "engine/engine.h"
#include "engine/user_id.h"
#include "fakes/recording_ui_sink.h"
#include "platform/poll_reactor.h"
#include "transfer/file_transfer.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace norvelo::test {

// Sets up a complete engine with file transfer for a test, and records what the transfer shows its
// user. The view collects statuses and progress values under one mutex and hands out copies, so a
// test can read them while engine threads still report. A party opens its socket and marks itself
// logged in during construction. Call befriend() on both sides afterwards, once the addresses they
// should see each other at are known.
class RecordingTransferView final : public FileTransferView {
public:
    void showSendStatus(SendStatus s) override
    {
        std::lock_guard lock(m_mutex);
        m_send.push_back(s);
    }
    void showSendProgress(int p) override
    {
        std::lock_guard lock(m_mutex);
        m_sendProgress.push_back(p);
    }
    void showRecvStatus(RecvStatus s) override
    {
        std::lock_guard lock(m_mutex);
        m_recv.push_back(s);
    }
    void showRecvProgress(int p) override
    {
        std::lock_guard lock(m_mutex);
        m_recvProgress.push_back(p);
    }
    std::vector<SendStatus> sendStatuses() const
    {
        std::lock_guard lock(m_mutex);
        return m_send;
    }
    std::vector<RecvStatus> recvStatuses() const
    {
        std::lock_guard lock(m_mutex);
        return m_recv;
    }
    std::vector<int> sendProgress() const
    {
        std::lock_guard lock(m_mutex);
        return m_sendProgress;
    }
    std::vector<int> recvProgress() const
    {
        std::lock_guard lock(m_mutex);
        return m_recvProgress;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<SendStatus> m_send;
    std::vector<int> m_sendProgress;
    std::vector<RecvStatus> m_recv;
    std::vector<int> m_recvProgress;
};

struct TransferParty {
    TransferParty(std::uint32_t bindIp, const char* id, std::uint32_t number)
        : userId(MakeUserId(id))
        , number(number)
    {
        EngineConfig c;
        c.servers = *LoadServerAddresses("127.0.0.1", "127.0.0.2");
        c.bindIp = bindIp;
        // Port 0 leaves the choice to the system, so several parties can run at once; the real
        // port is read back below once the socket is open.
        c.nPort = 0;
        engine = std::make_unique<Engine>(c, reactor, ui, clock);
        transfer = std::make_unique<FileTransfer>(*engine, &view);
        transfer->install();
        started = engine->StartNetwork() == 1;
        reactor.start();
        int opened = 0;
        // The socket is opened through the running reactor, and closed the same way in the
        // destructor. The result is written through a reference to a local and read on the next
        // line, so the call must have completed by then.
        reactor.invoke([&] { opened = engine->OpenUdpSocket(); });
        started = started && opened == 1;
        at = MakeAddress(bindIp, engine->boundUdpPort());
        // Held to the end of the constructor while the login state is written by hand in place of
        // a server exchange.
        EngineLockGuard guard(engine->lock());
        engine->localUser()->UserNumber = number;
        engine->localUser()->UserId = userId;
        engine->localUser()->NatTestState = NatTestState::Finished;
        engine->setServerLinkState(ServerLinkState::ServerLoggedIn);
    }
    ~TransferParty()
    {
        // The order matters: the engine's threads end first, then the socket is closed while the
        // reactor still runs to do it, and only then does the reactor stop.
        engine->StopEngineThreads();
        reactor.invoke([&] { engine->CloseUdpSocket(); });
        reactor.stop();
    }

    void befriend(const TransferParty& other, const sockaddr_in& seenAt, bool isFriend = true)
    {
        EngineLockGuard guard(engine->lock());
        // Creates the record first, as the lines below write to what find() returns.
        engine->friends().AddFriendRecord(other.userId, {});
        FriendRecord& f = *engine->friends().find(other.userId);
        f.UserNumber = other.number;
        f.IsFriend = isFriend ? 1 : 0;
        f.OnLan = 1;
        f.LanIp = seenAt.sin_addr.s_addr;
        // Both fields hold the port in network order, so the bytes are copied unchanged.
        std::memcpy(&f.LanPort, &seenAt.sin_port, 2);
        f.LinkStateA = PeerLinkStateA::LinkADirect;
    }

    UserIdBytes userId;
    std::uint32_t number;
    // True only if both the network start and the socket opening succeeded; check it before
    // relying on the party.
    bool started = false;
    sockaddr_in at{};
    SystemClock clock;
    RecordingUiSink ui;
    RecordingTransferView view;
    PollReactor reactor;
    // Declared after the clock, sink, view and reactor it refers to, and before the transfer, so
    // destruction runs transfer, engine, then the rest.
    std::unique_ptr<Engine> engine;
    std::unique_ptr<FileTransfer> transfer;
};

} // namespace norvelo::test
