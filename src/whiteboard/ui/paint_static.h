// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The whiteboard canvas: the drawing surface of the whiteboard page, a scrolled view of the
// board model. It feeds the mouse to the model, draws the rubber band and the wave preview
// while a stroke is drawn, and reports the undo buttons' state and the actions to send through
// its signals. Interface thread only.

#include "whiteboard/paint_board.h"

#include <QAbstractScrollArea>
#include <QImage>

namespace norvelo {

class CPaintStatic final : public QAbstractScrollArea, private PaintBoardEvents {
    Q_OBJECT
public:
    static constexpr int kControlId = 908;
    static constexpr int kLineStep = 20;
    static constexpr int kPageStep = 80;

    // pageFolder: the folder of the open document's page images.
    explicit CPaintStatic(std::filesystem::path pageFolder, QWidget* parent = nullptr);

    PaintBoard& board() { return m_board; }
    const PaintBoard& board() const { return m_board; }

    void OnToolCommand(int code);
    void SetPenWidth(int index);
    void SetColourIndex(int index);
    bool LoadPageImage(int index);
    void OpenDocumentPages(int n);
    // Back to one blank page (the Clear command).
    void ClearToBlankPage();

    // Where the view is scrolled to, in canvas coordinates.
    QPoint scrollPosition() const;

signals:
    void enableBoardButton(bool enable, int command);
    void sendBoardAction(int kind);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void EnableBoardButton(bool enable, PaintTool command) override;
    void SendBoardAction(int kind) override;
    void Repaint() override;

    void updateScrollBars();
    void updateCursor();
    void pageStepAction(int action);
    void drawPreview(QPainter& p) const;
    ClientPoint scroll() const;

    PaintBoard m_board;
    // The shown page's image, converted once when the page is shown.
    QImage m_background;
    const PaintPage* m_backgroundOf = nullptr;
    const void* m_backgroundBytes = nullptr;
};

} // namespace norvelo
