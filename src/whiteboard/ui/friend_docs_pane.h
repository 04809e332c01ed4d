// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The friends' side of the whiteboard page's document pane: the friends (CWbFriendList) above
// the documents of the one selected (CWbFriendFileList), with the documents' row menu (Open,
// Receive, Delete). The rows are set by their controller; the widgets only show them and say
// what the user chose. UI thread only.

#include "res/ui_language.h"
#include "whiteboard/shared_doc_list.h"

#include <QAbstractListModel>
#include <QAbstractTableModel>
#include <QListView>
#include <QTableView>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

namespace norvelo {

// One friend row: his id in the friend list's text colour.
struct FriendDocsFriendRow {
    std::u16string id;
    QRgb colour = 0xff000000u;
    bool operator==(const FriendDocsFriendRow&) const = default;
};

class FriendRowsModel final : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setRows(std::vector<FriendDocsFriendRow> rows);
    const std::vector<FriendDocsFriendRow>& rows() const { return m_rows; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<FriendDocsFriendRow> m_rows;
};

class FriendDocumentsModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    void setLanguage(UiLanguage lang);
    void setRows(std::vector<SharedDocEntry> rows);
    const std::vector<SharedDocEntry>& rows() const { return m_rows; }
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<SharedDocEntry> m_rows;
    UiLanguage m_lang = kDefaultUiLanguage;
};

class CWbFriendList final : public QListView {
    Q_OBJECT
public:
    explicit CWbFriendList(QWidget* parent = nullptr);
    FriendRowsModel& model() { return m_model; }
    // The selected friend's id; empty without one.
    std::u16string selectedId() const;
    void selectId(const std::u16string& id);

signals:
    void selectedFriendChanged();

private:
    FriendRowsModel m_model;
};

class CWbFriendFileList final : public QTableView {
    Q_OBJECT
public:
    static constexpr int kOpen = 995;
    static constexpr int kReceive = 996;
    static constexpr int kDelete = 997;

    explicit CWbFriendFileList(QWidget* parent = nullptr);
    FriendDocumentsModel& model() { return m_model; }
    void setLanguage(UiLanguage lang);
    // The selected row's entry; none without a selection.
    std::optional<SharedDocEntry> selectedEntry() const;

signals:
    void rowCommand(int command);
    void selectedRowChanged();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    FriendDocumentsModel m_model;
    UiLanguage m_lang = kDefaultUiLanguage;
};

class FriendDocumentsPane final : public QWidget {
    Q_OBJECT
public:
    explicit FriendDocumentsPane(QWidget* parent = nullptr);
    CWbFriendList* friends() const { return m_friends; }
    CWbFriendFileList* files() const { return m_files; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CWbFriendList* m_friends;
    CWbFriendFileList* m_files;
};

} // namespace norvelo
