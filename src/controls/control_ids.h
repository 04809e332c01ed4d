// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QWidget>

namespace norvelo {

// Controls of the main window and the dialogs whose widgets come from this kit. Every widget
// carries its number in its objectName as "ctl_<id>", so that tests and the windows find it.
enum class ControlId : int {
    DialogOk = 1,
    DialogCancel = 2,
    PhotoStatic = 904,
    MainTab = 931,
    WhiteboardPageTabs = 940,
    CallBox = 941,
    PageFrame = 943,
    LoginLogo = 944,
    CallButton = 945,
    StopButton = 946,
    FriendList = 947,
    LogList = 948,
    RecordUserList = 949,
    LogAllCalls = 952,
    LogMissedCalls = 953,
    LogIncomingCalls = 954,
    LogOutgoingCalls = 955,
    LogNameBox = 956,
    LogClear = 982,
    WhiteboardSpare = 987,
    CallClock = 1025,
    WbPasswordButton = 1026,
    WbClearButton = 1027,
    WbLoadButton = 1028,
    CallStatusLine1 = 1032,
    CallStatusLine2 = 1033,
    WbDeleteButton = 1034,
    CallStatusLine3 = 1060,
    PlayerStrip = 1063,
    RecordingsList = 1064,
    PlayButton = 1065,
    PauseButton = 1066,
    StopPlayButton = 1067,
    RecordButton = 1068,
    WbOpenFileButton = 1073,
    MyDocsToggle = 1098,
    FriendDocsToggle = 1099,
};

// Command ids of the menus, the tool bar and the presence popup.
enum class CommandId : int {
    SystemAbout = 16,
    LanguageJapanese = 252,
    LanguageEnglish = 253,
    LanguageChinese = 254,
    PresenceOnline = 600,
    PresenceOffline = 601,
    PresenceAway = 602,
    LoginAsNewUser = 605,
    AddFriend = 606,
    ManageBlocked = 609,
    ViewLog = 612,
    ViewWhiteboard = 613,
    ViewPhone = 614,
    TrayOpen = 971,
    TrayQuit = 972,
    SendMessage = 973,
    ViewRecord = 975,
    Help = 976,
    ViewToolbar = 993,
    ViewStatusbar = 994,
    ChangePassword = 1213,
    Options = 11481,
    Close = 11483,
    ShowMyVideo = 11485,
    ViewContactVideo = 11800,
    SpeakerHold = 11801,
    SendFile = 11803,
    Search = 11804,
    About = 57664,
};

constexpr int toInt(ControlId id)
{
    return static_cast<int>(id);
}
constexpr int toInt(CommandId id)
{
    return static_cast<int>(id);
}

inline QString controlObjectName(int id)
{
    return QStringLiteral("ctl_%1").arg(id);
}

// Names the widget after its control number.
inline void setControlId(QWidget* widget, int id)
{
    widget->setObjectName(controlObjectName(id));
}
inline void setControlId(QWidget* widget, ControlId id)
{
    setControlId(widget, toInt(id));
}

} // namespace norvelo
