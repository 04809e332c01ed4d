// SPDX-License-Identifier: GPL-3.0-or-later
#include "whiteboard/ui/friend_docs_pane.h"

#include "controls/ui_text.h"
#include "whiteboard/friend_documents.h"

#include <QBrush>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPainter>

#include <array>

namespace norvelo {

namespace {

struct Text {
    const char* ja;
    const char* en;
    const char* zh;
};

constexpr Text kPage{"ページ", "Page", ""};
constexpr Text kTitle{"題目", "Title", "題目"};
constexpr Text kOpenText{"開く", "Open", "开放"};
constexpr Text kReceiveText{"受信", "Receive", "收信"};
constexpr Text kDeleteText{"削除", "Delete", "清除"};

bool isLocalCopy(const SharedDocEntry& e)
{
    return e.state >= kLocalCopyState;
}

// The row's state as a small picture: a padlock for a protected document, an arrow into a tray
// for a copy kept here.
QIcon stateIcon(std::uint32_t state)
{
    static const std::array<QIcon, 4> icons = [] {
        std::array<QIcon, 4> out;
        for (std::uint32_t s = 0; s < 4; ++s) {
            QPixmap pm(16, 16);
            pm.fill(Qt::transparent);
            QPainter p(&pm);
            p.setRenderHint(QPainter::Antialiasing);
            if (s % 2 == 0) {
                p.setPen(QPen(QColor(90, 90, 90), 1.5));
                p.setBrush(Qt::NoBrush);
                p.drawArc(QRectF(4.5, 1.5, 7, 8), 0, 180 * 16);
                p.drawLine(QPointF(4.5, 5.5), QPointF(4.5, 7.5));
                p.drawLine(QPointF(11.5, 5.5), QPointF(11.5, 7.5));
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(200, 150, 40));
                p.drawRect(QRectF(3, 7, 10, 8));
            }
            if (s >= kLocalCopyState) {
                p.setPen(QPen(QColor(20, 140, 60), 2));
                const qreal x = s % 2 == 0 ? 13 : 8;
                p.drawLine(QPointF(x, 2), QPointF(x, 11));
                p.drawLine(QPointF(x - 3, 8), QPointF(x, 11));
                p.drawLine(QPointF(x + 3, 8), QPointF(x, 11));
                if (s % 2 == 1)
                    p.drawLine(QPointF(3, 14), QPointF(13, 14));
            }
            p.end();
            out[s] = QIcon(pm);
        }
        return out;
    }();
    return icons[state % 4];
}

} // namespace

// ---- Friends.

void FriendRowsModel::setRows(std::vector<FriendDocsFriendRow> rows)
{
    if (rows == m_rows)
        return;
    if (rows.size() == m_rows.size()) {
        m_rows = std::move(rows);
        emit dataChanged(index(0), index(rowCount() - 1));
        return;
    }
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int FriendRowsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant FriendRowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const FriendDocsFriendRow& row = m_rows[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole)
        return QString::fromStdU16String(row.id);
    if (role == Qt::ForegroundRole)
        return QBrush(QColor::fromRgb(row.colour));
    return {};
}

CWbFriendList::CWbFriendList(QWidget* parent)
    : QListView(parent)
{
    setObjectName(QStringLiteral("WbFriendList"));
    setModel(&m_model);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    setStyleSheet(QStringLiteral(
        "QListView::item { height: 20px; }"
        "QListView::item:selected { background: rgb(192, 245, 215); color: black; }"));
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { emit selectedFriendChanged(); });
}

std::u16string CWbFriendList::selectedId() const
{
    const QModelIndexList rows = selectionModel()->selectedRows();
    if (rows.isEmpty())
        return {};
    return m_model.rows()[static_cast<std::size_t>(rows.front().row())].id;
}

void CWbFriendList::selectId(const std::u16string& id)
{
    const auto& rows = m_model.rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].id == id) {
            selectionModel()->select(m_model.index(static_cast<int>(i)),
                                     QItemSelectionModel::ClearAndSelect);
            return;
        }
    }
    clearSelection();
}

// ---- Documents.

