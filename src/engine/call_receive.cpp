// SPDX-License-Identifier: GPL-3.0-or-later
// The call datagrams as the dispatcher hands them over. It has checked each code's length and,
// for acceptance, hang-up and keep-alive, that the sender's number is the partner's and the
// receiver's our own; those numbers are no secret, so these are also taken only by the path
// the partner's traffic comes by. A call request names its caller only by the id it carries,
// so it is taken only from a linked friend and only by the path his traffic must come by.
#include "engine/call_machine.h"
#include "engine/engine.h"
#include "engine/user_id.h"
#include "platform/udp_socket.h"
#include "protocol/wire.h"

namespace norvelo {

void CallMachine::onCallRequest(const Received& r, EngineLockGuard& guard)
{
    Engine& e = m_engine;
    LocalUserRecord* me = e.localUser();
    CallPartnerRecord* partner = e.callPartner();
    if (!me || !partner || me->CallState != CallState::CallIdle)
        return;
    const UserIdBytes callerId = wire::Reader(r.data).bytes<16>(12);
    const FriendRecord* f = e.friends().find(callerId);
    if (!f || f->Blocked == 1 || (e.hooks.IsBlocked && e.hooks.IsBlocked(callerId)))
        return;
    if (!(HasDirectPath(*f) || HasRelayPath(*f)) ||
        !SameAddress(r.from, ExpectedSource(*f, e.secondaryServer())))
        return;

    CallPartnerRecord p;
    p.UserId = f->UserId;
    p.Name = f->Profile.Name;
    p.Birthday = f->Profile.Birthday;
    p.Sex = f->Profile.Sex;
    p.Language = f->Profile.Language;
    p.Phone = f->Profile.Phone;
    p.Mail = f->Profile.Mail;
    p.Presence = f->Presence;
    p.PublicIp = f->PublicIp;
    p.PublicPort = f->PublicPort;
    p.LanIp = f->LanIp;
    p.LanPort = f->LanPort;
    p.UserNumber = f->UserNumber;
    // His path flags now rather than at the next step, so that the address set here is
    // already the one he is reached by.
    p.DirectAllowed = f->DirectAllowed;
    p.OnLan = f->OnLan;
    p.MissedKeepAlives = 0;
    *partner = p;
    partnerChanged();
    // Hang-up resends of an earlier call would go to this caller.
    e.ScheduleRetry(RetryKind::RetryCallHangUp, 0, 0, false);
    e.g_bCallInProgress = 1;
    m_hungUpWhileRinging = false;
    e.uiRequests.StatusIconRequest.put(status_icon::Blinking);
    e.uiRequests.StatusTextRequest.put(status_text::IncomingCall);
    me->CallState = CallState::CallIncoming;

    guard.unlock();
    if (e.hooks.PlaySound)
        e.hooks.PlaySound(EngineHooks::SoundKind::Incoming);
    if (e.hooks.ShowMainWindowInactive)
        e.hooks.ShowMainWindowInactive();
    guard.lock();
}

void CallMachine::onCallAccept(const Received& r, EngineLockGuard&)
{
    LocalUserRecord* me = m_engine.localUser();
    if (!m_engine.IsFromCallPartner(r.from))
        return;
    if (me && me->CallState == CallState::CallRingOut)
        me->CallState = CallState::CallAccepted;
}

void CallMachine::onCallHangUp(const Received& r, EngineLockGuard&)
{
    LocalUserRecord* me = m_engine.localUser();
    if (!me || me->CallState == CallState::CallIdle || !m_engine.IsFromCallPartner(r.from))
        return;
    if (me->CallState == CallState::CallIncoming || me->CallState == CallState::CallRingIn)
        m_hungUpWhileRinging = true;
    me->CallState = CallState::CallRemoteHangUp;
}

void CallMachine::onCallKeepAlive(const Received& r, EngineLockGuard&)
{
    CallPartnerRecord* partner = m_engine.callPartner();
    if (!partner || !m_engine.IsFromCallPartner(r.from))
        return;
    partner->MissedKeepAlives = 0;
    if (const std::uint32_t presence = wire::Reader(r.data).u32(16); IsPresenceWord(presence))
        partner->Presence = presence;
}

} // namespace norvelo
