// SPDX-License-Identifier: GPL-3.0-or-later
#include "friends/ui/friend_search_list.h"

#include "friends/ui/search_ids.h"
#include "friends/ui/search_result_delegate.h"
#include "friends/ui/search_texts.h"

#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>

namespace norvelo {

// Shows search results as whole rows in a table and offers a right-click menu on them. Results go
// into m_model, and the menu's actions read the current row back from it and pass its id to the
// callUser or addFriend seam. The language must be set before SetupColumns, which hands it on to
// the model.
CFriendSearchList::CFriendSearchList(QWidget* parent)
    : QTableView(parent)
    , m_delegate(new SearchResultDelegate(this))
{
    setObjectName(QStringLiteral("ctl_%1").arg(search_ctl::kResultList));
    setModel(&m_model);
    setItemDelegate(m_delegate);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setFrameShape(QFrame::Box);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(SearchResultDelegate::kRowHeight);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Comes after setModel, because the header has no sections to size until a model with columns
    // is attached.
    SetupColumns();
}

// Sets the widths again on each call, so widths the user has dragged are lost on a change of
// language.
void CFriendSearchList::SetupColumns()
{
    m_model.setLanguage(m_lang);
    for (int c = 0; c < kSearchColumnCount; ++c)
        setColumnWidth(c, search_text::columnWidth(static_cast<SearchColumn>(c)));
}

void CFriendSearchList::ShowSearchResults(const SearchResults& results)
{
    m_model.showResults(results);
}

void CFriendSearchList::clearResults()
{
    m_model.clear();
}

std::optional<std::u16string> CFriendSearchList::currentId() const
{
    const QModelIndex current = currentIndex();
    // A current index alone is not enough: the row must also be selected, so the id returned
    // belongs to a row the user sees marked.
    if (!current.isValid() || !selectionModel()->isRowSelected(current.row(), {}))
        return std::nullopt;
    return m_model.idAt(current.row());
}

QMenu* CFriendSearchList::makeMenu()
{
    if (m_model.rowCount() == 0)
        return nullptr;
    auto* menu = new QMenu(this);
    // popup() returns at once, so no caller can delete the menu afterwards; it deletes itself on
    // closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* call = menu->addAction(search_text::menuItem(search_ctl::kCallCommand, m_lang));
    call->setObjectName(QStringLiteral("cmd_%1").arg(search_ctl::kCallCommand));
    connect(call, &QAction::triggered, this, &CFriendSearchList::OnCall);
    QAction* add = menu->addAction(search_text::menuItem(search_ctl::kAddFriendCommand, m_lang));
    add->setObjectName(QStringLiteral("cmd_%1").arg(search_ctl::kAddFriendCommand));
    connect(add, &QAction::triggered, this, &CFriendSearchList::OnAddFriend);
    return menu;
}

// Reads the id when the action is triggered, not when the menu was built, so a refill in between
// is respected. Without a selected row or a filled seam nothing happens.
void CFriendSearchList::OnCall()
{
    if (const auto id = currentId(); id && callUser)
        callUser(*id);
}

void CFriendSearchList::OnAddFriend()
{
    if (const auto id = currentId(); id && addFriend)
        addFriend(*id);
}

void CFriendSearchList::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::RightButton) {
        QTableView::mousePressEvent(event);
        return;
    }
    if (m_model.rowCount() == 0)
        return;
    // The row under the cursor becomes the current one first, as a left click would make it.
    const QModelIndex hit = indexAt(event->position().toPoint());
    // A click below the last row leaves the selection alone, and the menu then acts on the row
    // selected before, if there is one.
    if (hit.isValid()) {
        setCurrentIndex(hit);
        selectRow(hit.row());
    }
    if (QMenu* menu = makeMenu())
        menu->popup(event->globalPosition().toPoint());
}

} // namespace norvelo
