// SPDX-License-Identifier: GPL-3.0-or-later
#include "friends/ui/friend_list_model.h"

namespace norvelo {

namespace {

// Brings the rows of the friend list in line with the friend table and finds rows by id. refresh
// updates known rows and appends unknown ones but removes none; that is left to removeId. Lookups
// go through m_rowOfId, a cache that rowOf checks against the row count and the row's text and
// rebuilds when they disagree, so code that moves rows may simply clear it.
QString toQString(std::u16string_view s)
{
    return QString(reinterpret_cast<const QChar*>(s.data()), static_cast<qsizetype>(s.size()));
}

QColor colorOf(FriendTextColor c)
{
    return QColor::fromRgb(c == FriendTextColor::Black ? FriendListModel::kBlackText
                                                       : FriendListModel::kGreyText);
}

} // namespace

FriendListModel::RefreshResult FriendListModel::refresh(const std::vector<FriendRowState>& states)
{
    RefreshResult result;
    for (const FriendRowState& s : states) {
        const int row = rowOf(s.id);
        if (row < 0) {
            // A new row starts grey with image 0 whatever its state says. A new "bob" with
            // presence 2 is only reported as added by this call; the next one sets image 2 and
            // counts a changed row.
            CListItemColors colors(1);
            colors.SetImage(0);
            colors.SetTextColor(QColor::fromRgb(kGreyText), 0);
            const int appended = appendRow(toQString(s.id), colors);
            m_rowOfId.insert_or_assign(s.id, appended);
            result.added.push_back(s.id);
            continue;
        }
        // A presence above 4 leaves the row's image and colour as they are.
        if (s.presence > 4)
            continue;
        // Image and colour are both compared, so a link that comes up while the presence
        // stays the same still turns the row black.
        CListItemColors colors = this->colors(row);
        const QColor text = colorOf(RowTextColor(s.presence, s.linkUp));
        if (colors.GetImage() == static_cast<int>(s.presence) && colors.GetTextColor(0) == text)
            continue;
        colors.SetImage(static_cast<int>(s.presence));
        colors.SetTextColor(text, 0);
        setColors(row, colors);
        ++result.changedRows;
    }
    return result;
}

int FriendListModel::rowOf(std::u16string_view id) const
{
    const QStringView wanted(id.data(), static_cast<qsizetype>(id.size()));
    // A different size shows that rows came or went since the index was built. With two rows of
    // equal text the index stays smaller than the row count, so it is rebuilt on each lookup.
    if (m_rowOfId.size() != static_cast<std::size_t>(rowCount()))
        rebuildRowIndex();
    if (const auto it = m_rowOfId.find(id); it != m_rowOfId.end()) {
        // The count can match although the rows have moved, so the text decides whether the stored
        // row number still holds.
        if (text(it->second) == wanted)
            return it->second;
        rebuildRowIndex();
    } else {
        return -1;
    }
    const auto it = m_rowOfId.find(id);
    return it == m_rowOfId.end() ? -1 : it->second;
}

void FriendListModel::rebuildRowIndex() const
{
    m_rowOfId.clear();
    const int rows = rowCount();
    m_rowOfId.reserve(static_cast<std::size_t>(rows));
    // The first row of a text wins, as a walk from the top would find it.
    for (int row = 0; row < rows; ++row)
        m_rowOfId.try_emplace(text(row).toStdU16String(), row);
}

std::u16string FriendListModel::idAt(int row) const
{
    return RowUserId(text(row).toStdU16String());
}

bool FriendListModel::removeId(std::u16string_view id)
{
    const int row = rowOf(id);
    if (row < 0 || !removeRowAt(row))
        return false;
    // The empty index no longer matches the row count, so the next rowOf rebuilds it, unless no
    // rows are left.
    m_rowOfId.clear(); // the rows below moved up
    return true;
}

} // namespace norvelo
