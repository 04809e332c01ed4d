// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/qt/qt_reactor.h"

#include <QSocketNotifier>
#include <QTimer>

namespace norvelo {

// Provides the reactor on top of Qt's event loop, for the thread that constructs it. Watches
// become socket notifiers and timers become single-shot QTimers, each kept in a map under an id;
// posted work goes through the call queue. Objects dropped while a callback may be running are
// handed to deleteLater() instead of being deleted at once.
QtReactor::QtReactor()
    : m_context(std::make_unique<QObject>())
    , m_posted(std::make_unique<CallQueue>())
    , m_thread(std::this_thread::get_id())
{}

QtReactor::~QtReactor()
{
    // Not inside a callback here, so the notifiers and timers can go at once.
    m_notifiers.clear();
    m_timers.clear();
}

void QtReactor::post(Callback fn)
{
    m_posted->post(std::move(fn));
}

Reactor::Id QtReactor::watch(int fd, bool write, Callback fn)
{
    const Id id = m_nextId++;
    auto notifier = std::make_unique<QSocketNotifier>(fd, write ? QSocketNotifier::Write
                                                                : QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, m_context.get(),
                     [fn = std::move(fn)] { fn(); });
    m_notifiers.emplace(id, std::move(notifier));
    return id;
}

Reactor::Id QtReactor::watchRead(int fd, Callback onReadable)
{
    return watch(fd, false, std::move(onReadable));
}

Reactor::Id QtReactor::watchWrite(int fd, Callback onWritable)
{
    return watch(fd, true, std::move(onWritable));
}

void QtReactor::unwatch(Id id)
{
    auto it = m_notifiers.find(id);
    if (it == m_notifiers.end())
        return;
    // The notifier may be the one whose signal is being delivered; let Qt delete it later.
    it->second->setEnabled(false);
    // release() gives up ownership first, so erasing the entry does not delete the notifier.
    it->second.release()->deleteLater();
    m_notifiers.erase(it);
}

Reactor::Id QtReactor::singleShot(std::chrono::milliseconds delay, Callback fn)
{
    const Id id = m_nextId++;
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    timer->setInterval(static_cast<int>(delay.count()));
    QObject::connect(timer.get(), &QTimer::timeout, m_context.get(),
                     [this, id, fn = std::move(fn)] {
                         // Forget the timer first: the callback may start another one.
                         auto it = m_timers.find(id);
                         if (it != m_timers.end()) {
                             // This timer's own signal is being delivered, so it has to outlive
                             // the callback.
                             it->second.release()->deleteLater();
                             m_timers.erase(it);
                         }
                         fn();
                     });
    // Even with a delay of 0 the timer fires only from the event loop, so the map entry below is
    // in place by then.
    timer->start();
    m_timers.emplace(id, std::move(timer));
    return id;
}

void QtReactor::cancelTimer(Id id)
{
    auto it = m_timers.find(id);
    if (it == m_timers.end())
        return;
    // Deletion comes later, so the timer is stopped now to keep it from firing in between.
    it->second->stop();
    it->second.release()->deleteLater();
    m_timers.erase(it);
}

bool QtReactor::isReactorThread() const
{
    return std::this_thread::get_id() == m_thread;
}

// Work already posted is not affected; only watches and timers end.
void QtReactor::stopAll()
{
    for (auto& [id, n] : m_notifiers) {
        n->setEnabled(false);
        n.release()->deleteLater();
    }
    // The pointers were released above, so this removes empty entries and deletes nothing.
    m_notifiers.clear();
    for (auto& [id, t] : m_timers) {
        t->stop();
        t.release()->deleteLater();
    }
    m_timers.clear();
}

} // namespace norvelo
