// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "chat/chat_link.h"
#include "chat/chat_notices.h"

namespace norvelo {

class Engine;

// The chat windows' link to the engine: messages through the engine's text channel (its
// QueueTextMessage hook), notices on its socket, sounds through its PlayChatSound hook. The
// receive cases of the notices are registered by install().
class EngineChatLink final : public ChatLink {
public:
    explicit EngineChatLink(Engine& engine)
        : m_engine(engine)
        , m_notices(engine)
    {}

    void install() { m_notices.install(); }

    int QueueTextMessage(std::u16string_view ownId, std::u16string_view peerId,
                         std::span<const std::uint8_t> body) override;
    void SendTypingNotice(std::u16string_view peerId) override;
    void SendUrgentNotice(std::u16string_view peerId) override;
    void PlaySound(Sound sound) override;

private:
    Engine& m_engine;
    ChatNotices m_notices;
};

} // namespace norvelo
