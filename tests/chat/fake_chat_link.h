// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "chat/chat_link.h"

#include <string>
#include <vector>

namespace norvelo::test {

// Records what the chat windows ask for; queueing answers with `queueResult`.
class FakeChatLink final : public ChatLink {
public:
    // Holds copies, because the arguments come as views and spans that need not outlive the call.
    struct Queued {
        std::u16string ownId;
        std::u16string peerId;
        std::vector<std::uint8_t> body;
    };

    // Records first and then answers, so a message refused with queueResult 0 still counts in
    // `queued`.
    int QueueTextMessage(std::u16string_view ownId, std::u16string_view peerId,
                         std::span<const std::uint8_t> body) override
    {
        queued.push_back(
            {std::u16string(ownId), std::u16string(peerId), {body.begin(), body.end()}});
        return queueResult;
    }
    void SendTypingNotice(std::u16string_view peerId) override { typing.emplace_back(peerId); }
    void SendUrgentNotice(std::u16string_view peerId) override { urgent.emplace_back(peerId); }
    void PlaySound(Sound sound) override { sounds.push_back(sound); }

    // What the next calls return: 1 accepts a message, 0 makes the window treat it as refused.
    int queueResult = 1;
    std::vector<Queued> queued;
    std::vector<std::u16string> typing;
    std::vector<std::u16string> urgent;
    std::vector<Sound> sounds;
};

} // namespace norvelo::test
