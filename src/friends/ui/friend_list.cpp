// SPDX-License-Identifier: GPL-3.0-or-later
#include "friends/ui/friend_list.h"

#include "controls/color_list_delegate.h"
#include "controls/icon_menu.h"
#include "friends/ui/friend_list_model.h"
#include "res/resource_images.h"

#include <QAction>
#include <QMouseEvent>

#include <array>

namespace norvelo {

namespace {

// Shows the friends as a list and turns clicks on it into messages for the owner. A right click
// selects the row and opens a menu whose items get their state from the row's record, the call
// partner and the messages the owner handles. The chosen command comes back to runCommand, which
// finds its message in the same table the menu was built from. The messages carry no id, so the
// row has to be selected before one is sent. SetCallPartner only stores the state that the next
// menu is planned with; an open menu does not change.
struct MenuRow {
    FriendMenuCommand command;
    const char* zh; // UiLanguage order: Chinese, English, Japanese
    const char* en;
    const char* ja;
    UiMsg msg;
};

// The order here is the order in the menu. A new command needs a row here and a case in enabledIn,
// or its item stays disabled.
constexpr std::array kMenuRows{
    MenuRow{FriendMenuCommand::Call, "呼叫此用户", "Call", "電話をコールする", UiMsg::WM_CALL_USER},
    MenuRow{FriendMenuCommand::StopCall, "挂断呼叫", "Stop Call", "電話を切る", UiMsg::WM_HANG_UP},
    MenuRow{FriendMenuCommand::SendMessage, "发送即时消息", "Send Message", "メッセージ送り",
            UiMsg::WM_OPEN_CHAT},
    MenuRow{FriendMenuCommand::SendFile, "发送文件", "Send File", "ファイル送信",
            UiMsg::WM_SEND_FILE_TO},
    MenuRow{FriendMenuCommand::AddFriend, "添加联系人", "Add a Friend", "フレンド登録",
            UiMsg::WM_ADD_SELECTED_FRIEND},
    MenuRow{FriendMenuCommand::RemoveFriend, "从好友中册除", "Remove a Friend", "フレンド削除",
            UiMsg::WM_REMOVE_SELECTED_FRIEND},
    MenuRow{FriendMenuCommand::Block, "阻止此用户", "Block", "ブロック", UiMsg::WM_BLOCK_SELECTED},
    MenuRow{FriendMenuCommand::ViewProfile, "显示此用户资料", "View Profile", "プロファイルを見る",
            UiMsg::WM_VIEW_PROFILE},
};

// Any language other than Chinese and English gets the Japanese text.
const char* textIn(const MenuRow& row, UiLanguage lang)
{
    switch (lang) {
    case UiLanguage::Chinese:
        return row.zh;
    case UiLanguage::English:
        return row.en;
    default:
        return row.ja;
    }
}

bool enabledIn(const FriendMenuState& s, FriendMenuCommand c)
{
    switch (c) {
    case FriendMenuCommand::Call:
        return s.call;
    case FriendMenuCommand::StopCall:
        return s.stopCall;
    case FriendMenuCommand::SendMessage:
        return s.sendMessage;
    case FriendMenuCommand::SendFile:
        return s.sendFile;
    case FriendMenuCommand::AddFriend:
        return s.addFriend;
    case FriendMenuCommand::RemoveFriend:
        return s.removeFriend;
    case FriendMenuCommand::Block:
        return s.block;
    case FriendMenuCommand::ViewProfile:
        return s.viewProfile;
    }
    return false;
}

} // namespace

CFriendList::CFriendList(FriendListModel& model, QWidget* parent)
    : QListView(parent)
    , m_model(model)
    , m_delegate(new ColorListDelegate(this))
{
    m_delegate->setRowHeight(kItemHeight);
    // A selected friend keeps his row's colour: grey still tells that he cannot be reached.
    m_delegate->setSelectedTextColor(QColor());
    m_delegate->setImages(ResourceImages::strip(toInt(BitmapId::PresenceImages), 18, 0xffffffffu));
    setItemDelegate(m_delegate);
    setModel(&m_model);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // The view may measure one row and use its size for all, which holds because the delegate
    // gives each row the same height.
    setUniformItemSizes(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void CFriendList::SetCallPartner(CallPartnerState state, std::u16string id)
{
    m_partner = state;
    // The id is kept only during a call. After InCall with "bob", a change to Idle leaves an empty
    // id, so an old partner cannot be matched with a row later.
    m_partnerId = state == CallPartnerState::InCall ? std::move(id) : std::u16string{};
}

int CFriendList::selectedRow() const
{
    const QModelIndex current = selectionModel() ? selectionModel()->currentIndex() : QModelIndex{};
    // A view can have a current row that is not selected, so both are checked; -1 stands for no
    // selected row.
    if (!current.isValid() || !selectionModel()->isSelected(current))
        return -1;
    return current.row();
}

std::optional<std::u16string> CFriendList::selectedId() const
{
    const int row = selectedRow();
    if (row < 0)
        return std::nullopt;
    // The id can still be an empty string for a selected row, so callers have to check for that as
    // well as for no value.
    return m_model.idAt(row);
}

std::optional<int> CFriendList::selectedImage() const
{
    const int row = selectedRow();
    if (row < 0)
        return std::nullopt;
    return m_model.colors(row).GetImage();
}

bool CFriendList::handled(UiMsg msg) const
{
    // Without the callback no message counts as handled, and the whole menu is disabled.
    return ownerHandles && ownerHandles(msg);
}

void CFriendList::send(UiMsg msg)
{
    if (sendToOwner)
        sendToOwner(UiMessage{msg, 0, 0, {}});
}

CIconMenu* CFriendList::makeMenu(int row)
{
    if (row < 0 || row >= m_model.rowCount())
        return nullptr;
    const std::u16string id = m_model.idAt(row);
    const bool logPage = onLogPage && onLogPage();
    // The previous state goes into the plan and is replaced by the result, so building a menu
    // changes the list's own state even if the menu is never shown. Without lookUp the row is
    // planned as one that has no record.
    m_menuState = PlanFriendMenu(logPage, lookUp ? lookUp(id) : std::nullopt, m_partner,
                                 m_partnerId, id, m_menuState);
    // Asked anew for each menu; without the callback the language given to setLanguage stays.
    if (language)
        m_lang = language();
    auto* menu = new CIconMenu(this);
    for (const MenuRow& r : kMenuRows) {
        // Sets the two call items apart from the rest.
        if (r.command == FriendMenuCommand::SendMessage)
            menu->addSeparator();
        QAction* a =
            menu->addItem(static_cast<int>(r.command), QString::fromUtf8(textIn(r, m_lang)), -1);
        // Both must agree: the row's state allows the command and the owner has a handler for its
        // message.
        a->setEnabled(enabledIn(m_menuState, r.command) && handled(r.msg));
        if (r.command == FriendMenuCommand::Block) {
            a->setCheckable(true);
            // The tick shows the planned state only; choosing the item sends the same message
            // whether it was ticked or not.
            a->setChecked(m_menuState.blockChecked);
        }
    }
    connect(menu, &CIconMenu::commandChosen, this, [this](int c) { runCommand(c); });
    return menu;
}

void CFriendList::runCommand(int commandId)
{
    for (const MenuRow& r : kMenuRows) {
        if (static_cast<int>(r.command) != commandId)
            continue;
        // Set before the message goes out, so a partner state that the owner sets while handling
        // it is not overwritten.
        if (r.command == FriendMenuCommand::StopCall)
            SetCallPartner(CallPartnerState::Idle);
        send(r.msg);
        return;
    }
}

void CFriendList::ShowFriendMenu(const QPoint& pos)
{
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return; // below the last row: nothing is selected and no menu shown
    // Must come before the menu, because the owner finds the user of a chosen command through the
    // selection.
    setCurrentIndex(index);
    CIconMenu* menu = makeMenu(index.row());
    if (!menu)
        return;
    // popup returns at once, so the menu cannot be deleted here and frees itself on closing. A
    // caller that uses makeMenu directly gets a menu that lives as long as the list unless it
    // deletes it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(viewport()->mapToGlobal(pos));
    if (targetPicked)
        targetPicked();
}

void CFriendList::mousePressEvent(QMouseEvent* event)
{
    // The right button is dealt with completely here: QListView does not see the press, and
    // ShowFriendMenu does the selecting.
    if (event->button() == Qt::RightButton) {
        if (m_model.rowCount() > 0)
            ShowFriendMenu(event->position().toPoint());
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton && m_model.rowCount() > 0 && targetPicked)
        targetPicked();
    QListView::mousePressEvent(event);
}

void CFriendList::mouseDoubleClickEvent(QMouseEvent* event)
{
    // On a row, the first press of the double click has already selected it, so this message needs
    // no id either.
    send(UiMsg::WM_CALL_USER);
    QListView::mouseDoubleClickEvent(event);
}

} // namespace norvelo
