// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The friends' documents on the whiteboard page: the pane's rows kept up to date from the
// friend table, the lists friends publish and the copies fetched from them; Open and Delete of a
// copy; Receive, with a fetch window per friend. The engine's threads reach it only through
// queued calls, so the lists are filled on the interface thread alone. UI thread only.

#include "platform/qt/call_queue.h"
#include "res/ui_language.h"
#include "transfer/doc_fetch_states.h"
#include "whiteboard/ui/friend_docs_pane.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

namespace norvelo {

class Client;
class CWbFileListRecvDlg;

class FriendDocsController final : public QObject {
    Q_OBJECT
public:
    // Before the engine's threads start: it installs the engine's refresh hook and the
    // fetch's view. The fetch windows are made over windowParent.
    explicit FriendDocsController(Client& client, QWidget* windowParent = nullptr);
    ~FriendDocsController() override;

    // The pane; owned by the page once shown there, else by the controller.
    FriendDocumentsPane* pane() const { return m_pane.data(); }
    void setLanguage(UiLanguage lang);
    // The pane is shown or hidden on the page: the rows follow the table while it is shown.
    void setShown(bool shown);

    // Rebuilds the friend rows, and the documents of the selected friend.
    void refreshFriends();
    // Rebuilds the documents list when `id` is the selected friend's.
    void refreshFor(const std::u16string& id);
    // Open is possible: a copy kept here is selected.
    bool copySelected() const;
    // The selected copy's file, for Open.
    std::optional<std::filesystem::path> selectedCopy() const;
    // Receive on the selected row, copy or not: its document is fetched anew.
    void receiveSelected();
    // Delete of the selected copy.
    void deleteSelectedCopy();
    // The fetch window of a friend, while one is open.
    CWbFileListRecvDlg* fetchWindow(const std::u16string& id) const;

signals:
    // Open of a copy (menu, double click): the page opens it on the whiteboard.
    void openRequested(const std::filesystem::path& path);
    // The selection changed: the page's buttons follow.
    void selectionChanged();

private:
    class View;
    void fetchEnded(const std::u16string& id, bool complete);

    Client& m_client;
    QWidget* m_windowParent;
    QPointer<FriendDocumentsPane> m_pane;
    UiLanguage m_lang = kDefaultUiLanguage;
    bool m_shown = false;
    QTimer m_follow;
    std::unique_ptr<View> m_view;
    std::map<std::u16string, QPointer<CWbFileListRecvDlg>> m_windows;
    // What the engine's threads reach: this object while it lives.
    struct Relay {
        std::mutex mutex;
        FriendDocsController* target = nullptr;
    };
    std::shared_ptr<Relay> m_relay;
    // Where they hand their calls over to the interface thread.
    CallQueue m_engineCalls;
};

} // namespace norvelo
