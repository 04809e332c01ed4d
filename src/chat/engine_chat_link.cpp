// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/engine_chat_link.h"

#include "engine/engine.h"

namespace norvelo {

// Forwards the chat windows' requests to the engine's hooks and to ChatNotices. Each hook is
// tested before it is called: without one a message counts as refused, with 0, and a sound is
// dropped. Whether a notice went out is not reported to the window.
int EngineChatLink::QueueTextMessage(std::u16string_view ownId, std::u16string_view peerId,
                                     std::span<const std::uint8_t> body)
{
    return m_engine.hooks.QueueTextMessage ? m_engine.hooks.QueueTextMessage(ownId, peerId, body)
                                           : 0;
}

void EngineChatLink::SendTypingNotice(std::u16string_view peerId)
{
    m_notices.SendTypingNotice(peerId);
}

void EngineChatLink::SendUrgentNotice(std::u16string_view peerId)
{
    m_notices.SendUrgentNotice(peerId);
}

void EngineChatLink::PlaySound(Sound sound)
{
    if (m_engine.hooks.PlayChatSound)
        m_engine.hooks.PlayChatSound(sound == Sound::Text ? EngineHooks::ChatSound::Text
                                                          : EngineHooks::ChatSound::Urgent);
}

} // namespace norvelo
