// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "controls/color_list_model.h"
#include "friends/friend_rules.h"

#include <QColor>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace norvelo {

// The friend list's rows: one per friend or user known from a call, in table order, the text
// his id, the image his presence (0 offline, 1 online, 2 away, 3 and 4 the same with video)
// and the text black while he is present and linked, grey otherwise. Rows are only appended
// here; a friend's row goes when he is removed. UI thread only.
class FriendListModel : public ColorListModel {
    Q_OBJECT
public:
    static constexpr QRgb kGreyText = 0xff9b9b9bu; // RGB(155, 155, 155)
    static constexpr QRgb kBlackText = 0xff000000u;

    explicit FriendListModel(QObject* parent = nullptr)
        : ColorListModel(parent)
    {}

    struct RefreshResult {
        std::vector<std::u16string> added; // ids whose rows were appended
        int changedRows = 0;               // known rows whose image or colour was set
        bool anyChange() const { return !added.empty() || changedRows > 0; }
    };

    // Brings the rows up to date with the table's states: a row for each new id (offline,
    // grey); for known ids the image and colour of the state. Presence words above 4 change
    // nothing. Rows whose state is the same are not touched.
    RefreshResult refresh(const std::vector<FriendRowState>& states);

    // The row whose text is exactly this id, or -1.
    int rowOf(std::u16string_view id) const;
    std::u16string idAt(int row) const;
    bool removeId(std::u16string_view id);

private:
    struct IdHash {
        using is_transparent = void;
        std::size_t operator()(std::u16string_view id) const
        {
            return std::hash<std::u16string_view>{}(id);
        }
    };
    void rebuildRowIndex() const;

    // Each row's id to its row number, so a refresh costs one look-up per friend rather than a
    // walk of the list. Rebuilt whenever it is out of step with the rows (a removal, or rows
    // changed through the base class).
    mutable std::unordered_map<std::u16string, int, IdHash, std::equal_to<>> m_rowOfId;
};

} // namespace norvelo
