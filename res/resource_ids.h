// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Numbers of the bitmaps, icons and cursors in the resource set. The images themselves live in
// res/images and reach the program through the Qt resource system (ResourceImages).

namespace norvelo {

enum class BitmapId : int {
    // The chat tool bar: 5 images 23 pixels wide, its hot strip 4; white is transparent.
    ChatToolBarImages = 222,
    ChatToolBarHotImages = 223,
    RecordPauseNormal = 234,
    RecordPausePressed = 235,
    RecordPauseHover = 236,
    RecordStopNormal = 237,
    RecordStopPressed = 238,
    RecordStopHover = 239,
    RecordPlayNormal = 240,
    RecordPlayPressed = 241,
    RecordPlayHover = 242,
    ColourBox = 324,
    PartnerPhoto = 325,
    LogAllCalls = 326,
    LogMissedCalls = 327,
    LogOutgoingCalls = 328,
    LogIncomingCalls = 329,
    CallNormal = 330,
    CallHover = 331,
    CallPressed = 332,
    CallDisabled = 333,
    StopNormal = 334,
    StopPressed = 335,
    StopHover = 336,
    StopDisabled = 337,
    // The chat's formatting bar: 4 images 20 pixels wide; RGB(192,192,192) is transparent.
    FormatBarImages = 420,
    MainTabImages = 421,   // 4 images, 22 pixels wide
    WhiteboardTools = 422, // 14 images, 20 pixels wide
    PresenceImages = 423,  // 5 images, 18 pixels wide, indexed by presence
    ToolBarImages = 424,   // 8 images, 24 pixels wide
    LoginLogo = 425,
    ToolBarHotImages = 427,
    LogClear = 428,
    RecordRecordHover = 1200,
    RecordRecordNormal = 1201,
    RecordRecordPressed = 1202,
};

enum class IconId : int {
    Application = 301,
    StatusIdle = 450,
    StatusRinging = 451,
    StatusTalking = 452,
    PresenceOnline = 453,
    PresenceOffline = 454,
    PresenceAway = 455,
};

enum class CursorId : int {
    Hand = 460,
    WaveLine = 461,
    Pencil = 463,
    Shapes = 464,
    Brush = 465,
};

constexpr int toInt(BitmapId id)
{
    return static_cast<int>(id);
}
constexpr int toInt(IconId id)
{
    return static_cast<int>(id);
}
constexpr int toInt(CursorId id)
{
    return static_cast<int>(id);
}

} // namespace norvelo
