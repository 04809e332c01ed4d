// SPDX-License-Identifier: GPL-3.0-or-later
// The socket's notifications: receiving and dispatching datagrams, and building the datagrams
// that the scheduler has the interface thread send.
#include "engine/engine.h"
#include "protocol/peer_datagrams.h"
#include "protocol/wire.h"

namespace norvelo {

// Two callers share this entry. The read watch passes the descriptor in wParam with FD_READ, while
// askInterfaceThread posts a message code in wParam with FD_WRITE, so wParam is a code only in the
// second case. The low 16 bits of lParam hold the event, the high 16 bits an error.
void Engine::OnSocketMessage(std::uintptr_t wParam, std::uint32_t lParam)
{
    if ((lParam >> 16) != 0)
        return; // a socket error
    switch (lParam & 0xFFFF) {
    case FD_READ: {
        sockaddr_in from{};
        const auto n = m_socket.receiveFrom(m_receiveBuffer, from);
        if (!n)
            return;
        // The span points into m_receiveBuffer, which the next receive reuses, so a receive case
        // must copy whatever it keeps.
        dispatch(std::span<const std::uint8_t>(m_receiveBuffer.data(), *n), from);
        return;
    }
    case FD_WRITE:
        buildAndSend(static_cast<std::uint32_t>(wParam));
        return;
    default:
        return;
    }
}

void Engine::dispatch(std::span<const std::uint8_t> data, const sockaddr_in& from)
{
    const std::uint32_t code = DatagramCode(data);
    const auto info = LookUpPeerCode(code);
    if (!info)
        return; // not a code of ours
    if (data.size() < info->minimumLength)
        return; // fields would be read past the datagram

    // Held while the receive case runs. The case gets the guard so that it can release the lock
    // around window hooks, as onCallRequest does.
    EngineLockGuard guard(m_lock);
    const auto handler = m_cases.find(code);
    if (handler == m_cases.end())
        return; // a code without a receive case
    if (!m_localUser)
        return;
    const std::uint32_t own = m_localUser->UserNumber;
    const wire::Reader r(data);
    // Offset 0 marks a code without a receiver field. An own number of 0 is refused first, or a
    // datagram carrying 0 there would match.
    if (info->receiverOffset != 0 && (own == 0 || r.u32(info->receiverOffset) != own))
        return;

    // friendIndex is filled only for Sender::Friend; for other senders the 0 names nobody.
    Received received{code, data, from, 0};
    switch (info->sender) {
    case Sender::Anyone:
        break;
    case Sender::Server:
        // Compares IP addresses only, so an answer from another port of either server passes.
        if (!isServerAddress(from))
            return;
        break;
    case Sender::Friend:
        if (!m_friends.FindFriendByNumber(r.u32(info->senderOffset), &received.friendIndex))
            return;
        break;
    case Sender::Partner:
        // Checks the number alone; the call's receive cases compare the source address themselves
        // through IsFromCallPartner.
        if (!m_callPartner || m_callPartner->UserNumber == 0 ||
            r.u32(info->senderOffset) != m_callPartner->UserNumber)
            return;
        break;
    }
    handler->second(received, guard);
}

void Engine::buildAndSend(std::uint32_t code)
{
    Builder builder;
    {
        // A copy runs outside the lock: a builder takes the lock itself and sends.
        EngineLockGuard guard(m_lock);
        const auto found = m_builders.find(code);
        if (found == m_builders.end())
            return;
        builder = found->second;
    }
    builder();
}

void Engine::installBuiltinBuilders()
{
    using M = MsgCode;
    // Each builder runs on the interface thread and only once the own record exists.
    auto withOwn = [this](auto&& build) {
        // The closure owns a copy of build, since it runs long after this function has returned.
        // The lock stays held through building and sending, so the records cannot be replaced in
        // between.
        return [this, build] {
            EngineLockGuard guard(m_lock);
            if (m_localUser)
                build(*m_localUser);
        };
    };
    auto callHeader = [this](M code) {
        return [this, code](LocalUserRecord& me) {
            if (!m_callPartner)
                return;
            // The empty route is a placeholder: sendToPartner writes the relay address and port
            // over bytes 4 to 11, which needs a modifiable datagram.
            auto datagram = BuildPeerHeader(code, {}, me.UserNumber, m_callPartner->UserNumber);
            sendToPartner(datagram);
        };
    };

    registerBuilder(M::AddressEcho, withOwn([this](LocalUserRecord& me) {
                        // sin_port is in network byte order, so port 5000 (0x1388) lies in memory
                        // as 13 88.
                        me.LocalPort = MakeAddress(0, udpPort()).sin_port;
                        sendTo(BuildAddressEcho(me.UserNumber, me.LocalIp, me.LocalPort, me.UserId),
                               primaryServer());
                    }));
    registerBuilder(M::CallAccept, withOwn([this, callHeader](LocalUserRecord& me) {
                        // sendToPartner routes by PartnerAddr, so this must come before the header
                        // is sent.
                        SetPartnerAddress();
                        callHeader(M::CallAccept)(me);
                    }));
    registerBuilder(M::CallHangUp, withOwn(callHeader(M::CallHangUp)));
    registerBuilder(M::CallKeepAlive, withOwn([this](LocalUserRecord& me) {
                        if (!m_callPartner)
                            return;
                        auto datagram = BuildCallKeepAlive({}, me.UserNumber, me.Presence,
                                                           m_callPartner->UserNumber);
                        sendToPartner(datagram);
                    }));
    registerBuilder(M::CallRequest, withOwn([this](LocalUserRecord& me) {
                        // Carries the 16-byte id instead of user numbers; the callee reads it at
                        // offset 12 to find the caller among his friends.
                        auto datagram = BuildCallRequest({}, me.UserId);
                        sendToPartner(datagram);
                    }));
    registerBuilder(M::VideoPiece, withOwn([this](LocalUserRecord&) {
                        if (hooks.SendPendingVideoPiece)
                            hooks.SendPendingVideoPiece();
                    }));
    registerBuilder(M::NatTestPort, withOwn([this](LocalUserRecord&) {
                        sendTo(BuildCodeOnly(M::NatTestPort), secondaryServer());
                    }));
    registerBuilder(M::NatTestChangePort, withOwn([this](LocalUserRecord&) {
                        sendTo(BuildCodeOnly(M::NatTestChangePort), primaryServer());
                    }));
    registerBuilder(M::RelaySetup, withOwn([this](LocalUserRecord&) {
                        sendTo(BuildCodeOnly(M::RelaySetup), secondaryServer());
                    }));
    registerBuilder(M::NatTestChangeAddress, withOwn([this](LocalUserRecord& me) {
                        // NatToken starts as the UDP port minus one, for example 4999 for port
                        // 5000.
                        sendTo(BuildNatTestChangeAddress(NatToken, me.PublicIp, me.PublicPort),
                               secondaryServer());
                    }));
}

} // namespace norvelo
