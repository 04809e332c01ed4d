// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A camera for tests in virtual time: every grab while it runs is the next test pattern frame,
// at once, and it counts what it was asked to do.

#include "media/test_pattern_capture.h"
#include "media/video_capture.h"

#include <atomic>
#include <mutex>

namespace norvelo::test {

class FakeVideoCapture final : public VideoCapture {
public:
    std::vector<std::string> deviceNames() override
    {
        std::lock_guard lock(m_mutex);
        return devices;
    }
    bool select(int index) override
    {
        selected = index;
        return true;
    }
    bool start() override
    {
        ++starts;
        if (failStart || deviceNames().empty())
            return false;
        m_state = CaptureState::Running;
        return true;
    }
    void stop() override
    {
        ++stops;
        if (m_state == CaptureState::Running)
            m_state = CaptureState::Stopped;
    }
    CaptureState state() const override { return m_state.load(); }
    double frameRate() const override { return fps.load(); }
    void setFrameRate(double f) override { fps = f; }
    std::shared_ptr<const RgbImage> grabStill(std::chrono::milliseconds) override
    {
        if (m_state != CaptureState::Running)
            return nullptr;
        auto frame = std::make_shared<const RgbImage>(RenderTestPattern(next++));
        std::lock_guard lock(m_mutex);
        m_latest = frame;
        return frame;
    }
    std::shared_ptr<const RgbImage> latestFrame() const override
    {
        std::lock_guard lock(m_mutex);
        return m_latest;
    }
    // The device failed by itself.
    void fail() { m_state = CaptureState::Stopped; }

    std::vector<std::string> devices{"Cam"};
    std::atomic<int> selected{-2};
    std::atomic<int> starts{0};
    std::atomic<int> stops{0};
    std::atomic<bool> failStart{false};
    std::atomic<double> fps{30.0};
    std::atomic<std::uint32_t> next{0};

private:
    mutable std::mutex m_mutex;
    std::atomic<CaptureState> m_state{CaptureState::Idle};
    std::shared_ptr<const RgbImage> m_latest;
};

} // namespace norvelo::test
