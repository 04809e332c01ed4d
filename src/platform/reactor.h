// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace norvelo {

// The interface thread's event loop: socket readiness, posted functions and one-shot timers.
// Every callback runs on the reactor's own thread. The application's reactor is the Qt main
// loop; tests and the development server use PollReactor.
class Reactor {
public:
    using Id = std::uint64_t;
    using Callback = std::function<void()>;

    virtual ~Reactor() = default;

    // Any thread.
    virtual void post(Callback fn) = 0;

    // Reactor thread.
    virtual Id watchRead(int fd, Callback onReadable) = 0;
    virtual Id watchWrite(int fd, Callback onWritable) = 0;
    virtual void unwatch(Id id) = 0;
    virtual Id singleShot(std::chrono::milliseconds delay, Callback fn) = 0;
    virtual void cancelTimer(Id id) = 0;
    virtual bool isReactorThread() const = 0;
};

} // namespace norvelo
