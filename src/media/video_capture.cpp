// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/video_capture.h"

#include "media/null_video_capture.h"
#include "media/test_pattern_capture.h"
#include "media/v4l2_capture.h"

#include <cstdlib>

namespace norvelo {

// Turns a back-end name into a capture object and, from NORVELO_VIDEO, picks the one to use,
// putting the null back end and a reason in place of one that cannot serve.
Result<std::unique_ptr<VideoCapture>> makeVideoCapture(std::string_view spec)
{
    if (spec == "v4l2")
        return std::unique_ptr<VideoCapture>(std::make_unique<V4l2Capture>());
    if (spec == "pattern")
        return std::unique_ptr<VideoCapture>(std::make_unique<TestPatternCapture>());
    if (spec == "null")
        return std::unique_ptr<VideoCapture>(std::make_unique<NullVideoCapture>());
    return Error{0, "unknown video back end \"" + std::string(spec) +
                        "\" (expected v4l2, pattern or null)"};
}

ChosenCapture videoCaptureFromEnvironment()
{
    const char* env = std::getenv("NORVELO_VIDEO");
    // An empty NORVELO_VIDEO counts as unset, so both mean v4l2.
    const std::string_view spec = env && *env ? std::string_view(env) : std::string_view("v4l2");
    auto made = makeVideoCapture(spec);
    if (!made)
        return {std::make_unique<NullVideoCapture>(), "NORVELO_VIDEO: " + made.error().message};
    // Only V4L2 is checked for devices; the pattern and null back ends are returned whatever their
    // lists hold.
    if (spec == "v4l2" && made.value()->deviceNames().empty())
        return {std::make_unique<NullVideoCapture>(), "no camera found; own video is off"};
    return {std::move(made.value()), {}};
}

} // namespace norvelo
