// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include <deque>
#include <functional>
#include <mutex>

namespace norvelo {

// Functions handed from any thread to the thread this object lives on, run there in the order
// they were posted. The functions wait in a queue of ours under a std::mutex and Qt carries only
// a bare wake-up event, so the hand-over is one a race detector can follow (Qt's own queue is not
// instrumented). Each call has its own wake-up event, so calls take their place among the
// thread's other events as queued calls do. What has not run when the object goes is
// dropped, as Qt drops queued calls on a destroyed context.
class CallQueue final : public QObject {
public:
    using Call = std::function<void()>;

    explicit CallQueue(QObject* parent = nullptr);
    ~CallQueue() override;
    CallQueue(const CallQueue&) = delete;
    CallQueue& operator=(const CallQueue&) = delete;

    // Any thread.
    void post(Call call);

protected:
    bool event(QEvent* event) override;

private:
    std::mutex m_mutex;
    std::deque<Call> m_calls; // guarded by m_mutex
};

} // namespace norvelo
