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
// recordings and the whiteboard are placeholders here, each under its control number, until
// their owners hand the page their own widget through its setter: the widget then takes the
// placeholder's parent, name, geometry and visibility, and the placeholder goes.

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

    QWidget* friendList() const { return m_friendList; } // 947
    void setFriendList(QWidget* list);

    void setLanguage(UiLanguage lang);
    // The photo, the three status lines and the clock.
    void setCallStatusVisible(bool visible);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutPage();

    QWidget* m_friendList = nullptr;
};

class WhiteboardPage final : public QWidget {
    Q_OBJECT
public:
    explicit WhiteboardPage(QWidget* parent = nullptr);

    QTabBar* pageTabs = nullptr;                   // 940
    QWidget* spare = nullptr;                      // 987, shown with this page only
    CHoverButton* loadButton = nullptr;            // 1028
    CHoverButton* clearButton = nullptr;           // 1027
    CHoverButton* passwordButton = nullptr;        // 1026
    CHoverButton* openFileButton = nullptr;        // 1073
    CHoverButton* deleteButton = nullptr;          // 1034
    CFlatBitmapButton* myDocsToggle = nullptr;     // 1098
    CFlatBitmapButton* friendDocsToggle = nullptr; // 1099

    // The drawing canvas's place (908), and the tool bar's down the left side (422).
    QWidget* canvas() const { return m_canvas; }
    void setCanvas(QWidget* canvas);
    QWidget* toolBar() const { return m_toolBar; }
    void setToolBar(QWidget* toolBar);
    // The page count shown on the page tabs, which sizes the tab strip.
    void setTabPageCount(int count);
    // The document pane on the right (the own or the friends' documents), 220 pixels wide
    // while shown; none hides it.
    void setDocumentsPane(QWidget* pane);

    void setLanguage(UiLanguage lang);

    // Width of the tool bar, and the tab strip's width for `pages` pages when the page offers
    // `room` pixels right of the tool bar.
    static constexpr int kToolBarWidth = 55;
    static int tabStripWidth(int pages, int room);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutPage();

    QWidget* m_canvas = nullptr;
    QWidget* m_toolBar = nullptr;
    QWidget* m_pane = nullptr;
    int m_tabPageCount = 0;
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

    QWidget* recordUsers() const { return m_recordUsers; } // 949
    void setRecordUsers(QWidget* list);
    QWidget* recordings() const { return m_recordings; } // 1064
    void setRecordings(QWidget* list);
    // The player's drawing (position and volume) across the whole strip, under its buttons.
    QWidget* playerPanel() const { return m_playerPanel; }
    void setPlayerPanel(QWidget* panel);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutPage();

    QWidget* m_recordUsers = nullptr;
    QWidget* m_recordings = nullptr;
    QWidget* m_playerPanel = nullptr;
};

class LogPage final : public QWidget {
    Q_OBJECT
public:
    explicit LogPage(QWidget* parent = nullptr);

    CBoxButton* filterButtons[4] = {}; // 952 to 955
    QComboBox* nameBox = nullptr;      // 956
    CBoxButton* clearButton = nullptr; // 982

    QWidget* logList() const { return m_logList; } // 948
    void setLogList(QWidget* list);

    void setLanguage(UiLanguage lang);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutPage();

    QWidget* m_logList = nullptr;
};

} // namespace norvelo
