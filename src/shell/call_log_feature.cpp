// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/call_log_feature.h"

#include "client/client.h"
#include "controls/dialog_kit.h"
#include "controls/hover_buttons.h"
#include "controls/icon_menu.h"
#include "controls/ui_text.h"
#include "engine/user_id.h"
#include "platform/log.h"
#include "res/resource_images.h"
#include "shell/call_controls.h"
#include "shell/main_pages.h"
#include "shell/norvelo_dlg.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QMenu>

#include <array>
#include <ctime>

namespace norvelo {

namespace {

// Keeps the log page in step with the call log: a WM_LOG_CALL message becomes an entry, and the
// filters by kind and name decide which entries get a row. ShowCallLog rebuilds the rows together
// with m_rows, the map from row number to entry index, through which the menu, the call-back and
// the selection find their entry. Code that changes the log or a filter therefore has to end in
// ShowCallLog. The list exists from windowReady on, and the destructor saves the log.
constexpr const char* kTag = "call log";

// One item of the row menu. Its text is held in three languages, and the item stays disabled
// unless the window handles `msg`.
struct LogMenuRow {
    LogMenuCommand command;
    UiText text;
    UiMsg msg; // the window's message the item needs
};

// The log list's own texts: some differ from the friend list's.
constexpr std::array kLogMenuRows{
    LogMenuRow{
        LogMenuCommand::Call, {"呼叫此用户", "Call", "電話をコールする"}, UiMsg::WM_CALL_USER},
    LogMenuRow{
        LogMenuCommand::StopCall, {"取消呼叫", "Stop Call", "電話を切る"}, UiMsg::WM_HANG_UP},
    LogMenuRow{LogMenuCommand::AddFriend,
               {"添加好友", "Add a Friend", "フレンド追加"},
               UiMsg::WM_ADD_FRIEND_ID},
    LogMenuRow{
        LogMenuCommand::Block, {"阻止此用户", "Block", "ブロック"}, UiMsg::WM_BLOCK_SELECTED},
    LogMenuRow{LogMenuCommand::ViewProfile,
               {"查看资料", "View Profile", "プロファイルを見る"},
               UiMsg::WM_VIEW_PROFILE},
};

bool enabledIn(const FriendMenuState& s, LogMenuCommand c)
{
    switch (c) {
    case LogMenuCommand::Call:
        return s.call;
    case LogMenuCommand::StopCall:
        return s.stopCall;
    case LogMenuCommand::AddFriend:
        return s.addFriend;
    case LogMenuCommand::Block:
        return s.block;
    case LogMenuCommand::ViewProfile:
        return s.viewProfile;
    }
    return false;
}

} // namespace

CCallLogList::CCallLogList(QWidget* parent)
    : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void CCallLogList::contextMenuEvent(QContextMenuEvent* event)
{
    QListWidgetItem* item = itemAt(event->pos());
    if (!item)
        return;
    // The clicked row becomes current before the signal goes out, because the Block and View
    // Profile messages carry no id, while selectedId reports the current row.
    setCurrentItem(item);
    emit menuRequested(row(item), event->globalPos());
}

void CCallLogList::mouseDoubleClickEvent(QMouseEvent* event)
{
    QListWidget::mouseDoubleClickEvent(event);
    if (const int r = currentRow(); r >= 0)
        emit callRequested(r);
}

CallLogFeature::CallLogFeature(CNorveloDlg& window, Client& client, CallControls& calls)
    : m_window(window)
    , m_calls(calls)
    , m_log(client.dataFolder() / "Norvello.log")
    , m_friends(client.engine())
{
    // The file was already read while m_log was being initialized, so the outcome is known here.
    if (m_log.loadFailed())
        Log(LogLevel::Warning, kTag,
            "the call log " + m_log.path().string() + " cannot be read; it is left untouched");
}

CallLogFeature::~CallLogFeature()
{
    std::string error;
    if (!m_log.save(&error))
        Log(LogLevel::Warning, kTag, "the call log was not written: " + error);
}

std::vector<UiMsg> CallLogFeature::handledMessages() const
{
    return {UiMsg::WM_LOG_CALL};
}

std::intptr_t CallLogFeature::handleUiMessage(const UiMessage& m)
{
    if (m.msg != UiMsg::WM_LOG_CALL)
        return 0;
    // The message's codes are not the values of CallLogKind: 0 means Outgoing, which is stored as
    // 2, 1 means Incoming, and other values count as Missed.
    CallLogKind kind = CallLogKind::Missed;
    if (m.wParam == 0)
        kind = CallLogKind::Outgoing;
    else if (m.wParam == 1)
        kind = CallLogKind::Incoming;
    // At most the 16 bytes of an id, up to its first zero.
    const std::size_t size = std::min(m.payload.size(), UserIdBytes{}.size());
    const std::u16string name = UserIdToWide(std::span(m.payload.data(), size));
    AddCallLogEntry(kind, name);
    Log(LogLevel::Info, kTag,
        "call logged: kind " + std::to_string(static_cast<int>(kind)) + " with " +
            QString::fromStdU16String(name).toStdString());
    return 1;
}

void CallLogFeature::windowReady()
{
    LogPage* page = m_window.logPage();
    // m_list has to be set before the ShowCallLog at the end, which returns at once while it is
    // null.
    m_list = new CCallLogList;
    page->setLogList(m_list);
    m_window.setLogSelection(this);
    connect(m_list, &CCallLogList::callRequested, this, &CallLogFeature::callBack);
    connect(m_list, &CCallLogList::menuRequested, this, [this](int row, QPoint at) {
        if (QMenu* menu = makeMenu(row)) {
            // popup returns without waiting for a choice, so the menu must outlive this handler;
            // the attribute deletes it once it closes.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(at);
        }
    });

    // In the order of the page's buttons: button 0 is All, although All has the value 3 in the
    // enum.
    const LogFilterMode modes[4] = {LogFilterMode::All, LogFilterMode::Missed,
                                    LogFilterMode::Incoming, LogFilterMode::Outgoing};
    for (int i = 0; i < 4; ++i) {
        page->filterButtons[i]->setCheckable(true);
        page->filterButtons[i]->setAutoExclusive(true);
        connect(page->filterButtons[i], &QAbstractButton::clicked, this,
                [this, mode = modes[i]] { setFilter(mode); });
    }
    // setChecked does not emit clicked, so setFilter does not run here; m_mode already starts as
    // All.
    page->filterButtons[0]->setChecked(true);
    connect(page->nameBox, &QComboBox::currentIndexChanged, this, [this] { ShowCallLog(); });
    connect(page->clearButton, &QAbstractButton::clicked, this, &CallLogFeature::OnClear);
    fillNameBox();
    ShowCallLog();
}

std::u16string CallLogFeature::selectedId() const
{
    if (!m_list)
        return {};
    const QListWidgetItem* item = m_list->currentItem();
    // In Qt an item can be current without being selected, so both are checked.
    if (!item || !item->isSelected())
        return {};
    const auto entry = entryAt(m_list->row(item));
    return entry ? entry->name : std::u16string();
}

QMenu* CallLogFeature::makeMenu(int row)
{
    const auto entry = entryAt(row);
    if (!entry || !m_list)
        return nullptr;
    // Being logged out is tested first, so an id still held in m_partnerId cannot make the state
    // InCall.
    const CallPartnerState partner = !m_friends.loggedIn() ? CallPartnerState::LoggedOut
                                     : m_partnerId.empty() ? CallPartnerState::Idle
                                                           : CallPartnerState::InCall;
    m_menuState = PlanFriendMenu(true, m_friends.menuRecord(entry->name), partner, m_partnerId,
                                 entry->name, m_menuState);
    auto* menu = new CIconMenu(m_list);
    for (const LogMenuRow& r : kLogMenuRows) {
        if (r.command == LogMenuCommand::AddFriend)
            menu->addSeparator();
        QAction* a =
            menu->addItem(static_cast<int>(r.command), PickText(r.text, m_window.language()), -1);
        // Two conditions must hold: the planned state allows the command, and the window has a
        // handler for its message.
        a->setEnabled(enabledIn(m_menuState, r.command) && m_window.handles(r.msg));
        if (r.command == LogMenuCommand::Block) {
            a->setCheckable(true);
            a->setChecked(m_menuState.blockChecked);
        }
    }
    // The row number is captured, not the entry. An entry logged while the menu is open goes after
    // the existing rows, so the number still leads to the same entry.
    connect(menu, &CIconMenu::commandChosen, this,
            [this, row](int c) { runMenuCommand(static_cast<LogMenuCommand>(c), row); });
    return menu;
}

void CallLogFeature::runMenuCommand(LogMenuCommand command, int row)
{
    switch (command) {
    case LogMenuCommand::Call:
        callBack(row);
        return;
    case LogMenuCommand::StopCall:
        // Cleared before the message goes out, so a menu planned during the hang-up no longer sees
        // this partner.
        m_partnerId.clear();
        m_window.handleUiMessage(UiMessage{UiMsg::WM_HANG_UP, 0, 0, {}});
        return;
    case LogMenuCommand::AddFriend:
        addFriend(row);
        return;
    case LogMenuCommand::Block:
        m_window.handleUiMessage(UiMessage{UiMsg::WM_BLOCK_SELECTED, 0, 0, {}});
        return;
    case LogMenuCommand::ViewProfile:
        m_window.handleUiMessage(UiMessage{UiMsg::WM_VIEW_PROFILE, 0, 0, {}});
        return;
    }
}

void CallLogFeature::fillNameBox()
{
    QComboBox* box = m_window.logPage()->nameBox;
    // Removing the chosen item or resetting the index would otherwise run ShowCallLog through
    // currentIndexChanged; the callers redraw once afterwards.
    const QSignalBlocker block(box);
    // Item 0 stays, as it stands for no name filter in chosenName.
    while (box->count() > 1)
        box->removeItem(1);
    box->setCurrentIndex(0);
    for (const CallLogEntry& e : m_log.entries())
        if (box->findText(fromU16(e.name), Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
            box->addItem(fromU16(e.name));
}

std::optional<std::u16string> CallLogFeature::chosenName() const
{
    const QComboBox* box = m_window.logPage()->nameBox;
    if (box->currentIndex() <= 0)
        return std::nullopt;
    return box->currentText().toStdU16String();
}

void CallLogFeature::AddCallLogEntry(CallLogKind kind, std::u16string name)
{
    // Parse would reject a record without a name at the next start, so none is added.
    if (name.empty())
        return;
    m_log.add(CallLogEntry{name, static_cast<std::uint32_t>(std::time(nullptr)), kind});
    if (QComboBox* box = m_window.logPage()->nameBox;
        box->findText(fromU16(name), Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) {
        const QSignalBlocker block(box);
        box->addItem(fromU16(name));
    }
    ShowCallLog();
}

void CallLogFeature::setFilter(LogFilterMode mode)
{
    // Clicking the button that is already checked emits clicked again; without this test the list
    // would be rebuilt and the selection would jump back to row 0.
    if (mode == m_mode)
        return;
    m_mode = mode;
    ShowCallLog();
}

void CallLogFeature::ShowCallLog()
{
    if (!m_list)
        return;
    // Built at the first call and kept, in the order of CallLogKind's values, which serve as the
    // index below. A missing strip still adds an empty pixmap, since skipping it would shift the
    // images after it.
    static const QList<QPixmap> images = [] {
        QList<QPixmap> out;
        for (BitmapId id :
             {BitmapId::LogMissedCalls, BitmapId::LogIncomingCalls, BitmapId::LogOutgoingCalls}) {
            const auto parts = ResourceImages::strip(toInt(id), 25, 0xffffffffu);
            out.push_back(parts.isEmpty() ? QPixmap() : parts.first());
        }
        return out;
    }();
    m_list->clear();
    m_rows.clear();
    const auto name = chosenName();
    const auto& entries = m_log.entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const CallLogEntry& e = entries[i];
        // The first three filter modes share their numbers with CallLogKind, so the two can be
        // compared as integers; All is 3 and matches no kind, hence its own test.
        if (m_mode != LogFilterMode::All && static_cast<int>(e.kind) != static_cast<int>(m_mode))
            continue;
        if (name && e.name != *name)
            continue;
        const QString when = QDateTime::fromSecsSinceEpoch(e.time).toLocalTime().toString(
            QStringLiteral("yyyy/MM/dd HH:mm"));
        auto* item = new QListWidgetItem(fromU16(e.name) + QStringLiteral("   ") + when);
        item->setIcon(QIcon(images[static_cast<int>(e.kind)]));
        m_list->addItem(item);
        // With kinds Missed, Outgoing, Missed and the Missed filter, m_rows becomes {0, 2}, so row
        // 1 leads to entry 2.
        m_rows.push_back(i);
    }
    if (m_list->count() > 0)
        m_list->setCurrentRow(0);
}

std::optional<CallLogEntry> CallLogFeature::entryAt(int row) const
{
    if (row < 0 || static_cast<std::size_t>(row) >= m_rows.size())
        return std::nullopt;
    // Returned as a copy, which stays valid if acting on it adds to the log and the vector
    // reallocates.
    return m_log.entries()[m_rows[static_cast<std::size_t>(row)]];
}

void CallLogFeature::OnClear()
{
    if (m_log.entries().empty())
        return;
    std::optional<CallLogKind> kind;
    if (m_mode != LogFilterMode::All)
        kind = static_cast<CallLogKind>(m_mode);
    // The name must be read before fillNameBox puts the box back to item 0. With Missed and "ann"
    // chosen, ann's missed calls go and her other entries stay; the filter by kind remains set.
    m_log.remove(chosenName(), kind);
    fillNameBox();
    ShowCallLog();
}

void CallLogFeature::callBack(int row)
{
    if (const auto entry = entryAt(row))
        m_calls.CallUser(entry->name);
}

void CallLogFeature::addFriend(int row)
{
    const auto entry = entryAt(row);
    if (!entry)
        return;
    UiMessage m{UiMsg::WM_ADD_FRIEND_ID, 0, 0, {}};
    for (const char16_t c : entry->name) {
        // Two bytes a unit, low byte first: 'A' becomes 0x41, 0x00.
        m.payload.push_back(static_cast<std::uint8_t>(c & 0xff));
        m.payload.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    m_window.handleUiMessage(m);
}

} // namespace norvelo
