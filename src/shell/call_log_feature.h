// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "shell/call_log.h"
#include "shell/main_window_feature.h"

#include <QListWidget>
#include <QObject>

#include <optional>
#include <vector>

namespace norvelo {

class CallControls;
class CNorveloDlg;
class Client;

// Which entries the log page shows: one kind, or all of them.
enum class LogFilterMode { Missed = 0, Incoming = 1, Outgoing = 2, All = 3 };

// The log page's rows: each entry's id and time with the image of its kind. A double click
// calls the user back; the row menu calls him or adds him as a friend. UI thread.
class CCallLogList final : public QListWidget {
    Q_OBJECT
public:
    explicit CCallLogList(QWidget* parent = nullptr);
    void setLanguage(UiLanguage lang) { m_lang = lang; }

signals:
    void callRequested(int row);
    void addRequested(int row);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    UiLanguage m_lang = UiLanguage::Japanese;
};

// The call log on the main window: an entry for every call the engine reports, the log page with
// its filters by kind and by name, clearing entries and calling back. The log is read when the
// window is built and written back at the end of the run. UI thread.
class CallLogFeature final : public QObject, public MainWindowFeature {
    Q_OBJECT
public:
    CallLogFeature(CNorveloDlg& window, Client& client, CallControls& calls);
    // Writes the log.
    ~CallLogFeature() override;

    std::vector<UiMsg> handledMessages() const override;
    std::intptr_t handleUiMessage(const UiMessage& message) override;
    void windowReady() override;
    void languageChanged(UiLanguage lang) override;

    CallLogFile& log() { return m_log; }
    CCallLogList* list() const { return m_list; }
    // The entry behind a row of the list as it is filtered now.
    std::optional<CallLogEntry> entryAt(int row) const;

    void AddCallLogEntry(CallLogKind kind, std::u16string name);
    void setFilter(LogFilterMode mode);
    void OnClear();
    void ShowCallLog();

private:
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
};

} // namespace norvelo
