// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The hand-off of frames from a capture back end's reader thread to whoever grabs them: the
// newest frame, numbered, with waiting for a newer one.

#include "media/video_image.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace norvelo {

class FrameExchange {
public:
    // Reader thread.
    void publish(RgbImage frame);
    // Any thread: no frame is current any more (the capture stopped); wakes the waiters.
    void clear();

    // Any thread. A frame newer than the last one taken, waiting up to `timeout`.
    std::shared_ptr<const RgbImage> takeNewer(std::chrono::milliseconds timeout);
    std::shared_ptr<const RgbImage> latest() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::shared_ptr<const RgbImage> m_latest;
    std::uint64_t m_number = 0;
    std::uint64_t m_taken = 0;
};

} // namespace norvelo
