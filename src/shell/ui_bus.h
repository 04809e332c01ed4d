// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/qt/call_queue.h"
#include "platform/ui_sink.h"

#include <QObject>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace norvelo {

// One private message as a window receives it; the payload is the sender's bytes, copied.
struct UiMessage {
    UiMsg msg{};
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
    std::vector<std::uint8_t> payload;
};

// The window side of the bus: usually the main window, which forwards to the window concerned.
class UiMessageHandler {
public:
    virtual ~UiMessageHandler() = default;
    // UI thread. The result is what a send() returns.
    virtual std::intptr_t handleUiMessage(const UiMessage& message) = 0;
};

// The engine's UiSink on Qt: every message is delivered on the thread the bus lives on (the
// GUI thread), in the order it was posted or sent. A send from that thread runs the handler
// at once; a send from another thread waits until the handler has run, or until close().
// After close() posts are dropped and sends return 0 at once, so a worker blocked in a send
// can never hold up the shut-down that waits for it.
class UiBus final : public QObject, public UiSink {
    Q_OBJECT
public:
    explicit UiBus(QObject* parent = nullptr);
    ~UiBus() override;

    // UI thread. Not owned; null drops what arrives (a send then returns 0).
    void setHandler(UiMessageHandler* handler) { m_handler = handler; }

    // Any thread.
    void post(UiMsg msg, std::uintptr_t wParam, std::intptr_t lParam,
              std::span<const std::uint8_t> payload = {}) override;
    std::intptr_t send(UiMsg msg, std::uintptr_t wParam, std::intptr_t lParam,
                       std::span<const std::uint8_t> payload = {}) override;
    void close();
    bool isClosed() const;

private:
    struct SendSlot {
        bool done = false;
        std::intptr_t result = 0;
    };

    std::intptr_t deliver(const UiMessage& message);

    UiMessageHandler* m_handler = nullptr;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_closed = false;
    CallQueue m_calls; // the messages on their way to the bus's thread
};

} // namespace norvelo
