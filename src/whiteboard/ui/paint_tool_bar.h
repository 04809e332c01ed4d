// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The whiteboard's vertical tool bar: ten drawing tools and four undo commands in seven rows of
// two, the pen-width selector under them and the colour box that opens the colour menu.

#include <QWidget>

#include <array>

class QButtonGroup;
class QToolButton;

namespace norvelo {

class CColorMenu;
class CPenWidthStatic;

class CPaintToolBarCtrl final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kControlId = 422;
    static constexpr int kColorBoxId = 11811;
    static constexpr int kButtonWidth = 26;
    static constexpr int kButtonHeight = 26;
    static constexpr int kButtons = 14;
    // The commands of the buttons in their order on the bar.
    static constexpr std::array<int, kButtons> kCommands{205, 206, 207, 209, 210, 208, 211,
                                                         212, 213, 214, 215, 216, 217, 218};

    explicit CPaintToolBarCtrl(QWidget* parent = nullptr);

    QToolButton* button(int command) const;
    CPenWidthStatic* widthSelector() const { return m_width; }
    CColorMenu* colorMenu() const { return m_colorMenu; }
    QToolButton* colorBox() const { return m_colorBox; }

    // Enables or disables the button of a command (the undo buttons, as the canvas asks).
    void enableButton(int command, bool enable);

    QSize sizeHint() const override;

signals:
    // A tool or undo button was pressed: 205..218.
    void toolCommand(int command);
    void colourCommand(int command);
    void penWidthChosen(int index);

private:
    std::array<QToolButton*, kButtons> m_buttons{};
    QButtonGroup* m_tools = nullptr;
    CPenWidthStatic* m_width = nullptr;
    QToolButton* m_colorBox = nullptr;
    CColorMenu* m_colorMenu = nullptr;
};

} // namespace norvelo
