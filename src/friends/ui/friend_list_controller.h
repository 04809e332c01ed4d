// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "friends/friend_requests.h"
#include "friends/ui/friend_list.h"
#include "friends/ui/friend_list_model.h"
#include "res/ui_language.h"
#include "shell/ui_bus.h"

#include <QPointer>

#include <functional>
#include <optional>
#include <set>
#include <string>

class QComboBox;

namespace norvelo {

// The friend list on the main window: the list on the phone page kept up to date from
// the friend table, the call box beside it, and adding and removing friends. UI thread only.
class FriendListController {
public:
    struct Seams {
        std::function<int()> currentPage;     // 0 phone, 3 log; -1 without one
        std::function<UiLanguage()> language; // the main window's language now
        std::function<std::intptr_t(const UiMessage&)> sendToOwner;
        std::function<bool(UiMsg)> ownerHandles;
        std::function<void()> selectionChanged; // the tool bar follows the selected row
        std::function<void()> targetPicked;     // a row became the call target
        QComboBox* callBox = nullptr;           // lists the same users, by id
    };

    FriendListController(Engine& engine, Seams seams, QWidget* listParent = nullptr);
    // The list goes with its part, wherever it was put: it calls back into the part.
    ~FriendListController();
    FriendListController(const FriendListController&) = delete;
    FriendListController& operator=(const FriendListController&) = delete;

    CFriendList* list() const { return m_list; }
    // The call box, once the window has one.
    void setCallBox(QComboBox* box) { m_seams.callBox = box; }
    FriendListModel& model() { return m_model; }
    FriendRequests& requests() { return m_requests; }

    // WM_REFRESH_FRIEND_LIST, WM_ADD_FRIEND_ID (payload: the id in UTF-16),
    // WM_ADD_SELECTED_FRIEND, WM_REMOVE_SELECTED_FRIEND and WM_CALL_RESET; nothing for any other
    // message.
    std::optional<std::intptr_t> handleUiMessage(const UiMessage& message);

    // The main menu's Add a Friend: the dialog, run modally.
    void OnAddFriend(QWidget* owner);

    void RefreshFriendList();
    // WM_CALL_RESET: a partner known only from the call loses his row and call-box item.
    void RemoveTemporaryPartner();
    FriendRequestResult OnAddFriendId(std::u16string_view id);
    std::optional<FriendRequestResult> OnAddSelectedFriend();
    std::optional<FriendRequestResult> OnRemoveSelectedFriend();

private:
    Engine& m_engine;
    Seams m_seams;
    FriendRequests m_requests;
    FriendListModel m_model;
    QPointer<CFriendList> m_list;
    // Friends removed here whose records the friend thread has not yet dropped from the table:
    // a refresh meanwhile must not bring their rows back.
    std::set<std::u16string, std::less<>> m_removing;
};

} // namespace norvelo
