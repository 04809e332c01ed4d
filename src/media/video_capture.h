// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The camera: a list of capture devices, the chosen one started and stopped, and its frames
// as 320 x 240 pictures. Back ends: V4L2 (a real camera), a moving test pattern (tests and
// machines without a camera) and none. Every member is safe from any thread: the interface
// thread starts, stops and chooses, the sending thread grabs, the own video window previews.

#include "media/video_image.h"
#include "platform/result.h"

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace norvelo {

enum class CaptureState {
    Idle = 0,    // never started
    Running = 1, // frames arriving
    Stopped = 2, // stopped, by the user or because the device failed; start again to resume
};

class VideoCapture {
public:
    virtual ~VideoCapture() = default;

    // The capture devices, in the order `select` counts them.
    virtual std::vector<std::string> deviceNames() = 0;
    // -1 is the first device. False when there is no such device.
    virtual bool select(int index) = 0;
    // Starts the chosen device (false when it cannot), or stops it. Stopping waits for the
    // device's reader.
    virtual bool start() = 0;
    virtual void stop() = 0;
    virtual CaptureState state() const = 0;
    // Frames per second the device is asked for.
    virtual double frameRate() const = 0;
    virtual void setFrameRate(double fps) = 0;

    // A frame newer than the last one grabbed, waiting up to `timeout` for it; nothing when
    // none came in time or the capture is not running.
    virtual std::shared_ptr<const RgbImage> grabStill(std::chrono::milliseconds timeout) = 0;
    // The newest frame for the preview, nothing before the first.
    virtual std::shared_ptr<const RgbImage> latestFrame() const = 0;
};

// "v4l2", "pattern" or "null".
Result<std::unique_ptr<VideoCapture>> makeVideoCapture(std::string_view spec);

struct ChosenCapture {
    std::unique_ptr<VideoCapture> capture;
    std::string status; // why the camera is off, empty when it is not
};
// NORVELO_VIDEO, V4L2 when unset. A spec that cannot be used, or V4L2 without any camera,
// gives the null back end with the reason in `status`.
ChosenCapture videoCaptureFromEnvironment();

} // namespace norvelo
