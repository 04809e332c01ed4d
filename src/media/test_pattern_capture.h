// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A camera without hardware: one device, "Test Pattern", whose frames are colour bars moving
// sideways, a box moving down and the frame's number as a row of blocks. Frame n always looks
// the same, so tests can check what arrived.

#include "media/frame_exchange.h"
#include "media/video_capture.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

namespace norvelo {

// Frame `number` of the pattern, 320 x 240.
RgbImage RenderTestPattern(std::uint32_t number);
// The number a pattern frame shows, read back from its blocks (after compression too); nothing
// when the picture is not a pattern frame.
std::optional<std::uint32_t> ReadTestPatternNumber(const RgbImage& image);

class TestPatternCapture final : public VideoCapture {
public:
    TestPatternCapture() = default;
    ~TestPatternCapture() override;

    std::vector<std::string> deviceNames() override { return {"Test Pattern"}; }
    bool select(int index) override { return index == -1 || index == 0; }
    bool start() override;
    void stop() override;
    CaptureState state() const override { return m_state.load(); }
    double frameRate() const override { return m_fps.load(); }
    void setFrameRate(double fps) override;
    std::shared_ptr<const RgbImage> grabStill(std::chrono::milliseconds timeout) override;
    std::shared_ptr<const RgbImage> latestFrame() const override { return m_frames.latest(); }

private:
    void run();

    std::atomic<CaptureState> m_state{CaptureState::Idle};
    std::atomic<double> m_fps{15.0};
    FrameExchange m_frames;
    std::mutex m_mutex; // start, stop and the thread's stop flag
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_thread;
    std::uint32_t m_next = 0; // reader thread, and start/stop between runs
};

} // namespace norvelo
