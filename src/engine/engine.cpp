// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/engine.h"

#include "engine/routing.h"
#include "engine/user_id.h"
#include "platform/log.h"
#include "platform/udp_socket.h"

#include <arpa/inet.h>
#include <cstring>
#include <utility>

namespace norvelo {

namespace {

using namespace std::chrono_literals;

enum WorkerIndex { Sb, F, Rb, FileTrans, Cp };

struct WorkerPlan {
    const char* name;
    EngineWorker::Period period;
    std::chrono::milliseconds ackWait;
    int niceness;
};

// Start order, periods and start waits of the five workers.
const std::array<WorkerPlan, Engine::kWorkerCount> kPlans{{
    {"SB", 45ms, 5000ms, -5},
    {"F", 30ms, 5000ms, -5},
    {"RB", 10ms, 3000ms, -5},
    {"File Trans", std::nullopt, 3000ms, -5},
    {"CP", 50ms, 3000ms, -10},
}};

} // namespace

Engine::Engine(EngineConfig config, Reactor& reactor, UiSink& ui, const Clock& clock)
    : m_config(std::move(config))
    , m_reactor(reactor)
    , m_ui(ui)
    , m_clock(clock)
{
    installBuiltinBuilders();
    // The friend file is kept by whoever listens on the interface thread; the post may outlive
    // the engine, hence the token.
    m_friends.setChangeListener([this, alive = std::weak_ptr<int>(m_alive)] {
        m_reactor.post([this, alive] {
            if (alive.lock() && hooks.FriendsChanged)
                hooks.FriendsChanged();
        });
    });
}

Engine::~Engine()
{
    StopEngineThreads();
    JoinEngineThreads();
    CloseUdpSocket();
}

void Engine::JoinEngineThreads()
{
    m_lock.assertNotHeld();
    for (const int i : {Cp, FileTrans, Rb, F, Sb}) {
        if (m_workers[static_cast<std::size_t>(i)])
            m_workers[static_cast<std::size_t>(i)]->join();
    }
    if (m_playback)
        m_playback->join();
}

// The tables below are read on the threads that dispatch, build and retry, and a feature may
// register while the socket is already open: they change and are read under the engine lock.
void Engine::registerReceiveCase(MsgCode code, ReceiveCase fn)
{
    EngineLockGuard guard(m_lock);
    m_cases[static_cast<std::uint32_t>(code)] = std::move(fn);
}

bool Engine::registerRetryAction(RetryKind kind, RetryAction fn)
{
    const auto index = static_cast<std::size_t>(kind);
    EngineLockGuard guard(m_lock);
    if (index >= m_retryActions.size() || !fn) {
        Log(LogLevel::Error, "engine", "retry kind " + std::to_string(index) + ": no action");
        return false;
    }
    if (m_retryActions[index]) {
        Log(LogLevel::Error, "engine",
            "retry kind " + std::to_string(index) + " already has an action; refused");
        return false;
    }
    m_retryActions[index] = std::move(fn);
    return true;
}

void Engine::registerBuilder(MsgCode code, Builder fn)
{
    EngineLockGuard guard(m_lock);
    m_builders[static_cast<std::uint32_t>(code)] = std::move(fn);
}

void Engine::StartEngineThreads()
{
    FThreadRotation = 0;
    CpThreadRotation = 0;
    TextChannelToggle = 0;
    SyncChannelToggle = 0;
    DocListRotation = 0;
    RetryCursor = 0;
    RbTickCounter = 0;
    CallButtonEnabled = 0;
    StopButtonEnabled = 0;
    g_bCallInProgress = 0;
    EngineLanguage = 2;
    CallAudioActive = 0;
    MyVideoOn = 0;
    PartnerWantsVideo = 0;
    VideoActive = 0;

    const std::array<std::function<void()>, kWorkerCount> periodic{
        [this] { SbThreadTick(); }, [this] { FThreadTick(); }, [this] { RbThreadTick(); },
        [this] { FileTransTick(); }, [this] { CpThreadTick(); }};
    const std::array<std::function<void()>, kWorkerCount> onEvent{
        nullptr, [this] { FThreadOnEvent(); }, nullptr, [this] { FileTransOnEvent(); },
        [this] {
            if (hooks.StopVoicePlaybackIfAsked)
                hooks.StopVoicePlaybackIfAsked();
        }};

    // The video threads' steps do something only while the own camera is on (SB) or the
    // partner's video is watched (RB); otherwise they wait to be told. F serves the retry table
    // and the link machines, which always have friends to look after, and CP the interface
    // steps on their fixed pace.
    const std::array<std::function<bool()>, kWorkerCount> hasWork{
        [this] { return MyVideoOn.load() == 1; }, nullptr,
        [this] { return VideoActive.load() == 1; }, nullptr, nullptr};

    for (std::size_t i = 0; i < kWorkerCount; ++i) {
        const WorkerPlan& plan = kPlans[i];
        auto worker = std::make_unique<EngineWorker>(EngineWorker::Spec{
            plan.name, plan.period, plan.niceness, periodic[i], onEvent[i], hasWork[i]});
        const bool started = worker->start(plan.ackWait, m_config.threadStarter);
        // Other threads wake the workers under the engine lock, even while these start: the
        // worker is published under it, and the one it replaces goes once the lock is free.
        std::unique_ptr<EngineWorker> replaced;
        {
            EngineLockGuard guard(m_lock);
            replaced = std::exchange(m_workers[i], started ? std::move(worker) : nullptr);
        }
        replaced.reset();
        if (!started) {
            const std::string message = std::string("Can't create ") + plan.name + " thread";
            Log(LogLevel::Error, "engine", message);
            if (hooks.ShowError)
                hooks.ShowError(message);
            return; // the later threads stay unstarted; the program goes on without them
        }
    }

    m_playback = std::make_unique<EngineWorker>(EngineWorker::Spec{
        "playback", 100ms, -5,
        [this] {
            if (hooks.PlaybackPlaying && hooks.PlaybackPlaying() && hooks.PlaybackPump)
                hooks.PlaybackPump();
        },
        nullptr, [this] { return hooks.PlaybackPlaying && hooks.PlaybackPlaying(); }});
    if (!m_playback->start(3000ms, m_config.threadStarter))
        m_playback.reset();
}

void Engine::StopEngineThreads()
{
    m_lock.assertNotHeld();
    for (const int i : {Cp, FileTrans, Rb, F, Sb}) {
        if (m_workers[static_cast<std::size_t>(i)])
            m_workers[static_cast<std::size_t>(i)]->stop(m_config.stopWait);
    }
    if (m_playback)
        m_playback->stop(m_config.stopWait);
}

std::array<bool, Engine::kWorkerCount + 1> Engine::runningThreads() const
{
    std::array<bool, kWorkerCount + 1> out{};
    for (std::size_t i = 0; i < kWorkerCount; ++i)
        out[i] = m_workers[i] && m_workers[i]->started() && !m_workers[i]->stopping();
    out[kWorkerCount] = m_playback && m_playback->started() && !m_playback->stopping();
    return out;
}

void Engine::wakeF()
{
    EngineLockGuard guard(m_lock);
    if (m_workers[F])
        m_workers[F]->wake();
}

void Engine::wakeCp()
{
    EngineLockGuard guard(m_lock);
    if (m_workers[Cp])
        m_workers[Cp]->wake();
}

void Engine::wakeFileTrans()
{
    EngineLockGuard guard(m_lock);
    if (m_workers[FileTrans])
        m_workers[FileTrans]->wake();
}

void Engine::videoWorkArrived()
{
    EngineLockGuard guard(m_lock);
    for (const int i : {Sb, Rb}) {
        if (m_workers[static_cast<std::size_t>(i)])
            m_workers[static_cast<std::size_t>(i)]->workArrived();
    }
}

void Engine::playbackStarted()
{
    EngineLockGuard guard(m_lock);
    if (m_playback)
        m_playback->workArrived();
}

std::array<bool, Engine::kWorkerCount + 1> Engine::waitingForWork()
{
    EngineLockGuard guard(m_lock);
    std::array<bool, kWorkerCount + 1> out{};
    for (std::size_t i = 0; i < kWorkerCount; ++i)
        out[i] = m_workers[i] && m_workers[i]->waitingForWork();
    out[kWorkerCount] = m_playback && m_playback->waitingForWork();
    return out;
}

void Engine::setFileTransPeriod(EngineWorker::Period period)
{
    EngineLockGuard guard(m_lock);
    if (m_workers[FileTrans])
        m_workers[FileTrans]->setPeriod(period);
}

int Engine::StartNetwork()
{
    if (hooks.StopReconnectTimer)
        hooks.StopReconnectTimer();
    {
        EngineLockGuard guard(m_lock);
        m_retry.clear();
        m_retryAllocated = true;
        m_localUser = std::make_unique<LocalUserRecord>();
        m_callPartner = std::make_unique<CallPartnerRecord>();
        m_localUser->CallState = CallState::CallReset;
        m_localUser->PresenceChoice = 1;
        m_localUser->Presence = 1;
        m_localUser->NatType = 0;
        m_localUser->NatTestState = NatTestState::EchoSent;
        m_retry.State = ServerLinkState::ServerInit;
        NatToken = static_cast<std::uint32_t>(m_config.nPort) - 1;
        m_localUser->LocalIp = LocalAddressTowards(primaryServer()).value_or(0);
    }
    if (!hooks.ServerLinkStart) {
        Log(LogLevel::Warning, "engine", "no command link is installed");
        return 1;
    }
    if (!hooks.ServerLinkStart()) {
        ShutdownServerLink();
        return 0;
    }
    // The link may already have come up on a fast loopback; only an unchanged state moves on.
    ServerLinkState expected = ServerLinkState::ServerInit;
    m_retry.State.compare_exchange_strong(expected, ServerLinkState::ServerConnecting);
    return 1;
}

void Engine::ShutdownServerLink()
{
    {
        // The table's storage lives as long as the engine, so a thread that is inside a step
        // finds it absent rather than freed.
        EngineLockGuard guard(m_lock);
        m_retryAllocated = false;
        m_retry.clear();
    }
    if (hooks.ServerLinkShutdown)
        hooks.ServerLinkShutdown();
}

int Engine::OpenUdpSocket()
{
    // The socket is opened once and kept across reconnects: other threads send on it, and a
    // descriptor closed under them could be handed to another file meanwhile.
    if (m_socket.isOpen())
        return 1;
    auto opened = UdpSocket::open(m_config.bindIp, m_config.nPort);
    if (!opened) {
        Log(LogLevel::Error, "engine", opened.error().message);
        if (hooks.ShowError)
            hooks.ShowError(opened.error().message);
        return 0;
    }
    m_socket = std::move(opened.value());
    if (m_config.nPort == 0) {
        // The NAT token starts from the port; with any free port taken, that is the bound one.
        EngineLockGuard guard(m_lock);
        NatToken = static_cast<std::uint32_t>(m_socket.localPort()) - 1;
    }
    m_socketWatch = m_reactor.watchRead(m_socket.fd(), [this] {
        OnSocketMessage(static_cast<std::uintptr_t>(m_socket.fd()), FD_READ);
    });
    return 1;
}

void Engine::CloseUdpSocket()
{
    if (m_socketWatch) {
        if (m_reactor.isReactorThread())
            m_reactor.unwatch(m_socketWatch);
        m_socketWatch = 0;
    }
    m_socket.close();
}

void Engine::ResetWindowReferences()
{
    for (auto& open : m_dialogOpen)
        open = false;
    FriendAddRequest.clear();
    FriendDeleteRequest.clear();
    EverLoggedIn = 0;
}

void Engine::SetDialogOpen(Dialog dialog, bool open)
{
    m_dialogOpen[static_cast<std::size_t>(dialog)] = open;
}

bool Engine::IsDialogOpen(Dialog dialog) const
{
    return m_dialogOpen[static_cast<std::size_t>(dialog)].load();
}

void Engine::SetCallComboText(std::u16string text)
{
    std::lock_guard lock(m_comboMutex);
    m_callComboText = std::move(text);
}

bool Engine::ScheduleRetry(RetryKind kind, std::uint32_t interval, std::uint32_t maximumSends,
                           const UserIdBytes& key, bool add)
{
    EngineLockGuard guard(m_lock);
    if (!m_retryAllocated)
        return true;
    if (m_retry.schedule(static_cast<std::uint8_t>(kind), interval, maximumSends, key, add, now()))
        return true;
    Log(LogLevel::Error, "engine",
        "retry table full; kind " + std::to_string(static_cast<int>(kind)) + " not scheduled");
    return false;
}

void Engine::askInterfaceThread(MsgCode code)
{
    const auto value = static_cast<std::uintptr_t>(code);
    m_reactor.post([this, value] { OnSocketMessage(value, FD_WRITE); });
}

void Engine::SetPartnerAddress()
{
    if (m_callPartner)
        PartnerAddr = PartnerAddress(*m_callPartner);
}

bool Engine::sendTo(std::span<const std::uint8_t> datagram, const sockaddr_in& to) const
{
    return m_socket.sendTo(datagram, to);
}

bool Engine::sendToFriend(const FriendRecord& f, FriendTraffic traffic,
                          std::span<std::uint8_t> datagram) const
{
    const auto route = RouteToFriend(f, traffic, secondaryServer());
    if (!route || datagram.size() < 12)
        return false;
    std::memcpy(datagram.data() + 4, &route->relay.ip, 4);
    std::memcpy(datagram.data() + 8, &route->relay.port, 4);
    return sendTo(datagram, route->to);
}

bool Engine::sendToPartner(std::span<std::uint8_t> datagram) const
{
    if (!m_callPartner || datagram.size() < 12)
        return false;
    const Route route = RouteCall(*m_callPartner, PartnerAddr, secondaryServer());
    std::memcpy(datagram.data() + 4, &route.relay.ip, 4);
    std::memcpy(datagram.data() + 8, &route.relay.port, 4);
    return sendTo(datagram, route.to);
}

bool Engine::isServerAddress(const sockaddr_in& from) const
{
    return from.sin_addr.s_addr == primaryServer().sin_addr.s_addr ||
           from.sin_addr.s_addr == secondaryServer().sin_addr.s_addr;
}

bool Engine::IsFromCallPartner(const sockaddr_in& from)
{
    const CallPartnerRecord* partner = callPartner();
    if (!partner || partner->UserNumber == 0)
        return false;
    if (const FriendRecord* f = m_friends.find(partner->UserId);
        f && (HasDirectPath(*f) || HasRelayPath(*f)) &&
        SameAddress(from, ExpectedSource(*f, secondaryServer())))
        return true;
    return SameAddress(from, RouteCall(*partner, PartnerAddress(*partner), secondaryServer()).to);
}

} // namespace norvelo
