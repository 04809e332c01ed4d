// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "friends/search_result_rows.h"
#include "res/ui_language.h"

#include <QAbstractTableModel>

#include <optional>
#include <string>
#include <vector>

namespace norvelo {

// The rows of the search result list: the stored results in record order, six text columns
// with titles in the list's language. UI thread.
class SearchResultModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setLanguage(UiLanguage lang);
    // Replaces every row with the stored results.
    void showResults(const SearchResults& results);
    void clear();

    // The id of a row; nothing outside the rows or for a row without an id.
    std::optional<std::u16string> idAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<SearchResultRow> m_rows;
    UiLanguage m_lang = UiLanguage::Japanese;
};

} // namespace norvelo
