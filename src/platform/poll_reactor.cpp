// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/poll_reactor.h"

#include <algorithm>
#include <future>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace norvelo {

// Runs callbacks for posted work, ready descriptors and due timers on one thread, each round built
// around a single poll() call. Other threads reach it through a locked list and an eventfd that
// interrupts the wait; watches and timers have no lock and belong to the reactor thread.
PollReactor::PollReactor()
    : m_wakeFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{}

PollReactor::~PollReactor()
{
    stop();
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

void PollReactor::start()
{
    m_stop = false;
    m_thread = std::thread([this] { loop(); });
}

void PollReactor::run()
{
    m_stop = false;
    loop();
}

void PollReactor::stop()
{
    m_stop = true;
    // The flag alone would not end a poll() without a time-out. It is set first, so the woken loop
    // sees it.
    wakeUp();
    // A thread can't join itself. After a stop from a callback, the join is left to a later stop()
    // from outside, such as the destructor's.
    if (m_thread.joinable() && std::this_thread::get_id() != m_thread.get_id())
        m_thread.join();
}

void PollReactor::invoke(const Callback& fn)
{
    // Posting and waiting on the reactor thread would block the very loop that must run the
    // function. From elsewhere, the loop must be running or the wait never ends.
    if (isReactorThread()) {
        fn();
        return;
    }
    std::promise<void> done;
    post([&] {
        fn();
        done.set_value();
    });
    done.get_future().wait();
}

void PollReactor::post(Callback fn)
{
    {
        std::lock_guard lock(m_postMutex);
        m_posted.push_back(std::move(fn));
    }
    wakeUp();
}

Reactor::Id PollReactor::watch(int fd, short events, Callback fn)
{
    const Id id = m_nextId++;
    m_watches.emplace(id, Watch{fd, events, std::move(fn)});
    return id;
}

Reactor::Id PollReactor::watchRead(int fd, Callback onReadable)
{
    return watch(fd, POLLIN, std::move(onReadable));
}

Reactor::Id PollReactor::watchWrite(int fd, Callback onWritable)
{
    return watch(fd, POLLOUT, std::move(onWritable));
}

void PollReactor::unwatch(Id id)
{
    m_watches.erase(id);
}

Reactor::Id PollReactor::singleShot(std::chrono::milliseconds delay, Callback fn)
{
    const Id id = m_nextId++;
    m_timers.emplace(std::chrono::steady_clock::now() + delay, std::make_pair(id, std::move(fn)));
    return id;
}

void PollReactor::cancelTimer(Id id)
{
    // The map is ordered by due time, so an id has to be searched for. A timer that has fired is
    // already gone and nothing happens.
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
        if (it->second.first == id) {
            m_timers.erase(it);
            return;
        }
    }
}

bool PollReactor::isReactorThread() const
{
    return m_loopThread.load() == std::this_thread::get_id();
}

void PollReactor::wakeUp()
{
    const std::uint64_t one = 1;
    // The eventfd adds up its writes, so several wake-ups before a round merge into one.
    if (m_wakeFd >= 0)
        (void)!::write(m_wakeFd, &one, sizeof one);
}

void PollReactor::runOnce(std::chrono::milliseconds maxWait)
{
    // Makes isReactorThread() true for callbacks run from here; the former value is put back
    // afterwards.
    const auto previous = m_loopThread.exchange(std::this_thread::get_id());
    step(static_cast<int>(maxWait.count()));
    m_loopThread = previous;
}

void PollReactor::loop()
{
    m_loopThread = std::this_thread::get_id();
    while (!m_stop)
        step(-1);
    // Work posted after stop is dropped with the loop; posters that wait use invoke() first.
    m_loopThread = std::thread::id{};
}

void PollReactor::step(int maxWaitMs)
{
    int timeoutMs = maxWaitMs;
    if (!m_timers.empty()) {
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
            m_timers.begin()->first - std::chrono::steady_clock::now());
        // The cast drops fractions, so 9.7 ms would become 9 and poll() would return too early;
        // adding one gives 10.
        const int untilTimer = wait.count() < 0 ? 0 : static_cast<int>(wait.count()) + 1;
        // A negative limit means no limit, so the timer alone decides; otherwise the shorter wait
        // wins.
        timeoutMs = timeoutMs < 0 ? untilTimer : std::min(timeoutMs, untilTimer);
    }
    {
        std::lock_guard lock(m_postMutex);
        if (!m_posted.empty())
            timeoutMs = 0;
    }

    std::vector<pollfd> fds{pollfd{m_wakeFd, POLLIN, 0}};
    // Runs parallel to `fds`. Slot 0 is the wake-up descriptor, and its id 0 is never a watch, as
    // ids start at 1.
    std::vector<Id> ids{0};
    for (const auto& [id, w] : m_watches) {
        fds.push_back(pollfd{w.fd, w.events, 0});
        ids.push_back(id);
    }
    const int n = ::poll(fds.data(), fds.size(), timeoutMs);
    if (m_stop)
        return;

    if (n > 0 && (fds[0].revents & POLLIN)) {
        // Reading resets the counter; left unread, it would make every later poll() return at
        // once.
        std::uint64_t count;
        (void)!::read(m_wakeFd, &count, sizeof count);
    }
    std::vector<Callback> posted;
    {
        std::lock_guard lock(m_postMutex);
        // Swapping lets callbacks run without the lock and post more work, which waits for the
        // next round.
        posted.swap(m_posted);
    }
    for (auto& fn : posted)
        fn();

    for (std::size_t i = 1; n > 0 && i < fds.size(); ++i) {
        if (fds[i].revents == 0)
            continue;
        // A callback may have removed this or any other watch meanwhile.
        auto it = m_watches.find(ids[i]);
        if (it != m_watches.end()) {
            // A copy, so a callback that removes its own watch does not destroy the function while
            // it runs.
            Callback fn = it->second.fn;
            fn();
        }
    }

    // Read once, so a callback that keeps starting timers with a positive delay can't hold the
    // round here.
    const auto now = std::chrono::steady_clock::now();
    while (!m_timers.empty() && m_timers.begin()->first <= now) {
        Callback fn = std::move(m_timers.begin()->second.second);
        // Removed before the call, since the callback may add or cancel timers.
        m_timers.erase(m_timers.begin());
        fn();
    }
}

} // namespace norvelo
