// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/qt/call_queue.h"
#include "platform/reactor.h"

#include <QObject>
#include <QPointer>

#include <map>
#include <memory>
#include <thread>

class QSocketNotifier;
class QTimer;

namespace norvelo {

// The Qt event loop of the thread that creates it, as the engine's Reactor: socket readiness
// through QSocketNotifier, one-shot timers through QTimer, posted functions through a CallQueue.
// Callbacks run on that thread only. Functions posted after destruction are dropped.
class QtReactor final : public Reactor {
public:
    QtReactor();
    ~QtReactor() override;
    QtReactor(const QtReactor&) = delete;
    QtReactor& operator=(const QtReactor&) = delete;

    // Any thread.
    void post(Callback fn) override;

    // Reactor thread.
    Id watchRead(int fd, Callback onReadable) override;
    Id watchWrite(int fd, Callback onWritable) override;
    void unwatch(Id id) override;
    Id singleShot(std::chrono::milliseconds delay, Callback fn) override;
    void cancelTimer(Id id) override;
    bool isReactorThread() const override;

    // Drops every watch and timer, so that nothing of the engine runs any more (shut-down).
    void stopAll();

private:
    Id watch(int fd, bool write, Callback fn);

    std::unique_ptr<QObject> m_context;
    std::unique_ptr<CallQueue> m_posted;
    std::thread::id m_thread;
    Id m_nextId = 1;
    std::map<Id, std::unique_ptr<QSocketNotifier>> m_notifiers;
    std::map<Id, std::unique_ptr<QTimer>> m_timers;
};

} // namespace norvelo
