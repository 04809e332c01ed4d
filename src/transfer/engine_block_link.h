// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "transfer/block_sender.h"

namespace norvelo {

class Engine;

// The engine's routing for the blocks of a file or a document: the friend is looked up under
// EngineLock at every send, and the datagram carries the own and, when asked, his user number.
class EngineBlockLink final : public BlockLink {
public:
    explicit EngineBlockLink(Engine& engine)
        : m_engine(engine)
    {}
    bool sendToPeer(const UserIdBytes& peer, std::span<std::uint8_t> datagram,
                    bool writeReceiver) override;

private:
    Engine& m_engine;
};

} // namespace norvelo
