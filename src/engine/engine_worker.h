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

// One engine worker: waits on its own manual-reset event with its period as time-out, runs its
// periodic step on a time-out and its event work when woken, until its stop flag is set. Each
// worker acknowledges its own start and stop.
class EngineWorker {
public:
    using Period = std::optional<std::chrono::milliseconds>; // nothing = wait without time-out

    struct Spec {
        std::string name;
        Period period;
        int niceness = 0;               // tried, not required
        std::function<void()> periodic; // on a time-out
        std::function<void()> onEvent;  // when woken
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
    void setPeriod(Period period);
    bool started() const { return m_thread.joinable(); }
    bool stopping() const { return m_stop.load(); }
    const std::string& name() const { return m_spec.name; }

private:
    void run();

    Spec m_spec;
    Event m_event{Event::Reset::Manual};
    Event m_startAck{Event::Reset::Manual};
    Event m_stopAck{Event::Reset::Manual};
    std::atomic<bool> m_stop{false};
    std::atomic<std::int64_t> m_periodMs{-1};
    std::thread m_thread;
};

} // namespace norvelo
