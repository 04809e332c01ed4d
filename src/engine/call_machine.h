// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The voice call between this user and one other: dialling (waiting for a link to a callee
// who is not yet linked), ringing out, answering, keep-alives both ways, hanging up, and the
// turns of the call reported to the windows. One machine per engine, stepped by the F thread.

#include "engine/machine_states.h"
#include "engine/routing.h"
#include "protocol/peer_datagrams.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <vector>

namespace norvelo {

class Engine;
class EngineLockGuard;
struct FriendRecord;
struct Received;

// WM_LOG_CALL's wParam.
namespace call_log {
inline constexpr std::uintptr_t OutgoingAnswered = 0, IncomingAnswered = 1, Missed = 2;
} // namespace call_log

// StatusTextRequest codes and StatusIconRequest modes the call puts.
namespace status_text {
inline constexpr int Online = 0, Dialling = 1, IncomingCall = 2, Talking = 3;
} // namespace status_text
namespace status_icon {
inline constexpr int Steady = 0, Blinking = 1, Talking = 2;
} // namespace status_icon

// Where the call's datagrams go and where the partner's come from, as the capture thread and
// the voice receive case need them without waiting for EngineLock.
struct CallRouteSnapshot {
    bool valid = false;
    Route route;
    sockaddr_in expectedSource{};
};

class CallMachine {
public:
    explicit CallMachine(Engine& engine)
        : m_engine(engine)
    {}
    CallMachine(const CallMachine&) = delete;
    CallMachine& operator=(const CallMachine&) = delete;

    // Fills the F thread's call step and registers the call datagrams' receive cases and the
    // actions of the call's resends and keep-alives. The object must outlive the engine's
    // threads and socket.
    void install();

    // F thread, every 90 ms. Takes EngineLock; sends to the windows after leaving it.
    void StepCall();
    // Interface thread: the user hangs up. Takes EngineLock.
    void HangUpCall();
    // Puts the user being called (or calling) into the friend table when he is not there yet.
    // 1 when he was already in the table, 0 when he was appended or is the own id. Takes
    // EngineLock.
    int AddCalledFriend(const UserIdBytes& id);

    // The speaker state as the voice receive path reads it: 0 no call audio, 1 speaker on,
    // 2 speaker held. The call sets 1 when talking starts and 0 at reset; the speaker command
    // changes it through SetSpeakerState, which also tells the main window.
    int speakerState() const { return m_speakerState.load(); }
    void SetSpeakerState(int state);

    // Any thread, never waits for EngineLock.
    CallRouteSnapshot routeSnapshot() const;

private:
    using After = std::vector<std::function<void()>>;

    void registerRetryActions();
    void step(After& after);
    void reset(After& after);
    void dial();
    void startTalking(After& after);
    void fillPartnerFromLinkedFriend(const FriendRecord& f);
    // EngineLock held: the partner's address as SetPartnerAddress gives it, and the snapshot.
    void partnerChanged();
    void putSpeaker(int state);
    void sendLogCall(After& after, std::uintptr_t kind, const UserIdBytes& id);

    void onCallRequest(const Received& r, EngineLockGuard& guard);
    void onCallAccept(const Received& r, EngineLockGuard& guard);
    void onCallHangUp(const Received& r, EngineLockGuard& guard);
    void onCallKeepAlive(const Received& r, EngineLockGuard& guard);

    Engine& m_engine;
    std::atomic<int> m_speakerState{0};
    // Guarded by EngineLock: the caller gave up while we were ringing.
    bool m_hungUpWhileRinging = false;

    mutable std::mutex m_routeMutex;
    CallRouteSnapshot m_route;
};

} // namespace norvelo
