// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The two one-datagram chat notices, typing and urgent: the chat window sends them itself on
// the engine's socket, and the dispatcher hands those that arrive to the main window as
// WM_CHAT_NOTICE_ARRIVED, which passes them on to the sender's chat window when one is open.

#include "engine/routing.h"
#include "protocol/peer_codes.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace norvelo {

class Engine;

inline constexpr std::size_t kChatNoticeSize = 16;

// Code, zero relay words (the route fills them), and the own user number at offset 12.
std::array<std::uint8_t, kChatNoticeSize> BuildChatNotice(MsgCode code, std::uint32_t ownNumber);

class ChatNotices {
public:
    explicit ChatNotices(Engine& engine)
        : m_engine(engine)
    {}

    // Registers the two receive cases. The object must outlive the engine's socket.
    void install();

    // Interface thread, EngineLock not held. False when nothing was sent: the peer is not in
    // the friend table, no path to him is up, or the socket refused the datagram.
    bool SendTypingNotice(std::u16string_view peerId)
    {
        return send(MsgCode::TypingNotice, peerId);
    }
    bool SendUrgentNotice(std::u16string_view peerId)
    {
        return send(MsgCode::UrgentNotice, peerId);
    }

private:
    bool send(MsgCode code, std::u16string_view peerId);

    Engine& m_engine;
};

} // namespace norvelo
