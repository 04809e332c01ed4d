// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "friends/block_list.h"
#include "res/ui_language.h"

#include <QDialog>

#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace norvelo {

// What the block-list dialog edits: the list, with each change saved at once by the owner.
class BlockListStore {
public:
    virtual ~BlockListStore() = default;
    virtual std::vector<std::u16string> blockedIds() const = 0;
    virtual BlockList::AddResult addBlockedId(std::u16string_view id) = 0;
    virtual void removeBlockedId(std::u16string_view id) = 0;
};

// Editing the block list: an id typed and added, a listed one deleted. It ends only with
// Close; the owner then brings the friend records' Blocked flags in line with the list.
class CBlockListDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kEditLimit = 15;

    explicit CBlockListDialog(BlockListStore& store, QWidget* parent = nullptr);

    void SetLanguage(UiLanguage lang);
    void OnAdd();
    void OnDelete();

private:
    void OnEditChange();
    void applyTexts();
    void updateDelete();

    BlockListStore& m_store;
    UiLanguage m_lang = kDefaultUiLanguage;
    QLabel* m_editLabel;
    QLineEdit* m_edit;
    QPushButton* m_add;
    QLabel* m_listLabel;
    QListWidget* m_list;
    QPushButton* m_delete;
    QPushButton* m_close;
};

} // namespace norvelo
