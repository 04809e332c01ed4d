// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <span>

namespace norvelo {

class Engine;

// The whiteboard's way to the call partner.
class BoardLink {
public:
    virtual ~BoardLink() = default;
    // Whether a call is in its talking state.
    virtual bool Talking() = 0;
    // Queues one action for the call partner: 1 when it was filed for sending, else 0.
    virtual int QueueSyncMessage(std::span<const std::uint8_t> action) = 0;
};

// The engine's reliable sync channel, with the own user and the current call partner.
class EngineBoardLink final : public BoardLink {
public:
    explicit EngineBoardLink(Engine& engine)
        : m_engine(engine)
    {}
    // Any thread, EngineLock not held.
    bool Talking() override;
    int QueueSyncMessage(std::span<const std::uint8_t> action) override;

private:
    Engine& m_engine;
};

} // namespace norvelo
