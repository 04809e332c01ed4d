// SPDX-License-Identifier: GPL-3.0-or-later
#include "friends/ui/search_result_model.h"

#include "friends/ui/search_texts.h"

namespace norvelo {

namespace {

// QChar and char16_t are both 16-bit units, so the text is copied across without conversion and
// the result does not depend on s.
QString toQString(const std::u16string& s)
{
    return QString(reinterpret_cast<const QChar*>(s.data()), static_cast<qsizetype>(s.size()));
}

} // namespace

// Only the titles depend on the language, so the rows are left alone and no reset is needed.
void SearchResultModel::setLanguage(UiLanguage lang)
{
    m_lang = lang;
    emit headerDataChanged(Qt::Horizontal, 0, kSearchColumnCount - 1);
}

void SearchResultModel::showResults(const SearchResults& results)
{
    // The swap must stay between the begin and end calls: attached views then drop their indexes
    // into the old rows and read the new ones.
    beginResetModel();
    m_rows = MakeSearchResultRows(results);
    endResetModel();
}

void SearchResultModel::clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

std::optional<std::u16string> SearchResultModel::idAt(int row) const
{
    // The range is tested before the row is read; a negative row cast to size_t would index far
    // past the end.
    if (row < 0 || row >= rowCount() || m_rows[static_cast<std::size_t>(row)].userId.empty())
        return std::nullopt;
    return m_rows[static_cast<std::size_t>(row)].userId;
}

int SearchResultModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int SearchResultModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kSearchColumnCount;
}

QVariant SearchResultModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= kSearchColumnCount)
        return {};
    // Colours, alignment and font are left to the delegate and the view.
    if (role != Qt::DisplayRole)
        return {};
    const SearchResultRow& row = m_rows[static_cast<std::size_t>(index.row())];
    return toQString(row.cell(static_cast<SearchColumn>(index.column())));
}

QVariant SearchResultModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= kSearchColumnCount)
        return {};
    if (role == Qt::DisplayRole)
        return search_text::columnTitle(static_cast<SearchColumn>(section), m_lang);
    return {};
}

} // namespace norvelo
