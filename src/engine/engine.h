// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/engine_hooks.h"
#include "engine/engine_lock.h"
#include "engine/engine_worker.h"
#include "engine/friend_mailbox.h"
#include "engine/friend_table.h"
#include "engine/records.h"
#include "engine/retry_table.h"
#include "engine/routing.h"
#include "engine/server_addresses.h"
#include "engine/ui_requests.h"
#include "platform/reactor.h"
#include "platform/tick.h"
#include "platform/udp_socket.h"
#include "platform/ui_sink.h"
#include "protocol/peer_codes.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

namespace norvelo {

struct EngineConfig {
    std::uint16_t nPort = 35353; // local UDP port
    std::uint32_t bindIp = 0;    // network order; 0 = any local address
    ServerAddresses servers;
    std::chrono::milliseconds stopWait{5000};
    ThreadStarter threadStarter; // empty: system threads
};

// A datagram as the dispatcher hands it to a receive case, with the sender already checked
// against the code's rule.
struct Received {
    std::uint32_t code = 0;
    std::span<const std::uint8_t> data;
    sockaddr_in from{};
    std::size_t friendIndex = 0; // valid for Sender::Friend codes
};

// The network engine: worker threads, lock, retry scheduler, friend table, UDP socket and
// dispatcher. Owns what the engine's parts share; two engines can run side by side.
class Engine {
public:
    using ReceiveCase = std::function<void(const Received&, EngineLockGuard&)>;
    using RetryAction = std::function<void(RetryEntry&, EngineLockGuard&)>;
    using Builder = std::function<void()>;
    enum class Dialog { Login, Account, Password };

    static constexpr std::size_t kWorkerCount = 5;

    Engine(EngineConfig config, Reactor& reactor, UiSink& ui, const Clock& clock);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Filled by the subsystems before StartEngineThreads.
    EngineHooks hooks;
    void registerReceiveCase(MsgCode code, ReceiveCase fn);
    // What the scheduler does when an entry of `kind` is due. Each kind has one owner, which
    // registers its action when it is made; a second registration of a kind is refused (false)
    // and the first action stays. A kind without an action only counts its sends.
    bool registerRetryAction(RetryKind kind, RetryAction fn);
    void registerBuilder(MsgCode code, Builder fn);

    // ---- Interface thread.
    void StartEngineThreads();
    void StopEngineThreads();
    // Waits for every thread that overran StopEngineThreads' bound. Whoever owns what the
    // threads' steps reach calls it before that goes (the engine itself does, first thing in
    // its destructor).
    void JoinEngineThreads();
    int StartNetwork();
    void ShutdownServerLink();
    int OpenUdpSocket();
    void CloseUdpSocket();
    std::uint16_t boundUdpPort() const { return m_socket.localPort(); }
    // The local UDP port as peers and the server must see it: the bound one once the socket is
    // open (the configured one may be 0, any free port), else the configured one.
    std::uint16_t udpPort() const
    {
        return m_socket.isOpen() ? m_socket.localPort() : m_config.nPort;
    }
    // wParam: the socket, or a message code to build and send; lParam: FD_READ or FD_WRITE in
    // the low word, an error in the high word.
    void OnSocketMessage(std::uintptr_t wParam, std::uint32_t lParam);
    void ResetWindowReferences();

    // ---- Any thread.
    EngineLock& lock() { return m_lock; }
    const EngineConfig& config() const { return m_config; }
    // The windows. A send from here waits for the interface thread, so debug builds stop when
    // one is made while holding EngineLock.
    UiSink& ui() { return m_guardedUi; }
    Reactor& reactor() { return m_reactor; }
    const Clock& clock() const { return m_clock; }
    std::uint32_t now() const { return m_clock.tickMs(); }

