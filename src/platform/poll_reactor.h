// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/reactor.h"

#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace norvelo {

// A poll(2) loop. Either runs on a thread of its own (start/stop) or on the caller's thread
// (run, until stop is called from a callback or another thread).
class PollReactor final : public Reactor {
public:
    PollReactor();
    ~PollReactor() override;
    PollReactor(const PollReactor&) = delete;
    PollReactor& operator=(const PollReactor&) = delete;

    void start(); // runs the loop on its own thread
    void run();   // runs the loop on the calling thread until stop()
    void stop();  // any thread; joins the own thread when called from outside it

    // Runs fn on the reactor thread and waits for it (for tests and set-up code).
    void invoke(const Callback& fn);
    // One round on the calling thread: waits at most maxWait for readiness, then runs what is
    // posted, ready or due. For a loop that is not running on a thread of its own.
    void runOnce(std::chrono::milliseconds maxWait = std::chrono::milliseconds(0));

    void post(Callback fn) override;
    Id watchRead(int fd, Callback onReadable) override;
    Id watchWrite(int fd, Callback onWritable) override;
    void unwatch(Id id) override;
    Id singleShot(std::chrono::milliseconds delay, Callback fn) override;
    void cancelTimer(Id id) override;
    bool isReactorThread() const override;

private:
    struct Watch {
        int fd;
        short events;
        Callback fn;
    };
    using TimePoint = std::chrono::steady_clock::time_point;

    Id watch(int fd, short events, Callback fn);
    void wakeUp();
    void loop();
    void step(int maxWaitMs);

    int m_wakeFd = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::atomic<std::thread::id> m_loopThread{};

    std::mutex m_postMutex;
    std::vector<Callback> m_posted;

    // Reactor thread only.
    Id m_nextId = 1;
    std::map<Id, Watch> m_watches;
    std::multimap<TimePoint, std::pair<Id, Callback>> m_timers;
};

} // namespace norvelo
