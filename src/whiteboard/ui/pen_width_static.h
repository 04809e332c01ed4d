// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The pen-width selector below the whiteboard tools: five rows showing the line widths 1 to 5,
// the chosen one on blue. Shapes that are filled have no width, and it shows nothing for them.

#include <QWidget>

namespace norvelo {

class CPenWidthStatic final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kControlId = 11810;
    static constexpr int kRows = 5;

    explicit CPenWidthStatic(QWidget* parent = nullptr);

    void SetTool(int tool);
    int tool() const { return m_tool; }
    // 1..5.
    int selectedWidth() const { return m_selected; }

    // Whether the tool draws with a width (every drawing tool but FillRect and FillCircle).
    static bool selectorActive(int tool);
    // The row (0-based) under y for a control `height` pixels high; kRows or more below the
    // last row. A control too low for five rows has rows of one pixel.
    static int widthRowAt(int y, int height);

signals:
    // The width index (0..4) after every click, changed or not.
    void penWidthChosen(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int m_selected = 1;
    int m_tool = 205;
};

} // namespace norvelo
