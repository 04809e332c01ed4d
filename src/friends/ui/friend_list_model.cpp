// SPDX-License-Identifier: GPL-3.0-or-later
#include "friends/ui/friend_list_model.h"

namespace norvelo {

namespace {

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

std::vector<std::u16string> FriendListModel::refresh(const std::vector<FriendRowState>& states)
{
    std::vector<std::u16string> added;
    for (const FriendRowState& s : states) {
        const int row = rowOf(s.id);
        if (row < 0) {
            CListItemColors colors(1);
            colors.SetImage(0);
            colors.SetTextColor(QColor::fromRgb(kGreyText), 0);
            appendRow(toQString(s.id), colors);
            added.push_back(s.id);
            continue;
        }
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
    }
    return added;
}

int FriendListModel::rowOf(std::u16string_view id) const
{
    return findText(toQString(id));
}

std::u16string FriendListModel::idAt(int row) const
{
    return RowUserId(text(row).toStdU16String());
}

bool FriendListModel::removeId(std::u16string_view id)
{
    const int row = rowOf(id);
    return row >= 0 && removeRowAt(row);
}

} // namespace norvelo
