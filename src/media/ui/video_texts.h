// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/ui/video_ids.h"
#include "res/ui_language.h"

#include <QString>

namespace norvelo {

QString VideoWindowTitle(VideoWindowKind kind, UiLanguage lang);
// A menu item's text by command, empty for an unknown one.
QString VideoMenuText(VideoCommand command, UiLanguage lang);
// The popups: 0 File, 1 Camera, 2 Image Size (in Camera).
QString VideoMenuTitle(int popup, UiLanguage lang);

// The camera choice dialog: its title and its OK and Cancel buttons.
QString CameraSelectTitle(UiLanguage lang);
QString CameraSelectOk(UiLanguage lang);
QString CameraSelectCancel(UiLanguage lang);

// Our own texts around saving a snapshot.
QString SnapshotSaveFilter();
QString SnapshotSaveFailedText(UiLanguage lang);

} // namespace norvelo
