// SPDX-License-Identifier: GPL-3.0-or-later
#include "whiteboard/ui/paint_static.h"

#include "res/resource_images.h"
#include "whiteboard/ui/paint_renderer.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace norvelo {

namespace {

// Shows the board's current page in a scrolled viewport and passes mouse input on to the board.
// The mouse handlers hand over viewport coordinates together with the scroll position; the board
// updates its own state, and painting reads the page, the stroke and the tool back from it. The
// board answers through the event overrides at the end, which become signals or a repaint. A call
// that can change the page must be followed by updateScrollBars, and one that can change the tool
// by updateCursor.
QPoint toQt(ClientPoint p)
{
    return {p.x, p.y};
}

ClientPoint fromQt(QPoint p)
{
    return {p.x(), p.y()};
}

} // namespace

CPaintStatic::CPaintStatic(std::filesystem::path pageFolder, QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_board(*this, std::move(pageFolder))
{
    setObjectName(QStringLiteral("ctl_%1").arg(kControlId));
    setFrameShape(QFrame::Box);
    // The bars stay visible, disabled, when nothing can scroll.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()}) {
        bar->setSingleStep(kLineStep);
        // The page step of QScrollBar also sizes the thumb; the 80-pixel step is applied here.
        connect(bar, &QScrollBar::actionTriggered, this, &CPaintStatic::pageStepAction);
    }
    // Qt no longer clears the viewport before a paint, so paintEvent has to cover all of it; it
    // does so by rendering an image of the viewport's full size.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, move events arrive only while a button is held down.
    viewport()->setMouseTracking(false);
    updateCursor();
    updateScrollBars();
}

