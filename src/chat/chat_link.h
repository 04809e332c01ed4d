// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a chat window asks of the rest of the program: the text channel, the two notices and
// its two sounds. The engine's side is EngineChatLink; tests put a fake in its place.

#include <cstdint>
#include <span>
#include <string_view>

namespace norvelo {

class ChatLink {
public:
    enum class Sound { Text, Urgent };

    virtual ~ChatLink() = default;
    // 1 when the message was filed for sending, 0 when refused. It is copied before the call
    // returns.
    virtual int QueueTextMessage(std::u16string_view ownId, std::u16string_view peerId,
                                 std::span<const std::uint8_t> body) = 0;
    virtual void SendTypingNotice(std::u16string_view peerId) = 0;
    virtual void SendUrgentNotice(std::u16string_view peerId) = 0;
    virtual void PlaySound(Sound sound) = 0;
};

} // namespace norvelo
