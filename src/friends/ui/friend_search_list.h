// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "friends/ui/search_result_model.h"
#include "res/ui_language.h"

#include <QTableView>

#include <functional>
#include <optional>
#include <string>

class QMenu;

namespace norvelo {

class SearchResultDelegate;

// The result list of the user-search window: six columns over a SearchResultModel, and a
// right-click menu to call the user of the current row or to add him as a friend. UI thread.
class CFriendSearchList : public QTableView {
    Q_OBJECT
public:
    explicit CFriendSearchList(QWidget* parent = nullptr);

    // ---- Seams, filled by the owner. Each gets the id of the current row.
    // Calls the user (the call controls decide whether a call can start now).
    std::function<void(const std::u16string& id)> callUser;
    // Adds the user as a friend (the friend requests refuse the own id and a pending add).
    std::function<void(const std::u16string& id)> addFriend;

    void setLanguage(UiLanguage lang) { m_lang = lang; }
    UiLanguage language() const { return m_lang; }
    // The column titles and widths and the menu of the current language.
    void SetupColumns();
    // Refills the list with the stored results.
    void ShowSearchResults(const SearchResults& results);
    void clearResults();

    SearchResultModel& model() { return m_model; }
    // The id of the current row, checked against the rows as they are now.
    std::optional<std::u16string> currentId() const;

    // The menu for the current row; null when the list has no rows.
    QMenu* makeMenu();
    void OnCall();
    void OnAddFriend();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    SearchResultModel m_model;
    SearchResultDelegate* m_delegate;
    UiLanguage m_lang = UiLanguage::Japanese;
};

} // namespace norvelo
