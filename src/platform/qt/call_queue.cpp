// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/call_queue.h"

#include <QCoreApplication>
#include <QEvent>

namespace norvelo {

namespace {

// Passes functions to the object's thread: post() stores one under the mutex and then sends an
// event of a type registered once per process, and event() takes the oldest and runs it.
QEvent::Type wakeEventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

} // namespace

CallQueue::CallQueue(QObject* parent)
    : QObject(parent)
{}

CallQueue::~CallQueue() = default;

void CallQueue::post(Call call)
{
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(std::move(call));
    }
    QCoreApplication::postEvent(this, new QEvent(wakeEventType()));
}

bool CallQueue::event(QEvent* event)
{
    if (event->type() != wakeEventType())
        return QObject::event(event);
    // One call per event: the events and the queue keep one order.
    Call call;
    {
        std::lock_guard lock(m_mutex);
        if (m_calls.empty())
            return true;
        call = std::move(m_calls.front());
        m_calls.pop_front();
    }
    // Called after the lock is released, so the function may itself call post().
    call();
    return true;
}

} // namespace norvelo
