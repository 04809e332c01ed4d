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

void EngineWorker::run()
{
    if (m_spec.niceness != 0)
        setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), m_spec.niceness);
    m_startAck.set();
    while (!m_stop) {
        const std::int64_t ms = m_periodMs.load();
        const Period period = ms < 0 ? Period{} : Period{std::chrono::milliseconds(ms)};
        const bool woken = m_event.wait(period);
        if (m_stop)
            break;
        if (woken) {
            // Reset before the work: a wake that arrives during the work is kept for the next
            // round instead of being lost.
            m_event.reset();
            if (m_spec.onEvent)
                m_spec.onEvent();
        } else if (m_spec.periodic) {
            m_spec.periodic();
        }
    }
    m_stopAck.set();
}

} // namespace norvelo
