// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QMetaType>
#include <QPalette>

#include <vector>

namespace norvelo {

// Per-row colours and image of the owner-drawn lists: `count` colour entries (the lists use one)
// of text and background colour, and the row's image index. New entries take the desktop's
// colours of the moment (window text, window). Selected rows are drawn in colours of each list's
// own (ColorListDelegate), so no selected colours are kept here. A value type, kept in the
// rows of a ColorListModel.
class CListItemColors {
public:
    explicit CListItemColors(int count = 1);
    CListItemColors(int count, const QPalette& palette);

    int count() const { return static_cast<int>(m_text.size()); }

    // Sets entry `index`'s text colour; false (and no change) outside 0 .. count - 1.
    bool SetTextColor(QColor color, int index);

    // Entry `index`'s colour; outside the range the desktop's current window-text (window)
    // colour.
    QColor GetTextColor(int index) const;
    QColor GetBackColor(int index) const;

    int GetImage() const { return m_image; }
    void SetImage(int index) { m_image = index; }

    friend bool operator==(const CListItemColors&, const CListItemColors&) = default;

private:
    bool inRange(int index) const { return index >= 0 && index < count(); }

    std::vector<QColor> m_text;
    std::vector<QColor> m_back;
    int m_image = 0;
};

} // namespace norvelo

Q_DECLARE_METATYPE(norvelo::CListItemColors)
