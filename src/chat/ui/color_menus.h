// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The chat window's two colour popups: ten text colours (items 700 to 709) and ten light
// backgrounds for the history (items 183 to 192). Each item is a swatch without text; the current
// item carries a mark. Choosing an item triggers its action, whose command number is the item's.

#include "chat/rtf_document.h"

#include <QFontMetrics>
#include <QMenu>

namespace norvelo::chat {

// The colour of a text colour item; black for another number.
RgbColor GetTextMenuColor(int itemId);
// The colour of a background item; white for another number.
RgbColor GetBoardColor(int itemId);

// Measures text in the screen's default font, for owner-drawn items.
class CDisplayIC {
public:
    CDisplayIC();
    QSize textSize(const QString& text) const;

private:
    QFontMetrics m_metrics;
};

class ColorPopup : public QMenu {
    Q_OBJECT
public:
    void SetCurrent(int itemId);
    int current() const { return m_current; }
    QAction* itemAction(int itemId) const;
    // An item's size: the width of its measuring text + 50, its height − 5.
    QSize itemSize(int itemId) const;
    // Draws one item into `rect` (item coordinates): the swatch, and the mark when current.
    void drawItem(QPainter& painter, const QRect& rect, int itemId, bool selected,
                  bool focused) const;

protected:
    ColorPopup(int firstItem, int lastItem, QWidget* parent);
    virtual RgbColor colorOf(int itemId) const = 0;
    virtual QString measuringText(int itemId) const = 0;
    // Builds the items; the derived constructor calls it once its colours are known.
    void build();

private:
    int m_first;
    int m_last;
    int m_current;
};

class CTextColorMenu final : public ColorPopup {
    Q_OBJECT
public:
    explicit CTextColorMenu(QWidget* parent = nullptr);
    RgbColor GetCurrentColor() const { return GetTextMenuColor(current()); }

private:
    RgbColor colorOf(int itemId) const override { return GetTextMenuColor(itemId); }
    QString measuringText(int itemId) const override;
};

class CBoardColorMenu final : public ColorPopup {
    Q_OBJECT
public:
    explicit CBoardColorMenu(QWidget* parent = nullptr);

private:
    RgbColor colorOf(int itemId) const override { return GetBoardColor(itemId); }
    QString measuringText(int itemId) const override;
};

} // namespace norvelo::chat