ClientPoint CPaintStatic::scroll() const
{
    return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

QPoint CPaintStatic::scrollPosition() const
{
    return toQt(scroll());
}

// Qt emits actionTriggered after it has moved the slider position but before it updates the value.
// value() is therefore still the old position, and setSliderPosition replaces the target Qt chose.
// With a range of 0 to 150 and a value of 100, a step down the page gives min(150, 180) = 150.
void CPaintStatic::pageStepAction(int action)
{
    // Both bars share this slot; the sender tells which one moved, and it is null when the method
    // is called directly.
    auto* bar = qobject_cast<QScrollBar*>(sender());
    if (!bar)
        return;
    if (action == QAbstractSlider::SliderPageStepAdd)
        bar->setSliderPosition(std::min(bar->maximum(), bar->value() + kPageStep));
    else if (action == QAbstractSlider::SliderPageStepSub)
        bar->setSliderPosition(std::max(bar->minimum(), bar->value() - kPageStep));
}

void CPaintStatic::OnToolCommand(int code)
{
    m_board.OnToolCommand(code);
    updateCursor();
}

void CPaintStatic::SetPenWidth(int index)
{
    m_board.SetPenWidth(index);
    updateCursor();
}

void CPaintStatic::SetColourIndex(int index)
{
    m_board.SetColourIndex(index);
}

bool CPaintStatic::LoadPageImage(int index)
{
    const bool loaded = m_board.LoadPageImage(index);
    // Done whether or not the image was loaded, since the bars follow whatever page is current
    // now.
    updateScrollBars();
    return loaded;
}

void CPaintStatic::OpenDocumentPages(int n)
{
    m_board.OpenDocumentPages(n);
    updateScrollBars();
}

void CPaintStatic::ClearToBlankPage()
{
    // The first page is added before the bars are set, because their ranges come from the current
    // page.
    m_board.DeleteAllPages();
    m_board.AddFirstPage();
    updateScrollBars();
}

void CPaintStatic::updateCursor()
{
    switch (static_cast<PaintTool>(m_board.Tool)) {
    case PaintTool::Brush:
        viewport()->setCursor(ResourceImages::cursor(CursorId::Brush, 2, 29));
        break;
    case PaintTool::Pencil:
        viewport()->setCursor(ResourceImages::cursor(CursorId::Pencil, 2, 29));
        break;
    case PaintTool::WaveLine:
        viewport()->setCursor(ResourceImages::cursor(CursorId::WaveLine, 2, 29));
        break;
    default:
        viewport()->setCursor(ResourceImages::cursor(CursorId::Shapes, 15, 15));
        break;
    }
}

void CPaintStatic::updateScrollBars()
{
    // currentPage is asked only when there is a page; an empty board scrolls over the largest page
    // size.
    const QSize surface = m_board.PageCount() > 0 ? PaintSurfaceSize(m_board.currentPage())
                                                  : QSize(kMaxPageSide, kMaxPageSide);
    const QSize client = viewport()->size();
    // The range ends where the last page of the surface fills the view; the positions stay.
    verticalScrollBar()->setRange(0, std::max(0, surface.height() - client.height()));
    // The page step is the visible length, which gives the thumb its proportion: a surface 1000
    // high in a view of 400 has the range 0 to 600 and a step of 400. It is kept at 1 or more for
    // a view without height.
    verticalScrollBar()->setPageStep(std::max(1, client.height()));
    horizontalScrollBar()->setRange(0, std::max(0, surface.width() - client.width()));
    horizontalScrollBar()->setPageStep(std::max(1, client.width()));
}

void CPaintStatic::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void CPaintStatic::scrollContentsBy(int, int)
{
    // The picture is rendered for one scroll position, so a scroll redraws the whole view and the
    // deltas are not needed.
    viewport()->update();
}

void CPaintStatic::paintEvent(QPaintEvent*)
{
    const PaintPage& page = m_board.currentPage();
    // The converted image is kept until the page or its byte buffer has another address. The
    // contents are not compared.
    if (m_backgroundOf != &page || m_backgroundBytes != page.Background.bytes.data()) {
        m_background = DibToQImage(page.Background);
        m_backgroundOf = &page;
        m_backgroundBytes = page.Background.bytes.data();
    }
    // The rectangle is in surface coordinates and already includes the scroll position, so the
    // result is drawn at the viewport's origin.
    const QImage shown =
        RenderPaintPage(page, m_background, QRect(scrollPosition(), viewport()->size()));
    QPainter p(viewport());
    p.drawImage(QPoint(0, 0), shown);
    drawPreview(p);
}

void CPaintStatic::drawPreview(QPainter& p) const
{
    if (!m_board.StrokeInProgress())
        return;
    const auto tool = static_cast<PaintTool>(m_board.StrokeTool);
    if (tool == PaintTool::Brush || tool == PaintTool::Pencil)
        return; // already in the page's strokes
    // paintEvent has just drawn the page afresh, so an old band is gone and need not be inverted a
    // second time.
    p.save();
    // The rubber band inverts what lies under it, so it shows on any background.
    p.setCompositionMode(QPainter::RasterOp_NotDestination);
    p.setPen(QPen(Qt::black, PenWidthTable[m_board.WidthIndex], Qt::SolidLine, Qt::RoundCap,
                  Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QPoint start = toQt(m_board.StartPoint);
    const QPoint last = toQt(m_board.LastPoint);
    switch (tool) {
    case PaintTool::WaveLine: {
        // A wave of fewer than three points has no preview yet.
        if (m_board.WavePoints.size() >= 3) {
            QPolygon wave;
            for (const ClientPoint& w : m_board.WavePoints)
                wave << toQt(w);
            p.drawPolyline(wave);
        }
        break;
    }
    case PaintTool::Hline:
    case PaintTool::Line:
    case PaintTool::Vline:
        p.drawLine(start, last);
        break;
    case PaintTool::Rect:
    case PaintTool::FillRect:
        // Rectangles and ellipses are previewed as a thin outline whatever the chosen width, the
        // filled ones too.
        p.setPen(QPen(Qt::black, 1));
        // A drag up or to the left gives a negative size, which normalized() turns round.
        p.drawRect(QRect(start, last).normalized());
        break;
    default:
        p.setPen(QPen(Qt::black, 1));
        p.drawEllipse(QRect(start, last).normalized());
        break;
    }
    p.restore();
}

void CPaintStatic::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_board.ButtonDown(fromQt(event->position().toPoint()), scroll());
    viewport()->update();
}

void CPaintStatic::mouseMoveEvent(QMouseEvent* event)
{
    // Both tests are for equality: left and right held together, or left with Shift, give false.
    const bool leftOnly =
        event->buttons() == Qt::LeftButton && event->modifiers() == Qt::NoModifier;
    m_board.MouseMove(fromQt(event->position().toPoint()), scroll(), leftOnly);
    viewport()->update();
}

void CPaintStatic::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_board.ButtonUp(fromQt(event->position().toPoint()), scroll());
}

void CPaintStatic::EnableBoardButton(bool enable, PaintTool command)
{
    emit enableBoardButton(enable, toInt(command));
}

void CPaintStatic::SendBoardAction(int kind)
{
    emit sendBoardAction(kind);
}

void CPaintStatic::Repaint()
{
    viewport()->update();
}

} // namespace norvelo
