// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/call_machine.h"

#include "engine/engine.h"
#include "engine/user_id.h"

#include <cstring>

namespace norvelo {

namespace {

using Sound = EngineHooks::SoundKind;

constexpr int kTextOnline = status_text::Online, kTextDialling = status_text::Dialling,
              kTextTalking = status_text::Talking;
constexpr int kIconSteady = status_icon::Steady, kIconBlinking = status_icon::Blinking,
              kIconTalking = status_icon::Talking;

// The resends of each turn of the call. Keep-alives go out from the first ring in both
// directions, more often from the caller.
constexpr std::uint32_t kCallRequestPeriodMs = 100, kCallRequestSends = 10;
constexpr std::uint32_t kCallAcceptPeriodMs = 300, kCallAcceptSends = 10;
constexpr std::uint32_t kHangUpPeriodMs = 200, kHangUpSends = 3;
constexpr std::uint32_t kCallerKeepAlivePeriodMs = 3000;
constexpr std::uint32_t kCalleeKeepAlivePeriodMs = 5000;
// Keep-alives sent without an answer that end a call that is talking.
constexpr std::uint32_t kMaxMissedCallKeepAlives = 8;

bool linked(const FriendRecord& f)
{
    return HasDirectPath(f) || HasRelayPath(f);
}

template <typename F> void call(const F& hook)
{
    if (hook)
        hook();
}

} // namespace

void CallMachine::install()
{
    Engine& e = m_engine;
    e.hooks.StepCall = [this] { StepCall(); };
    auto bind = [this](void (CallMachine::*fn)(const Received&, EngineLockGuard&)) {
        return [this, fn](const Received& r, EngineLockGuard& guard) { (this->*fn)(r, guard); };
    };
    e.registerReceiveCase(MsgCode::CallRequest, bind(&CallMachine::onCallRequest));
    e.registerReceiveCase(MsgCode::CallAccept, bind(&CallMachine::onCallAccept));
    e.registerReceiveCase(MsgCode::CallHangUp, bind(&CallMachine::onCallHangUp));
    e.registerReceiveCase(MsgCode::CallKeepAlive, bind(&CallMachine::onCallKeepAlive));
    registerRetryActions();
}

// Acceptance, hang-up and keep-alive are built and sent by the interface thread; the call
// request goes out from the F thread.
void CallMachine::registerRetryActions()
{
    Engine& e = m_engine;
    e.registerRetryAction(RetryKind::RetryCallAccept, [&e](RetryEntry&, EngineLockGuard&) {
        e.askInterfaceThread(MsgCode::CallAccept);
    });
    e.registerRetryAction(RetryKind::RetryCallHangUp, [&e](RetryEntry&, EngineLockGuard&) {
        e.askInterfaceThread(MsgCode::CallHangUp);
    });
    // Each keep-alive counts as missed until one of the partner's answers it.
    e.registerRetryAction(RetryKind::RetryCallKeepAlive, [&e](RetryEntry&, EngineLockGuard&) {
        if (CallPartnerRecord* partner = e.callPartner())
            ++partner->MissedKeepAlives;
        e.askInterfaceThread(MsgCode::CallKeepAlive);
    });
    e.registerRetryAction(RetryKind::RetryCallRequest, [&e](RetryEntry&, EngineLockGuard&) {
        const LocalUserRecord* me = e.localUser();
        if (!me || !e.friends().find(e.g_CalleeUserId))
            return;
        auto datagram = BuildCallRequest({}, me->UserId);
        e.sendToPartner(datagram);
    });
}

void CallMachine::StepCall()
{
    After after;
    {
        EngineLockGuard guard(m_engine.lock());
        step(after);
    }
    for (const auto& action : after)
        action();
}

void CallMachine::step(After& after)
{
    Engine& e = m_engine;
    LocalUserRecord* me = e.localUser();
    CallPartnerRecord* partner = e.callPartner();
    if (!e.retryTable() || !me || !partner || me->NatTestState != NatTestState::Finished)
        return;
    const ServerLinkState link = e.serverLinkState();
    if (link < ServerLinkState::ServerLoggedIn) {
        if (link == ServerLinkState::ServerConnectFailed)
            return;
        // Without the server no call can go on; an idle machine has nothing to end, and
        // resetting it again every step would cut the sounds and texts of the lost link. A
        // hang-up of our own still goes out: it needs the partner's path, not the server, and
        // going offline during a call closes the link right after hanging up.
        if (me->CallState != CallState::CallIdle && me->CallState != CallState::CallLocalHangUp)
            me->CallState = CallState::CallReset;
    }

    switch (me->CallState) {
    case CallState::CallReset:
        reset(after);
        break;
    case CallState::CallDial:
        dial();
        break;
    case CallState::CallWaitLink:
        if (const FriendRecord* f = e.friends().find(e.g_DialledUserId); f && linked(*f))
            me->CallState = CallState::CallDial; // the next step fills the partner record
        break;
    case CallState::CallStart:
        me->CallState = CallState::CallRingOut;
        partnerChanged();
        after.push_back([this] {
            if (m_engine.hooks.PlaySound)
                m_engine.hooks.PlaySound(Sound::Ringing);
        });
        e.ScheduleRetry(RetryKind::RetryCallRequest, kCallRequestPeriodMs, kCallRequestSends, true);
        e.ScheduleRetry(RetryKind::RetryCallKeepAlive, kCallerKeepAlivePeriodMs, kRetryUnlimited,
                        true);
        break;
    case CallState::CallAccepted:
        partner->MissedKeepAlives = 0;
        me->CallState = CallState::CallTalking;
        // Requests still going out would ring the callee again once he hangs up.
        e.ScheduleRetry(RetryKind::RetryCallRequest, 0, 0, false);
        startTalking(after);
        sendLogCall(after, call_log::OutgoingAnswered, e.g_DialledUserId);
        AddCalledFriend(e.g_DialledUserId);
        break;
    case CallState::CallTalking:
        if (partner->MissedKeepAlives >= kMaxMissedCallKeepAlives) {
            partner->MissedKeepAlives = 0;
            me->CallState = CallState::CallReset;
            after.push_back([this] { m_engine.ui().send(UiMsg::WM_HANG_UP, 0, 0); });
        }
        break;
    case CallState::CallRemoteHangUp:
        me->CallState = CallState::CallReset;
        if (m_hungUpWhileRinging) {
            // The caller gave up before we answered: a missed call for the log.
            m_hungUpWhileRinging = false;
            sendLogCall(after, call_log::Missed, partner->UserId);
        }
        after.push_back([this] { m_engine.ui().send(UiMsg::WM_HANG_UP, 0, 0); });
        e.ScheduleRetry(RetryKind::RetryCallKeepAlive, 0, 0, false);
        break;
    case CallState::CallLocalHangUp:
        me->CallState = CallState::CallReset;
        e.ScheduleRetry(RetryKind::RetryCallHangUp, kHangUpPeriodMs, kHangUpSends, true);
        break;
    case CallState::CallIncoming: {
        AddCalledFriend(partner->UserId);
        if (const FriendRecord* f = e.friends().find(partner->UserId)) {
            partner->DirectAllowed = f->DirectAllowed;
            partner->OnLan = f->OnLan;
            if (f->OnLan == 1) {
                partner->LanIp = f->LanIp;
                partner->LanPort = f->LanPort;
            } else {
                partner->PublicIp = f->PublicIp;
                partner->PublicPort = f->PublicPort;
            }
        }
        partnerChanged();
        me->CallState = CallState::CallRingIn;
        const UserIdBytes id = partner->UserId;
        after.push_back([this, id] {
            m_engine.ui().send(UiMsg::WM_INCOMING_CALL, 0, 0, id);
            if (m_engine.hooks.AutoAnswerOn && m_engine.hooks.AutoAnswerOn())
                m_engine.ui().send(UiMsg::WM_AUTO_ANSWER, 0, 0, id);
        });
        break;
    }
    case CallState::CallAnswer:
        me->CallState = CallState::CallAnswering;
        e.ScheduleRetry(RetryKind::RetryCallKeepAlive, kCalleeKeepAlivePeriodMs, kRetryUnlimited,
                        true);
        e.ScheduleRetry(RetryKind::RetryCallAccept, kCallAcceptPeriodMs, kCallAcceptSends, true);
        sendLogCall(after, call_log::IncomingAnswered, partner->UserId);
        break;
    case CallState::CallAnswering:
        me->CallState = CallState::CallTalking;
        startTalking(after);
        break;
    default:
        break;
    }
}

void CallMachine::reset(After& after)
{
    Engine& e = m_engine;
    LocalUserRecord* me = e.localUser();
    auto& req = e.uiRequests;
    putSpeaker(0);
    req.RecordingRequest.put(0);
    if (e.serverLinkState() != ServerLinkState::ServerLost && me->PresenceChoice != 0)
        req.StatusTextRequest.put(kTextOnline);
    e.g_bCallInProgress = 0;
    // A wish for video is one partner's, for one call: the next partner must ask himself.
    e.PartnerWantsVideo = 0;
    me->CallState = CallState::CallIdle;
    m_hungUpWhileRinging = false;
    after.push_back([this] {
        Engine& en = m_engine;
        call(en.hooks.StopSound);
        // The voice engine is shared with the voice-message player; an open message keeps it.
        if (!(en.hooks.IsPlaybackActive && en.hooks.IsPlaybackActive())) {
            call(en.hooks.StopVoiceAudio);
            en.CallAudioActive = 0;
        }
        if (en.hooks.IsCallRecording && en.hooks.IsCallRecording())
            en.ui().send(UiMsg::WM_STOP_CALL_RECORDING, 0, 0);
    });
    req.StatusIconRequest.put(kIconSteady);
    e.ScheduleRetry(RetryKind::RetryCallRequest, 0, 0, false);
    e.ScheduleRetry(RetryKind::RetryCallKeepAlive, 0, 0, false);
    after.push_back([this] { m_engine.ui().post(UiMsg::WM_CALL_RESET, 0, 0); });
}

void CallMachine::dial()
{
    Engine& e = m_engine;
    LocalUserRecord* me = e.localUser();
    CallPartnerRecord* partner = e.callPartner();
    auto& req = e.uiRequests;
    const UserIdBytes id = e.g_DialledUserId;
    // The last call's hang-up resends are built for whoever is the partner when they go out;
    // left running they would end this call.
    e.ScheduleRetry(RetryKind::RetryCallHangUp, 0, 0, false);

    if (const FriendRecord* f = e.friends().find(id)) {
        if (f->Blocked == 1) {
            me->CallState = CallState::CallReset;
            return;
        }
        e.g_bCallInProgress = 1;
        req.StatusIconRequest.put(kIconBlinking);
        req.StatusTextRequest.put(kTextDialling);
        if (linked(*f)) {
            fillPartnerFromLinkedFriend(*f);
            e.g_CalleeUserId = id;
            me->CallState = CallState::CallStart;
            return;
        }
    }
    if (e.hooks.IsBlocked && e.hooks.IsBlocked(id)) {
        me->CallState = CallState::CallReset;
        return;
    }
    req.StatusIconRequest.put(kIconBlinking);
    req.StatusTextRequest.put(kTextDialling);
    // Nothing of the previous partner may carry over: his number would let his datagrams
    // pass as the new partner's, and his addresses would go into the new friend record.
    *partner = CallPartnerRecord{};
    AddCalledFriend(id);
    partner->UserId = id;
    e.g_bCallInProgress = 1;
    me->CallState = CallState::CallWaitLink;
}

void CallMachine::fillPartnerFromLinkedFriend(const FriendRecord& f)
{
    CallPartnerRecord& p = *m_engine.callPartner();
    p.DirectAllowed = f.DirectAllowed;
    if (f.DirectAllowed == 1) {
        p.PublicIp = f.PeerAddr.sin_addr.s_addr;
        p.PublicPort = 0;
        std::memcpy(&p.PublicPort, &f.PeerAddr.sin_port, 2);
    } else if (f.LinkStateA == PeerLinkStateA::LinkARelayed) {
        p.PublicIp = f.RelayTargetA.ip;
        p.PublicPort = f.RelayTargetA.port;
    } else {
        p.PublicIp = f.RelayTargetB.ip;
        p.PublicPort = f.RelayTargetB.port;
    }
    p.UserId = f.UserId;
    p.Name = f.Profile.Name;
    p.Birthday = f.Profile.Birthday;
    p.Sex = f.Profile.Sex;
    p.Language = f.Profile.Language;
    p.Phone = f.Profile.Phone;
    p.Mail = f.Profile.Mail;
    p.Presence = f.Presence;
    p.LanIp = f.LanIp;
    p.LanPort = f.LanPort;
    p.UserNumber = f.UserNumber;
    p.OnLan = f.OnLan;
    p.MissedKeepAlives = 0;
}

void CallMachine::startTalking(After& after)
{
    Engine& e = m_engine;
    e.PartnerWantsVideo = 0;
    putSpeaker(1);
    e.uiRequests.RecordingRequest.put(1);
    after.push_back([this] {
        Engine& en = m_engine;
        // The voice engine is shared: an open voice message gives way to the call.
        if (en.hooks.IsPlaybackActive && en.hooks.IsPlaybackActive())
            call(en.hooks.StopPlayback);
        en.CallAudioActive = 1;
        call(en.hooks.StopSound);
        call(en.hooks.StartVoiceAudio);
    });
    e.uiRequests.StatusIconRequest.put(kIconTalking);
    e.uiRequests.StatusTextRequest.put(kTextTalking);
}

void CallMachine::HangUpCall()
{
    bool stopSound = false;
    std::optional<UserIdBytes> missed;
    {
        EngineLockGuard guard(m_engine.lock());
        LocalUserRecord* me = m_engine.localUser();
        const CallPartnerRecord* partner = m_engine.callPartner();
        if (!me || !partner)
            return;
        switch (me->CallState) {
        case CallState::CallDial:
        case CallState::CallWaitLink:
            me->CallState = CallState::CallReset;
            break;
        case CallState::CallRingOut:
        case CallState::CallAccepted:
        case CallState::CallIncoming:
        case CallState::CallRingIn:
            me->CallState = CallState::CallLocalHangUp;
            missed = partner->UserId;
            stopSound = true;
            break;
        case CallState::CallTalking:
        case CallState::CallAnswer:
        case CallState::CallAnswering:
            me->CallState = CallState::CallLocalHangUp;
            break;
        case CallState::CallStart:
            me->CallState = CallState::CallLocalHangUp;
            stopSound = true;
            break;
        default:
            break;
        }
    }
    if (missed)
        m_engine.ui().send(UiMsg::WM_LOG_CALL, call_log::Missed, 0, *missed);
    if (stopSound)
        call(m_engine.hooks.StopSound);
}

int CallMachine::AddCalledFriend(const UserIdBytes& id)
{
    Engine& e = m_engine;
    EngineLockGuard guard(e.lock());
    if (FriendRecord* f = e.friends().find(id)) {
        if (f->IsFriend == 0)
            f->ContactedMe = 1;
        return 1;
    }
    const LocalUserRecord* me = e.localUser();
    if (!me || SameUserId(id, me->UserId))
        return 0;

    FriendRecord r;
    r.Blocked = 0;
    r.IsFriend = 0;
    r.ContactedMe = 1;
    r.LinkStateA = PeerLinkStateA::Reset;
    r.LinkStateB = PeerLinkStateB::Reset;
    r.Presence = 0;
    r.DirectAllowed = 0;
    r.UserId = id;
    r.Profile.UserId = id;
    // The partner record speaks for this user only when it names him; another user's number
    // and addresses must not start the new record.
    if (const CallPartnerRecord* p = e.callPartner(); p && SameUserId(p->UserId, id)) {
        r.PublicIp = p->PublicIp;
        r.PublicPort = p->PublicPort;
        r.LanIp = p->LanIp;
        r.LanPort = p->LanPort;
        r.UserNumber = p->UserNumber;
    }
    UsePublicAddress(r);
    e.friends().append(std::move(r));
    return 0;
}

void CallMachine::SetSpeakerState(int state)
{
    putSpeaker(state);
}

void CallMachine::putSpeaker(int state)
{
    m_speakerState = state;
    m_engine.uiRequests.SpeakerButtonRequest.put(state);
}

void CallMachine::sendLogCall(After& after, std::uintptr_t kind, const UserIdBytes& id)
{
    after.push_back([this, kind, id] { m_engine.ui().send(UiMsg::WM_LOG_CALL, kind, 0, id); });
}

void CallMachine::partnerChanged()
{
    Engine& e = m_engine;
    e.SetPartnerAddress();
    const CallPartnerRecord& p = *e.callPartner();
    CallRouteSnapshot s;
    s.valid = true;
    s.route = RouteCall(p, e.PartnerAddr, e.secondaryServer());
    // Call datagrams come back the way ours go: from his address on a direct or LAN path,
    // from the second server when relayed.
    s.expectedSource = s.route.to;
    std::lock_guard lock(m_routeMutex);
    m_route = s;
}

CallRouteSnapshot CallMachine::routeSnapshot() const
{
    std::lock_guard lock(m_routeMutex);
    return m_route;
}

} // namespace norvelo
