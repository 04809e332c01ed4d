// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/ui_bus.h"

#include <QThread>

namespace norvelo {

namespace {

// Carries messages from any thread to the handler on the thread the bus lives on. Each message
// holds its own copy of the payload, so a queued one does not depend on the caller's bytes. A send
// from another thread queues a call, then sleeps on m_cv until that call fills its slot or close()
// wakes it; m_mutex guards both the slots and m_closed.
UiMessage makeMessage(UiMsg msg, std::uintptr_t wParam, std::intptr_t lParam,
                      std::span<const std::uint8_t> payload)
{
    return UiMessage{msg, wParam, lParam, {payload.begin(), payload.end()}};
}

} // namespace

UiBus::UiBus(QObject* parent)
    : QObject(parent)
{}

UiBus::~UiBus()
{
    close();
}

void UiBus::post(UiMsg msg, std::uintptr_t wParam, std::intptr_t lParam,
                 std::span<const std::uint8_t> payload)
{
    if (isClosed())
        return;
    m_calls.post([this, message = makeMessage(msg, wParam, lParam, payload)] {
        // After close posts are dropped.
        if (!isClosed())
            deliver(message);
    });
}

std::intptr_t UiBus::send(UiMsg msg, std::uintptr_t wParam, std::intptr_t lParam,
                          std::span<const std::uint8_t> payload)
{
    // Waiting here would block the very thread that has to run the queued call.
    if (QThread::currentThread() == thread()) {
        if (isClosed())
            return 0;
        return deliver(makeMessage(msg, wParam, lParam, payload));
    }
    if (isClosed())
        return 0;
    // Shared with the queued call, since close() may let the sender leave while the handler is
    // still running.
    auto slot = std::make_shared<SendSlot>();
    m_calls.post([this, slot, message = makeMessage(msg, wParam, lParam, payload)] {
        // After close the sender has been released already.
        if (isClosed())
            return;
        const std::intptr_t result = deliver(message);
        {
            std::lock_guard lock(m_mutex);
            slot->result = result;
            slot->done = true;
        }
        m_cv.notify_all();
    });
    std::unique_lock lock(m_mutex);
    m_cv.wait(lock, [&] { return slot->done || m_closed; });
    return slot->done ? slot->result : 0;
}

void UiBus::close()
{
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    m_cv.notify_all();
}

bool UiBus::isClosed() const
{
    std::lock_guard lock(m_mutex);
    return m_closed;
}

// Runs without m_mutex, which is not recursive, so the handler may itself post, send or close.
std::intptr_t UiBus::deliver(const UiMessage& message)
{
    return m_handler ? m_handler->handleUiMessage(message) : 0;
}

} // namespace norvelo
