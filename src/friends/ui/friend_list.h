// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "friends/friend_rules.h"
#include "res/ui_language.h"
#include "shell/ui_bus.h"

#include <QListView>

#include <functional>
#include <optional>
#include <string>

namespace norvelo {

class CIconMenu;
class ColorListDelegate;
class FriendListModel;

// The friend list on the phone page: rows of presence image and id over a FriendListModel,
// a right-click menu for the row under the cursor, and the row's commands sent to the main
// window as its private messages. UI thread only.
class CFriendList : public QListView {
    Q_OBJECT
public:
    static constexpr int kItemHeight = 20;

    CFriendList(FriendListModel& model, QWidget* parent = nullptr);

    // ---- Seams, filled by the owner.
    // Sends a message to the main window and gives its result.
    std::function<std::intptr_t(const UiMessage&)> sendToOwner;
    // Whether the main window has a handler for a message; items without one stay disabled.
    std::function<bool(UiMsg)> ownerHandles;
    // The record behind a row's id; nothing when the table has none.
    std::function<std::optional<FriendMenuRecord>(std::u16string_view id)> lookUp;
    // The user picked a row as the call target (a click or the menu).
    std::function<void()> targetPicked;
    // Whether the main window shows the log page.
    std::function<bool()> onLogPage;
    // The main window's language now, so that a menu opened after a switch speaks it.
    std::function<UiLanguage()> language;

    void setLanguage(UiLanguage lang) { m_lang = lang; }
    void SetCallPartner(CallPartnerState state, std::u16string id = {});
    CallPartnerState callPartner() const { return m_partner; }

    int selectedRow() const;
    std::optional<std::u16string> selectedId() const;
    // The selected row's presence image.
    std::optional<int> selectedImage() const;

    // The menu for a row as ShowFriendMenu would show it (the row is not selected); null
    // outside the rows. Its items' states come from the row's record.
    CIconMenu* makeMenu(int row);
    // The menu's command: the message to the owner, if the command has one.
    void runCommand(int commandId);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void ShowFriendMenu(const QPoint& pos);
    void send(UiMsg msg);
    bool handled(UiMsg msg) const;

    FriendListModel& m_model;
    ColorListDelegate* m_delegate;
    UiLanguage m_lang = UiLanguage::Japanese;
    CallPartnerState m_partner = CallPartnerState::LoggedOut;
    std::u16string m_partnerId;
    FriendMenuState m_menuState;
};

} // namespace norvelo
