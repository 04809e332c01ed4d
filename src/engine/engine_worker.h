// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/event.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace norvelo {

// Creates a thread running `body`; false when the system refuses. Injectable so a test can make
// one creation fail.
using ThreadStarter =
    std::function<bool(const std::string& name, std::thread& out, std::function<void()> body)>;
bool StartSystemThread(const std::string& name, std::thread& out, std::function<void()> body);

// One engine worker: waits on its own manual-reset event until its next periodic step is due,
// runs that step on a time-out and its event work when woken, until its stop flag is set. The
// steps keep a fixed pace: a wake in between does not push the next step back. A worker whose
// step has nothing to do waits for its event alone until work arrives, instead of waking on its
// period to find nothing. Each worker acknowledges its own start and stop.
class EngineWorker {
public:
    using Period = std::optional<std::chrono::milliseconds>; // nothing = wait without time-out

    struct Spec {
        std::string name;
        Period period;
        int niceness = 0;               // tried, not required
        std::function<void()> periodic; // on a time-out
        std::function<void()> onEvent;  // when woken
        // Whether the periodic step has anything to do; asked before every wait. While it says
        // no the worker waits without time-out, and whoever gives the step work calls
        // workArrived() after making it visible to this test; the step then runs one period
        // later and on its period from there. Empty: the step always has work.
        std::function<bool()> hasWork;
    };

    explicit EngineWorker(Spec spec)
        : m_spec(std::move(spec))
    {}
    ~EngineWorker();
    EngineWorker(const EngineWorker&) = delete;
    EngineWorker& operator=(const EngineWorker&) = delete;

    // False when the thread could not be created. Waits up to ackWait for its start; a late
    // start is not an error.
    bool start(std::chrono::milliseconds ackWait, const ThreadStarter& starter);
    // Sets the stop flag, wakes it and waits up to `wait` for it to finish. False when it is
    // still inside a step; it is then joined when the worker is destroyed.
    bool stop(std::chrono::milliseconds wait);
    // Stops the thread and waits for it however long its step takes.
    void join();

    void wake() { m_event.set(); }
    // Any thread: the periodic step may have work now. Wakes the worker only when it waits for
    // work, so a busy worker's pace is left alone.
    void workArrived()
    {
        if (m_waitingForWork.load())
            m_event.set();
    }
    // Whether the worker waits for work (its step had none at its last look).
    bool waitingForWork() const { return m_waitingForWork.load(); }
    void setPeriod(Period period);
    bool started() const { return m_thread.joinable(); }
    bool stopping() const { return m_stop.load(); }
    const std::string& name() const { return m_spec.name; }

private:
    void run();
    // True when the periodic step has no work, with the worker marked as waiting for it.
    bool nothingToDo();

    Spec m_spec;
    Event m_event{Event::Reset::Manual};
    Event m_startAck{Event::Reset::Manual};
    Event m_stopAck{Event::Reset::Manual};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_waitingForWork{false};
    std::atomic<std::int64_t> m_periodMs{-1};
    std::thread m_thread;
};

} // namespace norvelo
