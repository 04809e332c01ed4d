// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Command ids of the video and snapshot windows' menus and the camera choice dialog's controls.

namespace norvelo {

enum class VideoCommand : int {
    CaptureImage = 603,
    SelectCamera = 604,
    Large = 607,
    Small = 608,
    CameraManage = 964,
    Close = 965,
    SaveAs = 966,
    Exit = 967,
};

enum class VideoControl : int {
    CameraCombo = 902,
};

constexpr int toInt(VideoCommand c)
{
    return static_cast<int>(c);
}
constexpr int toInt(VideoControl c)
{
    return static_cast<int>(c);
}

// The windows, by the texts they take their title from.
enum class VideoWindowKind { MyVideo, HisVideo, MySnapshot, HisSnapshot };

} // namespace norvelo
