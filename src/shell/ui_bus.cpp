// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/ui_bus.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

namespace norvelo {

namespace {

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

int UiBus::eventType()
{
    static const int type = QEvent::registerEventType();
    return type;
}

void UiBus::post(UiMsg msg, std::uintptr_t wParam, std::intptr_t lParam,
                 std::span<const std::uint8_t> payload)
{
    UiMessage message = makeMessage(msg, wParam, lParam, payload);
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return;
        m_pending.push_back({std::move(message), nullptr});
    }
    wake();
}

std::intptr_t UiBus::send(UiMsg msg, std::uintptr_t wParam, std::intptr_t lParam,
                          std::span<const std::uint8_t> payload)
{
    if (QThread::currentThread() == thread()) {
        if (isClosed())
            return 0;
        return deliver(makeMessage(msg, wParam, lParam, payload));
    }
    UiMessage message = makeMessage(msg, wParam, lParam, payload);
    auto slot = std::make_shared<SendSlot>();
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return 0;
        m_pending.push_back({std::move(message), slot});
    }
    wake();
    std::unique_lock lock(m_mutex);
    m_cv.wait(lock, [&] { return slot->done || m_closed; });
    return slot->done ? slot->result : 0;
}

void UiBus::wake()
{
    // The message itself waits in m_pending; Qt carries a bare event, one per message.
    QCoreApplication::postEvent(this, new QEvent(static_cast<QEvent::Type>(eventType())));
}

void UiBus::close()
{
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        m_pending.clear();
    }
    m_cv.notify_all();
}

bool UiBus::isClosed() const
{
    std::lock_guard lock(m_mutex);
    return m_closed;
}

std::intptr_t UiBus::deliver(const UiMessage& message)
{
    return m_handler ? m_handler->handleUiMessage(message) : 0;
}

bool UiBus::event(QEvent* event)
{
    if (event->type() != eventType())
        return QObject::event(event);
    Pending next;
    {
        std::lock_guard lock(m_mutex);
        // After close the senders have been released already, and posts are dropped.
        if (m_closed || m_pending.empty())
            return true;
        next = std::move(m_pending.front());
        m_pending.pop_front();
    }
    const std::intptr_t result = deliver(next.message);
    if (next.slot) {
        {
            std::lock_guard lock(m_mutex);
            next.slot->result = result;
            next.slot->done = true;
        }
        m_cv.notify_all();
    }
    return true;
}

} // namespace norvelo
