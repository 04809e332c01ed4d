// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "friends/friend_requests.h"
#include "shell/call_log.h"
#include "shell/main_window_feature.h"

#include <QListWidget>
#include <QObject>
#include <QPoint>

#include <optional>
#include <vector>

class QMenu;

namespace norvelo {

class CallControls;
class CNorveloDlg;
class Client;

// Which entries the log page shows: one kind, or all of them.
enum class LogFilterMode { Missed = 0, Incoming = 1, Outgoing = 2, All = 3 };

// The log page's rows: each entry's id and time with the image of its kind. A double click
// calls the user back; a right click selects the row and asks for its menu. UI thread.
class CCallLogList final : public QListWidget {
    Q_OBJECT
public:
    explicit CCallLogList(QWidget* parent = nullptr);

signals:
    void callRequested(int row);
    void menuRequested(int row, QPoint globalPos);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// The items of the log list's row menu, by their command ids.
enum class LogMenuCommand {
    Call = 900,
    StopCall = 901,
    AddFriend = 984,
    Block = 616,
    ViewProfile = 611
};

// The call log on the main window: an entry for every call the engine reports, the log page with
// its filters by kind and by name, clearing entries and calling back, and the row menu (call,
// stop, add a friend, block, view the profile) whose items follow the user's friend record. It is
// the log page's selection for the window. The log is read when the window is built and written
// back at the end of the run. UI thread.
class CallLogFeature final : public QObject, public MainWindowFeature, public FriendSelection {
    Q_OBJECT
public:
    CallLogFeature(CNorveloDlg& window, Client& client, CallControls& calls);
    // Writes the log.
    ~CallLogFeature() override;

    std::vector<UiMsg> handledMessages() const override;
    std::intptr_t handleUiMessage(const UiMessage& message) override;
    void windowReady() override;

    // FriendSelection: the id of the entry in the selected row.
    std::optional<int> selectedImage() const override { return std::nullopt; }
    std::u16string selectedId() const override;
    void setCallPartner(const std::u16string& id) override { m_partnerId = id; }

    CallLogFile& log() { return m_log; }
    CCallLogList* list() const { return m_list; }
    // The entry behind a row of the list as it is filtered now.
    std::optional<CallLogEntry> entryAt(int row) const;

    void AddCallLogEntry(CallLogKind kind, std::u16string name);
    void setFilter(LogFilterMode mode);
    void OnClear();
    void ShowCallLog();
    // The row menu as a right click shows it, with its items' states; null outside the rows.
    QMenu* makeMenu(int row);

private:
    void runMenuCommand(LogMenuCommand command, int row);
    std::optional<std::u16string> chosenName() const;
    void fillNameBox();
    void callBack(int row);
    void addFriend(int row);

    CNorveloDlg& m_window;
    CallControls& m_calls;
    CallLogFile m_log;
    LogFilterMode m_mode = LogFilterMode::All;
    CCallLogList* m_list = nullptr;
    std::vector<std::size_t> m_rows; // the entry of each row
    FriendRequests m_friends;
    std::u16string m_partnerId; // the running call's user, whose row offers Stop Call
    FriendMenuState m_menuState;
};

} // namespace norvelo
