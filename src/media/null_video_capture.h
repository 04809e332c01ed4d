// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// No camera: no devices, nothing starts, no frames. The own video window still opens.

#include "media/video_capture.h"

namespace norvelo {

class NullVideoCapture final : public VideoCapture {
public:
    std::vector<std::string> deviceNames() override { return {}; }
    bool select(int) override { return false; }
    bool start() override { return false; }
    void stop() override {}
    CaptureState state() const override { return CaptureState::Idle; }
    double frameRate() const override { return 0.0; }
    void setFrameRate(double) override {}
    std::shared_ptr<const RgbImage> grabStill(std::chrono::milliseconds) override
    {
        return nullptr;
    }
    std::shared_ptr<const RgbImage> latestFrame() const override { return nullptr; }
};

} // namespace norvelo
