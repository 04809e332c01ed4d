// SPDX-License-Identifier: GPL-3.0-or-later
#include "whiteboard/ui/friend_docs_pane.h"

#include "controls/ui_text.h"
#include "whiteboard/friend_documents.h"
#include "whiteboard/ui/document_list_look.h"

#include <QBrush>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPainter>

#include <array>

namespace norvelo {

namespace {

// Shows the friends in an upper list and the chosen friend's documents in a table below, each view
// over its own model holding the rows it was given. Rows come in through setRows, which does
// nothing when they are unchanged, so a repeated refresh does not disturb the selection. The two
// views do not know each other: they signal a new selection, and the table turns its menu and
// double click into rowCommand, leaving the work to the listener. Selections are held by row
// number, so whoever replaces the rows has to restore them.
struct Text {
    const char* ja;
    const char* en;
    const char* zh;
};

constexpr Text kOpenText{"開く", "Open", "开放"};
constexpr Text kReceiveText{"受信", "Receive", "收信"};
constexpr Text kDeleteText{"削除", "Delete", "清除"};

bool isLocalCopy(const SharedDocEntry& e)
{
    return e.state >= kLocalCopyState;
}

} // namespace

// ---- Friends.

void FriendRowsModel::setRows(std::vector<FriendDocsFriendRow> rows)
{
    if (rows == m_rows)
        return;
    if (rows.size() == m_rows.size()) {
        m_rows = std::move(rows);
        // With an equal count the rows are swapped in place, so the view keeps its selection and
        // scroll position. The last index is valid because two empty lists compare equal and have
        // returned above.
        emit dataChanged(index(0), index(rowCount() - 1));
        return;
    }
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int FriendRowsModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant FriendRowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const FriendDocsFriendRow& row = m_rows[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole)
        return QString::fromStdU16String(row.id);
    // fromRgb ignores the alpha byte, so 0xff9b9b9b becomes a solid grey of 155, 155, 155.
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
    // setModel creates the selection model, so this connection has to come after it.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { emit selectedFriendChanged(); });
}

std::u16string CWbFriendList::selectedId() const
{
    const QModelIndexList rows = selectionModel()->selectedRows();
    // An empty id means that no friend is selected; callers test for that.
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
    // An id no longer in the list leaves nothing selected, not the row that was selected before.
    clearSelection();
}

// ---- Documents.

void FriendDocumentsModel::setLanguage(UiLanguage lang)
{
    m_lang = lang;
    // Makes the view ask again for the heads of columns 0 to 2, which are built in the current
    // language on request.
    emit headerDataChanged(Qt::Horizontal, 0, 2);
}

void FriendDocumentsModel::setRows(std::vector<SharedDocEntry> rows)
{
    if (rows == m_rows)
        return;
    // Unlike the friends' model, any difference resets, even with an equal count. That clears the
    // table's selection, and the controller's refreshFor selects the document again.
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
            // The state column has no text; its icon comes from the decoration role below.
            return {};
        case 1:
            return QString::number(row.pages);
        default:
            return QString::fromStdU16String(row.title);
        }
    }
    if (role == Qt::DecorationRole && index.column() == 0)
        return DocumentStateIcon(row.state);
    // The title column may be too narrow, so the tooltip gives the whole title.
    if (role == Qt::ToolTipRole && index.column() == 2)
        return QString::fromStdU16String(row.title);
    return {};
}

QVariant FriendDocumentsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return DocumentListHeader(section, m_lang);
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
    // A model reset clears the selection without a selectionChanged signal, so listeners are told
    // from here; otherwise their buttons would keep the state of a row that is gone.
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
    // A row number past the end of the rows counts as no selection.
    if (row >= m_model.rows().size())
        return std::nullopt;
    return m_model.rows()[row];
}

void CWbFriendFileList::contextMenuEvent(QContextMenuEvent* event)
{
    const QModelIndex at = indexAt(event->pos());
    // A right click below the last row drops the selection and opens no menu.
    if (!at.isValid()) {
        clearSelection();
        return;
    }
    // rowCommand carries no row, and its listener acts on the selected one, so the row under the
    // pointer has to be selected before the menu opens.
    selectRow(at.row());
    const bool copy = isLocalCopy(m_model.rows()[static_cast<std::size_t>(at.row())]);
    QMenu menu(this);
    // Receive is possible for every row, since a copy can be fetched anew; Open and Delete need a
    // local copy.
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
    // exec runs its own event loop, so the rows may change while the menu is open. The controller
    // looks up the selected row only when the command arrives.
    menu.exec(event->globalPos());
}

void CWbFriendFileList::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTableView::mouseDoubleClickEvent(event);
    // Double-clicking a document without a local copy does nothing; it does not start a fetch.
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
    // At a height of 300 the friends get 100 and the documents 198, starting at 102 after a gap of
    // 2. At a height of 50 the friends still get 60, and the lower bound of 0 keeps the documents'
    // height from becoming -12.
    m_friends->setGeometry(0, 0, width(), friendsHeight);
    m_files->setGeometry(0, friendsHeight + 2, width(), std::max(0, height() - friendsHeight - 2));
}

} // namespace norvelo
