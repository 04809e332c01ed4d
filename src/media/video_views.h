// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the video windows ask of the video engine; the engine implements them, window tests
// fake them. Interface thread.

#include "media/video_image.h"

#include <memory>
#include <string>
#include <vector>

namespace norvelo {

// The own camera, for the own video window and its snapshot.
class CameraView {
public:
    virtual ~CameraView() = default;
    virtual std::vector<std::string> cameraNames() = 0;
    // The user chose the camera at `index` of cameraNames(): the capture restarts on it.
    virtual void chooseCamera(int index) = 0;
    virtual void stopCapture() = 0;
    // The newest frame, for the preview.
    virtual std::shared_ptr<const RgbImage> preview() const = 0;
    // A still for a snapshot, nothing when the camera gives none in time.
    virtual std::shared_ptr<const RgbImage> grabSnapshot() = 0;
};

// The partner's video, for the contact's video window and its snapshot.
class PartnerVideoView {
public:
    virtual ~PartnerVideoView() = default;
    // The last decoded frame, immutable; nothing before the first.
    virtual std::shared_ptr<const RgbImage> decodedFrame() const = 0;
};

} // namespace norvelo
