// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/qt/call_queue.h"
#include "res/ui_language.h"
#include "shell/main_poller.h"
#include "shell/main_window_feature.h"
#include "shell/ui_bus.h"

#include <QDialog>
#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QFrame;
class QMenu;
class QSystemTrayIcon;
class QTabBar;
class QTimer;

namespace norvelo {

class CCustomStatusBar;
class CStandardBarCtrl;
class LogPage;
class PhonePage;
class RecordingsPage;
class Client;
class WhiteboardPage;

// The main window: tool bar, status bar, menu, tray icon and the four pages, the timers and the
// polling step, and the private messages of the engine and the other windows.
class CNorveloDlg final : public QMainWindow, public UiMessageHandler, private PollPorts {
    Q_OBJECT
public:
    enum Page : int { PagePhone = 0, PageWhiteboard = 1, PageRecordings = 2, PageLog = 3 };

    CNorveloDlg(Client& client, UiBus& bus, const Clock& clock, QWidget* parent = nullptr);
    ~CNorveloDlg() override;

    // ---- Features. Registered before OnInitDialog; each must outlive the window's run.
    // False, with the reason logged, when the feature names a private message or a command
    // that another feature (or the window itself) already handles: it is then not registered.
    bool registerFeature(MainWindowFeature& feature);
    // Whether a registered feature handles this private message.
    bool handles(UiMsg msg) const;
    // The friend list's selected row, which the tool bar's buttons follow.
    void setFriendSelection(FriendSelection* selection);
    const FriendSelection* friendSelection() const { return m_selection; }
    FriendSelection* friendSelection() { return m_selection; }
    // The log page's selected entry, given by the call log.
    void setLogSelection(FriendSelection* selection) { m_logSelection = selection; }
    FriendSelection* logSelection() { return m_logSelection; }
    // The user selected on the current page: the friend list's row on the phone page, the
    // entry's user on the log page; empty elsewhere or without a selection.
    std::u16string GetSelectedUserId() const;
    // The run ended in order with OK: the features write what is remembered between runs.
    void SaveAtExit();
    // Forgets every feature (before they are destroyed); nothing reaches them afterwards.
    void clearFeatures();

    // The initialisation: settings, bars, the engine's start in its order, tray icon, texts.
    void OnInitDialog();
    // What the run ended with: QDialog::Accepted after an orderly shut-down, Rejected after a
    // cancelled first login (the remembered login is then left as it was).
    int result() const { return m_result; }

    // ---- UI thread.
    std::intptr_t handleUiMessage(const UiMessage& message) override;

    // Runs the orderly shut-down from the top-level loop (never inside the caller).
    void requestShutdown(int result = QDialog::Accepted);
    void ShutdownApplication(int result = QDialog::Accepted);
    bool shuttingDown() const { return m_shuttingDown; }

    void SwitchMainTab(int index);
    int currentPage() const;
    void switchLanguage(UiLanguage lang);
    UiLanguage language() const { return m_language; }
    // The presence commands of the Manager menu and the status bar's popup.
    void SetPresenceOnline();
    void SetPresenceOffline();
    void SetPresenceAway();
    // 0 online, 1 offline, 2 away, as the menu checks show it.
    int menuPresence() const { return m_menuPresence; }
    void OnCall();
    // The tool-bar buttons that follow the friend list's selected row.
    void UpdateSelectionButtons();
    void setTrayAvailable(bool available) { m_trayAvailable = available; }
    bool trayAvailable() const { return m_trayAvailable; }
    bool timerRunning(int id) const;
    // Starts a timer of the window (unless it runs) or stops it.
    void startTimerId(int id);
    void stopTimerId(int id);
    const Clock& clock() const { return m_clock; }

    // Tick at which the current call started.
    std::uint32_t CallStartTick = 0;

