// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "res/ui_language.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QListView;
class QTabBar;

namespace norvelo {

class CBoxButton;
class CFlatBitmapButton;
class CFourBitmapButton;
class CHintComboBox;
class CHoverButton;
class CPhotoStatic;
class CRecordButton;

// The four pages of the main window. Each lays its own controls out inside the page area the
// window gives it. The lists whose content belongs to the friend list, the call log, the
// recordings and the whiteboard are placeholders here, each under its control number, and are
// replaced by their owners through replaceList().

// Puts `list` in the place of `old` (same parent, name, geometry and visibility) and deletes
// `old`. Returns `list`.
QWidget* ReplaceWidget(QWidget* old, QWidget* list);

class PhonePage final : public QWidget {
    Q_OBJECT
public:
    explicit PhonePage(QWidget* parent = nullptr);

    CHintComboBox* callBox = nullptr;        // 941
    CFourBitmapButton* callButton = nullptr; // 945
    CFourBitmapButton* stopButton = nullptr; // 946
    CPhotoStatic* photo = nullptr;           // 904
    QLabel* statusLine1 = nullptr;           // 1032
    QLabel* statusLine2 = nullptr;           // 1033
    QLabel* statusLine3 = nullptr;           // 1060
    QLabel* clock = nullptr;                 // 1025
    QWidget* friendList = nullptr;           // 947

    void setLanguage(UiLanguage lang);
    // The photo, the three status lines and the clock.
    void setCallStatusVisible(bool visible);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutPage();
};

class WhiteboardPage final : public QWidget {
    Q_OBJECT
public:
    explicit WhiteboardPage(QWidget* parent = nullptr);

    QTabBar* pageTabs = nullptr;                   // 940
    QWidget* spare = nullptr;                      // 987, shown with this page only
    QWidget* canvas = nullptr;                     // the drawing canvas's place
    CHoverButton* loadButton = nullptr;            // 1028
    CHoverButton* clearButton = nullptr;           // 1027
    CHoverButton* passwordButton = nullptr;        // 1026
    CHoverButton* openFileButton = nullptr;        // 1073
    CHoverButton* deleteButton = nullptr;          // 1034
    CFlatBitmapButton* myDocsToggle = nullptr;     // 1098
    CFlatBitmapButton* friendDocsToggle = nullptr; // 1099

    void setLanguage(UiLanguage lang);

protected:
    void resizeEvent(QResizeEvent* event) override;
};

class RecordingsPage final : public QWidget {
    Q_OBJECT
public:
    explicit RecordingsPage(QWidget* parent = nullptr);

    QWidget* playerStrip = nullptr;        // 1063
    CRecordButton* playButton = nullptr;   // 1065
    CRecordButton* pauseButton = nullptr;  // 1066
    CRecordButton* stopButton = nullptr;   // 1067
    CRecordButton* recordButton = nullptr; // 1068
    QWidget* recordUsers = nullptr;        // 949
    QWidget* recordings = nullptr;         // 1064

protected:
    void resizeEvent(QResizeEvent* event) override;
};

class LogPage final : public QWidget {
    Q_OBJECT
public:
    explicit LogPage(QWidget* parent = nullptr);

    CBoxButton* filterButtons[4] = {}; // 952 to 955
    QComboBox* nameBox = nullptr;      // 956
    CBoxButton* clearButton = nullptr; // 982
    QWidget* logList = nullptr;        // 948

    void setLanguage(UiLanguage lang);

protected:
    void resizeEvent(QResizeEvent* event) override;
};

} // namespace norvelo