void FriendDocumentsModel::setLanguage(UiLanguage lang)
{
    m_lang = lang;
    emit headerDataChanged(Qt::Horizontal, 0, 2);
}

void FriendDocumentsModel::setRows(std::vector<SharedDocEntry> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int FriendDocumentsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int FriendDocumentsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant FriendDocumentsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const SharedDocEntry& row = m_rows[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case 0:
            return {};
        case 1:
            return QString::number(row.pages);
        default:
            return QString::fromStdU16String(row.title);
        }
    }
    if (role == Qt::DecorationRole && index.column() == 0)
        return stateIcon(row.state);
    if (role == Qt::ToolTipRole && index.column() == 2)
        return QString::fromStdU16String(row.title);
    return {};
}

QVariant FriendDocumentsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case 0:
        return QString::fromUtf8("\u25bd");
    case 1:
        return m_lang == UiLanguage::Chinese ? uiStringById(13017) : PickText(kPage, m_lang);
    default:
        return PickText(kTitle, m_lang);
    }
}

CWbFriendFileList::CWbFriendFileList(QWidget* parent)
    : QTableView(parent)
{
    setObjectName(QStringLiteral("WbFriendFileList"));
    setModel(&m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(18);
    setColumnWidth(0, 30);
    setColumnWidth(1, 50);
    // The title takes what the pane leaves.
    horizontalHeader()->setStretchLastSection(true);
    setStyleSheet(QStringLiteral(
        "QTableView::item:selected { background: rgb(192, 245, 215); color: black; }"));
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { emit selectedRowChanged(); });
    connect(&m_model, &QAbstractItemModel::modelReset, this, [this] { emit selectedRowChanged(); });
}

void CWbFriendFileList::setLanguage(UiLanguage lang)
{
    m_lang = lang;
    m_model.setLanguage(lang);
}

std::optional<SharedDocEntry> CWbFriendFileList::selectedEntry() const
{
    const QModelIndexList rows = selectionModel()->selectedRows();
    if (rows.isEmpty())
        return std::nullopt;
    const auto row = static_cast<std::size_t>(rows.front().row());
    if (row >= m_model.rows().size())
        return std::nullopt;
    return m_model.rows()[row];
}

void CWbFriendFileList::contextMenuEvent(QContextMenuEvent* event)
{
    const QModelIndex at = indexAt(event->pos());
    if (!at.isValid()) {
        clearSelection();
        return;
    }
    selectRow(at.row());
    const bool copy = isLocalCopy(m_model.rows()[static_cast<std::size_t>(at.row())]);
    QMenu menu(this);
    const std::tuple<int, QString, bool> items[] = {
        {kOpen, PickText(kOpenText, m_lang), copy},
        {kReceive, PickText(kReceiveText, m_lang), true},
        {kDelete, PickText(kDeleteText, m_lang), copy}};
    for (const auto& [command, text, enabled] : items) {
        QAction* a = menu.addAction(text);
        a->setObjectName(QStringLiteral("cmd_%1").arg(command));
        a->setEnabled(enabled);
        connect(a, &QAction::triggered, this,
                [this, command = command] { emit rowCommand(command); });
    }
    menu.exec(event->globalPos());
}

void CWbFriendFileList::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTableView::mouseDoubleClickEvent(event);
    if (const auto e = selectedEntry(); e && isLocalCopy(*e))
        emit rowCommand(kOpen);
}

// ---- The pane.

FriendDocumentsPane::FriendDocumentsPane(QWidget* parent)
    : QWidget(parent)
    , m_friends(new CWbFriendList(this))
    , m_files(new CWbFriendFileList(this))
{
    setObjectName(QStringLiteral("FriendDocumentsPane"));
}

void FriendDocumentsPane::resizeEvent(QResizeEvent*)
{
    // The friends above, a third of the height; the documents below.
    const int friendsHeight = std::max(60, height() / 3);
    m_friends->setGeometry(0, 0, width(), friendsHeight);
    m_files->setGeometry(0, friendsHeight + 2, width(), std::max(0, height() - friendsHeight - 2));
}

} // namespace norvelo
