// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/chat_notices.h"

#include "chat/chat_message.h"
#include "engine/engine.h"
#include "engine/user_id.h"
#include "platform/udp_socket.h"
#include "protocol/wire.h"

#include <cstring>

namespace norvelo {

std::array<std::uint8_t, kChatNoticeSize> BuildChatNotice(MsgCode code, std::uint32_t ownNumber)
{
    std::array<std::uint8_t, kChatNoticeSize> notice{};
    wire::storeU32(notice.data(), static_cast<std::uint32_t>(code));
    wire::storeU32(notice.data() + 12, ownNumber);
    return notice;
}

void ChatNotices::install()
{
    for (const MsgCode code : {MsgCode::TypingNotice, MsgCode::UrgentNotice}) {
        m_engine.registerReceiveCase(code, [this, code](const Received& r, EngineLockGuard& guard) {
            // The dispatcher found the number at offset 12 in the friend table. A number is
            // easily guessed, so the notice must also come the way that friend's traffic
            // comes, and a blocked user gets no window raised, no alarm and no focus.
            const FriendRecord& f = m_engine.friends().at(r.friendIndex);
            if (f.Blocked == 1 || (m_engine.hooks.IsBlocked && m_engine.hooks.IsBlocked(f.UserId)))
                return;
            if (!SameAddress(r.from, ExpectedSource(f, m_engine.secondaryServer())))
                return;
            const std::vector<std::uint8_t> sender = wideIdBuffer(UserIdToWide(f.UserId));
            guard.unlock();
            m_engine.ui().send(UiMsg::WM_CHAT_NOTICE_ARRIVED, code == MsgCode::TypingNotice ? 1 : 0,
                               0, sender);
        });
    }
}

bool ChatNotices::send(MsgCode code, std::u16string_view peerId)
{
    UserIdBytes id{};
    WideToUserId(peerId, std::span<std::uint8_t>(id.data(), kUserIdMaxLength));
    std::array<std::uint8_t, kChatNoticeSize> notice{};
    std::optional<Route> route;
    {
        EngineLockGuard guard(m_engine.lock());
        const FriendRecord* f = m_engine.friends().find(id);
        const LocalUserRecord* me = m_engine.localUser();
        if (!f || !me)
            return false;
        route = RouteToFriend(*f, FriendTraffic::Notice, m_engine.secondaryServer());
        if (!route)
            return false;
        notice = BuildChatNotice(code, me->UserNumber);
        std::memcpy(notice.data() + 4, &route->relay.ip, 4);
        std::memcpy(notice.data() + 8, &route->relay.port, 4);
    }
    return m_engine.sendTo(notice, route->to);
}

} // namespace norvelo