    MainPoller& poller() { return m_poller; }
    PhonePage* phonePage() const { return m_phone; }
    WhiteboardPage* whiteboardPage() const { return m_whiteboard; }
    RecordingsPage* recordingsPage() const { return m_recordings; }
    LogPage* logPage() const { return m_log; }
    CCustomStatusBar* statusBarCtrl() const { return m_statusBar; }
    CStandardBarCtrl* toolBarCtrl() const { return m_toolBar; }
    QSystemTrayIcon* trayIcon() const { return m_tray; }

signals:
    // Shut-down: the socket notifications and engine timers of the interface thread stop now,
    // before the engine's threads.
    void notificationsStopping();
    // Shut-down: the relay's end closes now, after the engine has stopped.
    void relayClosing();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // PollPorts.
    std::optional<int> presenceChoice() override;
    void importPrintedDocument() override;
    void setPresenceAway() override;
    void restartStalledCamera() override;
    void updateCallClock() override;
    void hideCallStatus() override;
    void queueLogin() override;
    void showStatusText(int code) override;
    void showStatusIcon(int iconId) override;
    void recordingRequest(int state) override;
    void speakerButtonRequest(int state) override;
    void pollingNeeded() override;

    void InitBars();
    void LayoutMainWindow();
    void AddTrayIcon();
    void RemoveTrayIcon();
    void OnTrayActivated(int reason);
    void showAndRaise();
    void onCommand(int commandId);
    void onFirstPaint();
    void DoLogin();
    void updateMenuChecks();
    // The presence icon and menu checks of `menuPresence` (0 online, 1 offline, 2 away).
    void showPresence(int menuPresence);
    // A command link that is lost or failed to connect is asked to connect again.
    void reconnectIfDown();
    void setPageVisible(int page, bool visible);
    // Ends the open popups and modal dialogs, innermost first.
    void endModalLoops();
    // The queued half of requestShutdown: runs the shut-down once no nested loop is left.
    void shutdownWhenUnwound(int result, int attempt);
    void OnHelp();
    void OnAbout();
    QString statusText(int code) const;
    template <typename Event> void tellFeatures(Event&& event);

    Client& m_engine;
    UiBus& m_bus;
    const Clock& m_clock;
    MainPoller m_poller;
    // What engine threads hand to this window.
    CallQueue m_engineCalls;
    // Restarts the poll timer, which stops while there is nothing to poll, when an engine
    // thread leaves a request.
    std::unique_ptr<UiRequestListener> m_pollWake;
    UiLanguage m_language = UiLanguage::Japanese;
    int m_result = QDialog::Accepted;

    CStandardBarCtrl* m_toolBar = nullptr;
    CCustomStatusBar* m_statusBar = nullptr;
    QWidget* m_central = nullptr;
    QTabBar* m_mainTab = nullptr;  // 931
    QFrame* m_pageFrame = nullptr; // 943
    PhonePage* m_phone = nullptr;
    WhiteboardPage* m_whiteboard = nullptr;
    RecordingsPage* m_recordings = nullptr;
    LogPage* m_log = nullptr;
    QSystemTrayIcon* m_tray = nullptr;
    std::unique_ptr<QMenu> m_trayMenu;

    std::vector<MainWindowFeature*> m_features;
    std::map<UiMsg, MainWindowFeature*> m_messageOwners;
    std::map<int, MainWindowFeature*> m_commandOwners;
    FriendSelection* m_selection = nullptr;
    FriendSelection* m_logSelection = nullptr;

    std::array<QTimer*, 5> m_timers{};
    bool m_firstPaintDone = false;
    bool m_trayAvailable = true;
    bool m_shuttingDown = false;
    bool m_shutdownQueued = false;
    bool m_toolBarShown = true;
    bool m_statusBarShown = true;
    int m_menuPage = 0;
    int m_menuPresence = 0; // 0 online, 1 offline, 2 away
    // The last status text asked for; none yet while the first connect is on its way.
    std::optional<int> m_lastStatusCode;
};

} // namespace norvelo
