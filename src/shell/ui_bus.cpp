// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/ui_bus.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

namespace norvelo {

namespace {

class UiEvent final : public QEvent {
public:
    UiEvent(UiMessage message, std::shared_ptr<void> slot)
        : QEvent(static_cast<QEvent::Type>(UiBus::eventType()))
        , message(std::move(message))
        , slot(std::move(slot))
    {}
    UiMessage message;
    std::shared_ptr<void> slot; // the waiting sender's slot, null for a post
};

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
    if (isClosed())
        return;
    QCoreApplication::postEvent(this, new UiEvent(makeMessage(msg, wParam, lParam, payload), {}));
}

std::intptr_t UiBus::send(UiMsg msg, std::uintptr_t wParam, std::intptr_t lParam,
                          std::span<const std::uint8_t> payload)
{
    if (QThread::currentThread() == thread()) {
        if (isClosed())
            return 0;
        return deliver(makeMessage(msg, wParam, lParam, payload));
    }
    auto slot = std::make_shared<SendSlot>();
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return 0;
        m_waiting.insert(slot);
    }
    QCoreApplication::postEvent(this, new UiEvent(makeMessage(msg, wParam, lParam, payload), slot));
    std::unique_lock lock(m_mutex);
    m_cv.wait(lock, [&] { return slot->done || m_closed; });
    m_waiting.erase(slot);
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

std::intptr_t UiBus::deliver(const UiMessage& message)
{
    return m_handler ? m_handler->handleUiMessage(message) : 0;
}

bool UiBus::event(QEvent* event)
{
    if (event->type() != eventType())
        return QObject::event(event);
    auto* ui = static_cast<UiEvent*>(event);
    auto slot = std::static_pointer_cast<SendSlot>(ui->slot);
    if (isClosed()) {
        // The sender has been released already; a post after close is dropped.
        return true;
    }
    const std::intptr_t result = deliver(ui->message);
    if (slot) {
        {
            std::lock_guard lock(m_mutex);
            slot->result = result;
            slot->done = true;
        }
        m_cv.notify_all();
    }
    return true;
}

} // namespace norvelo
