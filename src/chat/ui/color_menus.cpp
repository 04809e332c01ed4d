// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/ui/color_menus.h"

#include "chat/ui/chat_ids.h"
#include "controls/command_action.h"
#include "controls/ui_text.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QWidgetAction>

#include <array>

namespace norvelo::chat {

namespace {

// Entries 0-3 and 13-18 of the desktop's classic 20-colour palette.
constexpr std::array<RgbColor, 10> kTextColors{{
    {0, 0, 0},
    {128, 0, 0},
    {0, 128, 0},
    {128, 128, 0},
    {255, 0, 0},
    {0, 255, 0},
    {255, 255, 0},
    {0, 0, 255},
    {255, 0, 255},
    {0, 255, 255},
}};

// One entry per background item in item order, as GetBoardColor indexes by distance from the first
// item. Entry 0 is also the fallback.
constexpr std::array<RgbColor, 10> kBoardColors{{
    {255, 255, 255},
    {245, 245, 245},
    {235, 235, 235},
    {225, 220, 220},
    {240, 255, 255},
    {240, 255, 240},
    {240, 240, 255},
    {240, 240, 240},
    {230, 230, 240},
    {255, 230, 230},
}};

QColor qColor(RgbColor c)
{
    return {c.red, c.green, c.blue};
}

// One swatch in the popup. It draws itself through its popup and triggers its action when
// released under the mouse.
class SwatchItem final : public QWidget {
public:
    SwatchItem(ColorPopup& popup, QAction& action, int itemId, QWidget* parent)
        : QWidget(parent)
        , m_popup(popup)
        , m_action(action)
        , m_itemId(itemId)
    {
        setMouseTracking(true);
        // Makes Qt send the HoverEnter and HoverLeave events on which event() repaints the swatch.
        setAttribute(Qt::WA_Hover);
        setFixedSize(popup.itemSize(itemId));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // Highlights for the mouse or for the menu's active action, so keyboard navigation shows
        // as well.
        const bool selected = underMouse() || m_popup.activeAction() == &m_action;
        m_popup.drawItem(p, rect(), m_itemId, selected, hasFocus());
    }
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave)
            update();
        return QWidget::event(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // Releasing outside the swatch does nothing, so a press can be cancelled by dragging away.
        // The popup is hidden before the trigger, so it is already gone when the action's handlers
        // run.
        if (rect().contains(e->position().toPoint())) {
            m_popup.hide();
            m_action.trigger();
        }
    }

private:
    ColorPopup& m_popup;
    QAction& m_action;
    int m_itemId;
};

class SwatchAction final : public QWidgetAction {
public:
    // The popup is the action's QObject parent and deletes it, so the reference to the popup stays
    // valid for the action's life.
    SwatchAction(ColorPopup& popup, int itemId)
        : QWidgetAction(&popup)
        , m_popup(popup)
        , m_itemId(itemId)
    {}

protected:
    QWidget* createWidget(QWidget* parent) override
    {
        return new SwatchItem(m_popup, *this, m_itemId, parent);
    }

private:
    ColorPopup& m_popup;
    int m_itemId;
};

} // namespace

RgbColor GetTextMenuColor(int itemId)
{
    // The range check must come before the subtraction is used as an index. Item 704 gives index
    // 4, which is {255, 0, 0}; 710 gives entry 0.
    if (itemId < kFirstTextColorItem || itemId > kLastTextColorItem)
        return kTextColors[0];
    return kTextColors[static_cast<std::size_t>(itemId - kFirstTextColorItem)];
}

RgbColor GetBoardColor(int itemId)
{
    if (itemId < kFirstBoardColorItem || itemId > kLastBoardColorItem)
        return kBoardColors[0];
    return kBoardColors[static_cast<std::size_t>(itemId - kFirstBoardColorItem)];
}

// Takes the application font at construction; itemSize makes a new object for each measurement, so
// it reads the font current at that time.
CDisplayIC::CDisplayIC()
    : m_metrics(QApplication::font())
{}

QSize CDisplayIC::textSize(const QString& text) const
{
    return {m_metrics.horizontalAdvance(text), m_metrics.height()};
}

ColorPopup::ColorPopup(int firstItem, int lastItem, QWidget* parent)
    : QMenu(parent)
    , m_first(firstItem)
    , m_last(lastItem)
    , m_current(firstItem)
{}

// Both ends are included, so 700 to 709 makes ten items. The command number set on each action is
// what itemAction searches for.
void ColorPopup::build()
{
    for (int id = m_first; id <= m_last; ++id) {
        auto* action = new SwatchAction(*this, id);
        setCommandId(action, id);
        addAction(action);
    }
}

void ColorPopup::SetCurrent(int itemId)
{
    // A number outside this popup leaves the current mark where it was.
    if (itemId < m_first || itemId > m_last)
        return;
    m_current = itemId;
    // The mark is painted by the swatch widgets, not by the menu, so the children are repainted;
    // both the old and the new item need it.
    for (QWidget* w : findChildren<QWidget*>())
        w->update();
}

QAction* ColorPopup::itemAction(int itemId) const
{
    return findCommandAction(this, itemId);
}

QSize ColorPopup::itemSize(int itemId) const
{
    const QSize text = CDisplayIC().textSize(measuringText(itemId));
    // The height never falls below 6: a 16-pixel font gives 11, while a 9-pixel one gives 6
    // instead of 4.
    return {text.width() + 50, std::max(text.height() - 5, 6)};
}

void ColorPopup::drawItem(QPainter& p, const QRect& rect, int itemId, bool selected,
                          bool focused) const
{
    p.fillRect(rect,
               selected ? palette().color(QPalette::Highlight) : palette().color(QPalette::Window));
    if (focused) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = rect;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, this);
    }
    // Leaves 15 pixels at the left for the mark. In a 60 × 11 item at the origin the swatch spans
    // x 15 to 56 and y 1 to 10.
    const QRect swatch = rect.adjusted(15, 1, -3, 0);
    p.setPen(palette().color(QPalette::WindowText));
    p.setBrush(qColor(colorOf(itemId)));
    // drawRect with a one-pixel pen covers one pixel more than the given width and height, so the
    // rectangle is shrunk to keep the outline inside the swatch.
    p.drawRect(swatch.adjusted(0, 0, -1, -1));
    // The brush is still the item's colour, so the mark is a small bar filled like its swatch.
    if (itemId == m_current)
        p.drawRect(QRect(QPoint(rect.left() + 5, rect.top() + 4),
                         QPoint(rect.left() + 10, rect.bottom() - 4)));
}

CTextColorMenu::CTextColorMenu(QWidget* parent)
    : ColorPopup(kFirstTextColorItem, kLastTextColorItem, parent)
{
    // Called here and not in the ColorPopup constructor: adding an item creates its widget, whose
    // size comes from the virtual measuringText, and that override is not reachable while the base
    // is being constructed.
    build();
}

QString CTextColorMenu::measuringText(int) const
{
    // Ignores the item, so all text colour swatches get one size.
    return QStringLiteral("A");
}

CBoardColorMenu::CBoardColorMenu(QWidget* parent)
    : ColorPopup(kFirstBoardColorItem, kLastBoardColorItem, parent)
{
    build();
}

QString CBoardColorMenu::measuringText(int itemId) const
{
    // The string with the item's own number is used for its width only and is not drawn, so items
    // can ask for different widths.
    return uiStringById(itemId);
}

} // namespace norvelo::chat
