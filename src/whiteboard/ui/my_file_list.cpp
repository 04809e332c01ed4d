// SPDX-License-Identifier: GPL-3.0-or-later
#include "whiteboard/ui/my_file_list.h"

#include "controls/ui_text.h"
#include "whiteboard/ui/document_list_look.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>

namespace norvelo {

namespace {

// Shows the own documents as a three-column table and turns clicks on it into commands. The model
// keeps no rows itself: it reads the referenced OwnDocuments at each call, so that object must
// outlive it, and reload() has to follow a change of the rows. Selection changes and model resets
// both come out as selectedRowChanged, the row menu and a double click as rowCommand; a receiver
// finds the row through selectedRow().
QString pick(UiLanguage lang, const char* ja, const char* en, const char* zh)
{
    switch (lang) {
    case UiLanguage::English:
        return QString::fromUtf8(en);
    case UiLanguage::Chinese:
        return QString::fromUtf8(zh);
    default:
        return QString::fromUtf8(ja);
    }
}

} // namespace

OwnDocumentsModel::OwnDocumentsModel(OwnDocuments& documents, QObject* parent)
    : QAbstractTableModel(parent)
    , m_documents(documents)
{}

void OwnDocumentsModel::setLanguage(UiLanguage lang)
{
    m_lang = lang;
    // m_lang is set before this signal because views answer it by asking headerData() for the
    // titles again.
    emit headerDataChanged(Qt::Horizontal, 0, 2);
}

void OwnDocumentsModel::reload()
{
    // An empty reset is enough: the rows have already changed in m_documents, and the views drop
    // their selection and ask for counts and cells anew.
    beginResetModel();
    endResetModel();
}

int OwnDocumentsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_documents.rows().size());
}

int OwnDocumentsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant OwnDocumentsModel::data(const QModelIndex& index, int role) const
{
    // The documents can shrink before reload() runs, so the row is checked against the current
    // count: with three rows left, an index for row 3 gets an empty value.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const SharedDocEntry& row = m_documents.rows()[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case 0:
            return QString();
        case 1:
            return QString::number(row.pages);
        default:
            return QString::fromStdU16String(row.title);
        }
    }
    // A padlock for a protected document, nothing for an open one.
    if (role == Qt::DecorationRole && index.column() == 0)
        return DocumentStateIcon(row.state);
    return {};
}

QVariant OwnDocumentsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return DocumentListHeader(section, m_lang);
}

CWbMyFileList::CWbMyFileList(OwnDocuments& documents, QWidget* parent)
    : QTableView(parent)
    , m_model(documents)
{
    setModel(&m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(14);
    setColumnWidth(0, 30);
    setColumnWidth(1, 50);
    setColumnWidth(2, 230);
    // The selected row on the lists' green.
    setStyleSheet(QStringLiteral(
        "QTableView::item:selected { background: rgb(192, 245, 215); color: black; }"));
    // This has to come after setModel(), which creates the selection model.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { emit selectedRowChanged(selectedRow().has_value()); });
    // A reset clears the selection without a selectionChanged signal, so it needs its own
    // connection. The selection model connected earlier, in setModel(), and is already empty here,
    // which sends false.
    connect(&m_model, &QAbstractItemModel::modelReset, this,
            [this] { emit selectedRowChanged(selectedRow().has_value()); });
}

std::optional<std::size_t> CWbMyFileList::selectedRow() const
{
    const QModelIndexList rows = selectionModel()->selectedRows();
    if (rows.isEmpty())
        return std::nullopt;
    return static_cast<std::size_t>(rows.front().row());
}

void CWbMyFileList::setLanguage(UiLanguage lang)
{
    m_lang = lang;
    // The headers need this signal; the menu does not, as it is built from m_lang at each right
    // click.
    m_model.setLanguage(lang);
}

void CWbMyFileList::contextMenuEvent(QContextMenuEvent* event)
{
    const QModelIndex at = indexAt(event->pos());
    if (!at.isValid()) {
        clearSelection();
        return;
    }
    // Selecting first lets a receiver of rowCommand read the clicked row from selectedRow().
    selectRow(at.row());
    QMenu menu(this);
    const std::pair<int, QString> items[] = {
        {kOpen, pick(m_lang, "開く", "Open", "显示")},
        {kDelete, pick(m_lang, "削除", "Delete", "清除")},
        {kSetPassword, pick(m_lang, "パスワード設定", "Set password", "设置密码")}};
    for (const auto& [command, text] : items) {
        QAction* a = menu.addAction(text);
        a->setObjectName(QStringLiteral("cmd_%1").arg(command));
        connect(a, &QAction::triggered, this,
                [this, command = command] { emit rowCommand(command); });
    }
    menu.exec(event->globalPos());
}

void CWbMyFileList::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTableView::mouseDoubleClickEvent(event);
    if (selectedRow())
        emit rowCommand(kOpen);
}

} // namespace norvelo
