// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/call_log_feature.h"

#include "client/client.h"
#include "controls/dialog_kit.h"
#include "controls/hover_buttons.h"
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

#include <ctime>

namespace norvelo {

namespace {

constexpr const char* kTag = "call log";

QString menuText(bool call, UiLanguage lang)
{
    switch (lang) {
    case UiLanguage::Chinese:
        return QString::fromUtf8(call ? "呼叫此用户" : "添加联系人");
    case UiLanguage::English:
        return QString::fromUtf8(call ? "Call" : "Add a Friend");
    default:
        return QString::fromUtf8(call ? "電話をコールする" : "フレンド登録");
    }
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
    setCurrentItem(item);
    const int r = row(item);
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    connect(menu->addAction(menuText(true, m_lang)), &QAction::triggered, this,
            [this, r] { emit callRequested(r); });
    connect(menu->addAction(menuText(false, m_lang)), &QAction::triggered, this,
            [this, r] { emit addRequested(r); });
    menu->popup(event->globalPos());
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
{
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
    CallLogKind kind = CallLogKind::Missed;
    if (m.wParam == 0)
        kind = CallLogKind::Outgoing;
    else if (m.wParam == 1)
        kind = CallLogKind::Incoming;
    // At most the 16 bytes of an id, up to its first zero.
    const std::size_t size = std::min(m.payload.size(), UserIdBytes{}.size());
    AddCallLogEntry(kind, UserIdToWide(std::span(m.payload.data(), size)));
    return 1;
}

void CallLogFeature::windowReady()
{
    LogPage* page = m_window.logPage();
    m_list = new CCallLogList;
    m_list->setLanguage(m_window.language());
    page->setLogList(m_list);
    connect(m_list, &CCallLogList::callRequested, this, &CallLogFeature::callBack);
    connect(m_list, &CCallLogList::addRequested, this, &CallLogFeature::addFriend);

    const LogFilterMode modes[4] = {LogFilterMode::All, LogFilterMode::Missed,
                                    LogFilterMode::Incoming, LogFilterMode::Outgoing};
    for (int i = 0; i < 4; ++i) {
        page->filterButtons[i]->setCheckable(true);
        page->filterButtons[i]->setAutoExclusive(true);
        connect(page->filterButtons[i], &QAbstractButton::clicked, this,
                [this, mode = modes[i]] { setFilter(mode); });
    }
    page->filterButtons[0]->setChecked(true);
    connect(page->nameBox, &QComboBox::currentIndexChanged, this, [this] { ShowCallLog(); });
    connect(page->clearButton, &QAbstractButton::clicked, this, &CallLogFeature::OnClear);
    fillNameBox();
    ShowCallLog();
}

void CallLogFeature::languageChanged(UiLanguage lang)
{
    if (m_list)
        m_list->setLanguage(lang);
}

void CallLogFeature::fillNameBox()
{
    QComboBox* box = m_window.logPage()->nameBox;
    const QSignalBlocker block(box);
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
    if (mode == m_mode)
        return;
    m_mode = mode;
    ShowCallLog();
}

void CallLogFeature::ShowCallLog()
{
    if (!m_list)
        return;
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
        if (m_mode != LogFilterMode::All && static_cast<int>(e.kind) != static_cast<int>(m_mode))
            continue;
        if (name && e.name != *name)
            continue;
        const QString when = QDateTime::fromSecsSinceEpoch(e.time).toLocalTime().toString(
            QStringLiteral("yyyy/MM/dd HH:mm"));
        auto* item = new QListWidgetItem(fromU16(e.name) + QStringLiteral("   ") + when);
        item->setIcon(QIcon(images[static_cast<int>(e.kind)]));
        m_list->addItem(item);
        m_rows.push_back(i);
    }
    if (m_list->count() > 0)
        m_list->setCurrentRow(0);
}

std::optional<CallLogEntry> CallLogFeature::entryAt(int row) const
{
    if (row < 0 || static_cast<std::size_t>(row) >= m_rows.size())
        return std::nullopt;
    return m_log.entries()[m_rows[static_cast<std::size_t>(row)]];
}

void CallLogFeature::OnClear()
{
    if (m_log.entries().empty())
        return;
    std::optional<CallLogKind> kind;
    if (m_mode != LogFilterMode::All)
        kind = static_cast<CallLogKind>(m_mode);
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
        m.payload.push_back(static_cast<std::uint8_t>(c & 0xff));
        m.payload.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    m_window.handleUiMessage(m);
}

} // namespace norvelo
