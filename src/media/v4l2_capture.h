// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Cameras through Video4Linux, by libv4l2, which converts whatever the camera delivers (YUYV,
// MJPEG, ...) to RGB. The devices are the /dev/video nodes that capture video, named by their
// card names.

#include "media/frame_exchange.h"
#include "media/video_capture.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace norvelo {

class V4l2Capture final : public VideoCapture {
public:
    V4l2Capture();
    ~V4l2Capture() override;

    std::vector<std::string> deviceNames() override;
    bool select(int index) override;
    bool start() override;
    void stop() override;
    CaptureState state() const override { return m_state.load(); }
    double frameRate() const override { return m_fps.load(); }
    void setFrameRate(double fps) override;
    std::shared_ptr<const RgbImage> grabStill(std::chrono::milliseconds timeout) override;
    std::shared_ptr<const RgbImage> latestFrame() const override { return m_frames.latest(); }

    // The reason the last start failed, for the log.
    std::string lastError() const;

private:
    struct Device {
        std::string path;
        std::string name;
    };
    static std::vector<Device> scan();
    void run(int fd, int width, int height, std::size_t frameBytes);
    bool openDevice(const std::string& path);

    mutable std::mutex m_mutex; // the device list, the choice, start and stop
    std::vector<Device> m_devices;
    int m_chosen = 0;
    int m_fd = -1;
    std::thread m_reader;
    std::string m_error;
    std::atomic<bool> m_stopping{false};
    std::atomic<CaptureState> m_state{CaptureState::Idle};
    std::atomic<double> m_fps{30.0};
    FrameExchange m_frames;
};

} // namespace norvelo