    // Adds, refreshes or removes a timed resend or time-out. Takes EngineLock. Does nothing
    // while no retry table exists; false when an add finds the table full.
    bool ScheduleRetry(RetryKind kind, std::uint32_t interval, std::uint32_t maximumSends,
                       const UserIdBytes& key, bool add);
    bool ScheduleRetry(RetryKind kind, std::uint32_t interval, std::uint32_t maximumSends, bool add)
    {
        return ScheduleRetry(kind, interval, maximumSends, UserIdBytes{}, add);
    }
    ServerLinkState serverLinkState() const { return m_retry.State.load(); }
    void setServerLinkState(ServerLinkState s) { m_retry.State = s; }

    int IsCallAudioActive() const { return CallAudioActive.load(); }
    // Has the interface thread build and send the datagram of `code`.
    void askInterfaceThread(MsgCode code);
    void wakeF();
    void wakeCp();
    void wakeFileTrans();
    // The own camera went on or the partner's video is watched: the SB and RB threads, which
    // wait while there is no video, look again. Call after setting MyVideoOn or VideoActive.
    void videoWorkArrived();
    // A voice message started playing: the playback thread, which waits while nothing plays,
    // starts pumping. Call once PlaybackPlaying answers true.
    void playbackStarted();
    // Which threads wait for work (SB, F, RB, File Trans, CP, playback), for tests.
    std::array<bool, kWorkerCount + 1> waitingForWork();
    void setFileTransPeriod(EngineWorker::Period period);

    void SetDialogOpen(Dialog dialog, bool open);
    bool IsDialogOpen(Dialog dialog) const;
    // The call combo's text as the user edits it, and whether a friend-list row is the target.
    void SetCallComboText(std::u16string text);
    void SetCallTargetSource(int source) { CallTargetSource = source; }

    // Sends on the engine's socket; false when it is closed or the send failed.
    bool sendTo(std::span<const std::uint8_t> datagram, const sockaddr_in& to) const;
    // Routes a datagram to a friend, writing the relay words into bytes 4..11. EngineLock held.
    bool sendToFriend(const FriendRecord& f, FriendTraffic traffic,
                      std::span<std::uint8_t> datagram) const;
    // Routes a call datagram (call control, voice, video) to the partner. EngineLock held.
    bool sendToPartner(std::span<std::uint8_t> datagram) const;
    const sockaddr_in& primaryServer() const { return m_config.servers.primaryUdp; }
    const sockaddr_in& secondaryServer() const { return m_config.servers.secondaryUdp; }
    bool isServerAddress(const sockaddr_in& from) const;

    // ---- EngineLock held.
    LocalUserRecord* localUser() { return m_localUser.get(); }
    CallPartnerRecord* callPartner() { return m_callPartner.get(); }
    RetryTable* retryTable() { return m_retryAllocated ? &m_retry : nullptr; }
    FriendTable& friends() { return m_friends; }
    sockaddr_in PartnerAddr{};
    void SetPartnerAddress();
    // Whether a datagram from `from` may act for the call partner: it came by the path his
    // traffic must come by (his friend record's, or the call's own route while he has none).
    // Numbers in a datagram are no proof of its sender: anyone who looked him up knows them.
    bool IsFromCallPartner(const sockaddr_in& from);
    std::uint32_t NatToken = 0;
    UserIdBytes g_DialledUserId{};
    UserIdBytes g_CalleeUserId{};

    // ---- Engine flags, read and written by several threads.
    std::atomic<int> g_bCallInProgress{0};
    std::atomic<int> CallAudioActive{0};
    std::atomic<int> MyVideoOn{0};
    std::atomic<int> PartnerWantsVideo{0};
    std::atomic<int> FramePending{0};
    std::atomic<int> VideoActive{0};
    std::atomic<int> NewFrameStarted{0};
    std::atomic<int> CallButtonEnabled{0};
    std::atomic<int> StopButtonEnabled{0};
    std::atomic<int> EngineLanguage{2};
    std::atomic<int> CallTargetSource{0};
    std::atomic<int> FileSendBusy{0};
    std::atomic<int> FileRecvBusy{0};
    std::atomic<int> DocSendBusy{0};
    std::atomic<int> DocRecvBusy{0};
    std::atomic<int> EverLoggedIn{0};
    FriendMailbox FriendAddRequest;
    UiRequests uiRequests;
    FriendMailbox FriendDeleteRequest;

