// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The own documents pane of the whiteboard page: one row per own document with its state,
// page count and title, and the row menu (Open, Delete, Set password).

#include "res/ui_language.h"
#include "whiteboard/own_documents.h"

#include <QAbstractTableModel>
#include <QTableView>

class QMenu;

namespace norvelo {

class OwnDocumentsModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit OwnDocumentsModel(OwnDocuments& documents, QObject* parent = nullptr);

    void setLanguage(UiLanguage lang);
    // The rows changed in the documents below.
    void reload();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    OwnDocuments& m_documents;
    UiLanguage m_lang = kDefaultUiLanguage;
};

class CWbMyFileList final : public QTableView {
    Q_OBJECT
public:
    static constexpr int kOpen = 271;
    static constexpr int kDelete = 272;
    static constexpr int kSetPassword = 273;

    explicit CWbMyFileList(OwnDocuments& documents, QWidget* parent = nullptr);

    OwnDocumentsModel& model() { return m_model; }
    // The selected row; none without a selection.
    std::optional<std::size_t> selectedRow() const;
    void setLanguage(UiLanguage lang);

signals:
    // Open (271), Delete (272) or Set password (273) on the selected row.
    void rowCommand(int command);
    // A row was selected, or the selection was cleared.
    void selectedRowChanged(bool hasRow);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    OwnDocumentsModel m_model;
    UiLanguage m_lang = kDefaultUiLanguage;
};

} // namespace norvelo
