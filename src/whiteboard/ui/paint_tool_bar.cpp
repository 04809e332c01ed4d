// SPDX-License-Identifier: GPL-3.0-or-later
#include "whiteboard/ui/paint_tool_bar.h"

#include "controls/ui_text.h"
#include "res/resource_images.h"
#include "whiteboard/paint_stroke.h"
#include "whiteboard/ui/color_menu.h"
#include "whiteboard/ui/pen_width_static.h"

#include <QButtonGroup>
#include <QToolButton>

namespace norvelo {

namespace {

// Lays out the tool buttons, the width selector and the colour box at fixed pixel positions and
// turns their clicks into signals. An index into kCommands ties together a button's command,
// image, tip and place in the grid, and button() searches the same order. A clicked command leaves
// through toolCommand, which the width selector also listens to; a colour is marked in the menu
// before it is passed on.
constexpr int kImageWidth = 20;
constexpr QRgb kMaskColour = 0xFFFFFF;
// The colour box's tip is the same in every interface language.
const char* const kColorBoxTip = "Color Box";

} // namespace

CPaintToolBarCtrl::CPaintToolBarCtrl(QWidget* parent)
    : QWidget(parent)
    , m_tools(new QButtonGroup(this))
{
    setObjectName(QStringLiteral("ctl_%1").arg(kControlId));
    const QList<QPixmap> images =
        ResourceImages::strip(toInt(BitmapId::WhiteboardTools), kImageWidth, kMaskColour);
    m_tools->setExclusive(true);
    for (int i = 0; i < kButtons; ++i) {
        const int command = kCommands[static_cast<std::size_t>(i)];
        auto* b = new QToolButton(this);
        b->setObjectName(QStringLiteral("cmd_%1").arg(command));
        b->setAutoRaise(true);
        b->setIconSize(QSize(kImageWidth, kImageWidth));
        // If the strip holds fewer images than there are buttons, the remaining buttons go without
        // an icon.
        if (i < images.size())
            b->setIcon(QIcon(images[i]));
        // The tips are the string table's texts whose ids are the commands.
        b->setToolTip(uiStringById(command));
        // Two columns, filled row by row: index 5 is column 1 of row 2, at x 26 and y 52.
        b->setGeometry((i % 2) * kButtonWidth, (i / 2) * kButtonHeight, kButtonWidth,
                       kButtonHeight);
        if (isDrawingTool(command)) {
            b->setCheckable(true);
            m_tools->addButton(b, command);
        } else {
            // The other commands start disabled and wait for enableButton.
            b->setEnabled(false);
        }
        connect(b, &QToolButton::clicked, this, [this, command] { emit toolCommand(command); });
        m_buttons[static_cast<std::size_t>(i)] = b;
    }
    // setChecked does not emit clicked, so no toolCommand goes out during construction.
    button(toInt(PaintTool::Brush))->setChecked(true);

    const int w = kButtonWidth;
    const int h = kButtonHeight;
    m_width = new CPenWidthStatic(this);
    // A QRect made from two points includes both corners: x runs from 5 to 48 and y from 192 to
    // 264, which is 44 by 73 pixels.
    m_width->setGeometry(QRect(QPoint(5, 7 * h + 10), QPoint(2 * w - 4, 7 * h + 82)));
    connect(m_width, &CPenWidthStatic::penWidthChosen, this, &CPaintToolBarCtrl::penWidthChosen);
    // The undo commands come through the same signal and must not replace the selector's tool.
    connect(this, &CPaintToolBarCtrl::toolCommand, m_width, [this](int command) {
        if (isDrawingTool(command))
            m_width->SetTool(command);
    });

    m_colorMenu = new CColorMenu(this);
    connect(m_colorMenu, &CColorMenu::colourCommand, this, [this](int command) {
        m_colorMenu->setCurrentId(command);
        emit colourCommand(command);
    });
    m_colorBox = new QToolButton(this);
    m_colorBox->setObjectName(QStringLiteral("ctl_%1").arg(kColorBoxId));
    m_colorBox->setAutoRaise(true);
    m_colorBox->setToolTip(QString::fromLatin1(kColorBoxTip));
    const QImage box = ResourceImages::bitmap(BitmapId::ColourBox);
    m_colorBox->setIcon(QIcon(QPixmap::fromImage(box)));
    // Without the picture the box keeps a usable icon size.
    m_colorBox->setIconSize(box.isNull() ? QSize(41, 17) : box.size());
    m_colorBox->setGeometry(QRect(QPoint(7, 7 * h + 90), QPoint(2 * w - 11, 7 * h + 107)));
    connect(m_colorBox, &QToolButton::clicked, this, [this] {
        m_colorMenu->popup(m_colorBox->mapToGlobal(m_colorBox->rect().bottomLeft()));
    });
}

// Returns null for a command that is not on the bar; enableButton relies on this to ignore such
// commands.
QToolButton* CPaintToolBarCtrl::button(int command) const
{
    for (std::size_t i = 0; i < kCommands.size(); ++i)
        if (kCommands[i] == command)
            return m_buttons[i];
    return nullptr;
}

void CPaintToolBarCtrl::enableButton(int command, bool enable)
{
    if (QToolButton* b = button(command))
        b->setEnabled(enable);
}

QSize CPaintToolBarCtrl::sizeHint() const
{
    // 52 by 292 pixels, just past the colour box, whose last row is 289.
    return {2 * kButtonWidth, 7 * kButtonHeight + 110};
}

} // namespace norvelo