    // ---- The threads' steps, public so tests can drive them in virtual time.
    void ProcessRetries();   // F thread
    void FThreadTick();      // F thread, every 30 ms
    void FThreadOnEvent();   // F thread, when woken
    void CpThreadTick();     // CP thread, every 50 ms
    void RbThreadTick();     // RB thread, every 10 ms
    void SbThreadTick();     // SB thread, every 45 ms
    void FileTransTick();    // File Trans thread, on its period
    void FileTransOnEvent(); // File Trans thread, when woken
    void UpdateCallButtons();
    void RequestUiRefresh();
    void UpdatePresenceWord();

    // Which threads are running, in start order (SB, F, RB, File Trans, CP, playback).
    std::array<bool, kWorkerCount + 1> runningThreads() const;

private:
    void dispatch(std::span<const std::uint8_t> data, const sockaddr_in& from);
    void buildAndSend(std::uint32_t code);
    void installBuiltinBuilders();
    void performRetry(RetryEntry& entry, EngineLockGuard& guard);
    bool threadsPresent() const;

    // Checks the lock rule on every send before handing it on.
    class GuardedUiSink final : public UiSink {
    public:
        GuardedUiSink(UiSink& sink, const EngineLock& lock)
            : m_sink(sink)
            , m_lock(lock)
        {}
        void post(UiMsg msg, std::uintptr_t w, std::intptr_t l,
                  std::span<const std::uint8_t> payload) override
        {
            m_sink.post(msg, w, l, payload);
        }
        std::intptr_t send(UiMsg msg, std::uintptr_t w, std::intptr_t l,
                           std::span<const std::uint8_t> payload) override
        {
            m_lock.assertNotHeld();
            return m_sink.send(msg, w, l, payload);
        }

    private:
        UiSink& m_sink;
        const EngineLock& m_lock;
    };

    EngineConfig m_config;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    Reactor& m_reactor;
    UiSink& m_ui;
    EngineLock m_lock;
    GuardedUiSink m_guardedUi{m_ui, m_lock};
    const Clock& m_clock;

    std::unique_ptr<LocalUserRecord> m_localUser;
    std::unique_ptr<CallPartnerRecord> m_callPartner;
    RetryTable m_retry; // kept for the whole run; see ShutdownServerLink
    bool m_retryAllocated = false;
    FriendTable m_friends;

    UdpSocket m_socket;
    Reactor::Id m_socketWatch = 0;
    std::array<std::uint8_t, kReceiveBufferSize> m_receiveBuffer{};

    std::map<std::uint32_t, ReceiveCase> m_cases;
    std::map<std::uint32_t, Builder> m_builders;
    std::array<RetryAction, 40> m_retryActions{};

    std::array<std::unique_ptr<EngineWorker>, kWorkerCount> m_workers; // SB, F, RB, FT, CP
    std::unique_ptr<EngineWorker> m_playback;

    // Rotations, reset by StartEngineThreads. Each belongs to the one thread that steps it.
    std::uint16_t FThreadRotation = 0;
    std::uint16_t CpThreadRotation = 0;
    std::uint16_t TextChannelToggle = 0;
    std::uint16_t SyncChannelToggle = 0;
    std::uint16_t DocListRotation = 0;
    std::uint16_t RetryCursor = 0;
    std::uint32_t RbTickCounter = 0;

    std::array<std::atomic<bool>, 3> m_dialogOpen{};
    mutable std::mutex m_comboMutex;
    std::u16string m_callComboText;
};

} // namespace norvelo
