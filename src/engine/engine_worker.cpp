// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/engine_worker.h"

#include "platform/log.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <system_error>
#include <unistd.h>

namespace norvelo {

bool StartSystemThread(const std::string& name, std::thread& out, std::function<void()> body)
{
    try {
        out = std::thread(std::move(body));
    } catch (const std::system_error& e) {
        Log(LogLevel::Error, "engine", "cannot start thread " + name + ": " + e.what());
        return false;
    }
    pthread_setname_np(out.native_handle(), name.substr(0, 15).c_str());
    return true;
}

EngineWorker::~EngineWorker()
{
    join();
}

void EngineWorker::join()
{
    if (m_thread.joinable()) {
        m_stop = true;
        m_event.set();
        m_thread.join();
    }
}

bool EngineWorker::start(std::chrono::milliseconds ackWait, const ThreadStarter& starter)
{
    m_stop = false;
    m_event.reset();
    m_startAck.reset();
    m_stopAck.reset();
    setPeriod(m_spec.period);
    const ThreadStarter& start = starter ? starter : ThreadStarter(StartSystemThread);
    if (!start(m_spec.name, m_thread, [this] { run(); }))
        return false;
    if (!m_startAck.wait(ackWait))
        Log(LogLevel::Warning, "engine", m_spec.name + " thread was slow to start");
    return true;
}

bool EngineWorker::stop(std::chrono::milliseconds wait)
{
    if (!m_thread.joinable())
        return true;
    m_stop = true;
    m_event.set();
    if (!m_stopAck.wait(wait)) {
        Log(LogLevel::Error, "engine",
            m_spec.name + " thread did not stop in time; it is left to finish its step");
        return false;
    }
    m_thread.join();
    return true;
}

void EngineWorker::setPeriod(Period period)
{
    // Taken at the next wait; a thread waiting without time-out is woken by whoever asks it
    // for work, so a change made from outside is followed by wake().
    m_periodMs = period ? period->count() : -1;
}

bool EngineWorker::nothingToDo()
{
    if (!m_spec.hasWork)
        return false;
    // Announced before the look, and workArrived() looks at it after making its work visible:
    // whichever comes second sees the other, so no work is left waiting with the worker asleep.
    m_waitingForWork = true;
    if (m_spec.hasWork()) {
        m_waitingForWork = false;
        return false;
    }
    return true;
}

void EngineWorker::run()
{
    using Clock = std::chrono::steady_clock;
    if (m_spec.niceness != 0)
        setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), m_spec.niceness);
    m_startAck.set();
    // The next periodic step is due at `due`, while `scheduled`: not while the worker has no
    // period or no work.
    Clock::time_point due{};
    bool scheduled = false;
    while (!m_stop) {
        const std::int64_t ms = m_periodMs.load();
        bool woken;
        if (ms < 0 || nothingToDo()) {
            scheduled = false;
            woken = m_event.wait();
            m_waitingForWork = false;
        } else {
            const std::chrono::milliseconds period(ms);
            const auto now = Clock::now();
            if (!scheduled || due > now + period)
                due = now + period;
            scheduled = true;
            woken = m_event.waitUntil(due);
        }
        if (m_stop)
            break;
        if (woken) {
            // Reset before the work: a wake that arrives during the work is kept for the next
            // round instead of being lost.
            m_event.reset();
            if (m_spec.onEvent)
                m_spec.onEvent();
            continue;
        }
        if (m_spec.periodic)
            m_spec.periodic();
        // The next step is one period after the last one was due, not after it ended; a step
        // that overran its period is followed a whole period later rather than at once.
        const auto now = Clock::now();
        due += std::chrono::milliseconds(ms);
        if (due <= now)
            due = now + std::chrono::milliseconds(ms);
    }
    m_stopAck.set();
}

} // namespace norvelo
