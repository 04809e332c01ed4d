// SPDX-License-Identifier: GPL-3.0-or-later
#include "whiteboard/ui/paint_renderer.h"

#include <QPainter>
#include <QPolygon>

#include <algorithm>

namespace norvelo {

namespace {

// Turns a whiteboard page's model into an image with QPainter. RenderPaintPage() makes a white
// image of the wanted area, shifts the painter so that everything keeps its canvas coordinates,
// and sends the strokes through DrawPaintStroke(), later ones over earlier ones. DibToQImage()
// stands apart from that path and converts a packed bitmap, whose image can then serve as the
// background.
QColor toColour(Rgb c)
{
    return QColor(c.r, c.g, c.b);
}

QPoint at(const PaintPoint& p)
{
    return {p.x, p.y};
}

} // namespace

QImage DibToQImage(const PackedDib& dib)
{
    if (!DibIsValid(dib.bytes))
        return {};
    const DibHeader h = *ReadDibHeader(dib.bytes);
    const int w = h.width;
    const int rows = h.height < 0 ? -h.height : h.height;
    if (h.bitCount == 8 || h.bitCount == 4 || h.bitCount == 1) {
        const QImage::Format format = h.bitCount == 8   ? QImage::Format_Indexed8
                                      : h.bitCount == 1 ? QImage::Format_Mono
                                                        : QImage::Format_Indexed8;
        QImage img(w, rows, format);
        if (img.isNull())
            return {};
        const std::vector<std::uint32_t> table = DibColorTable(dib.bytes);
        QList<QRgb> colours(table.begin(), table.end());
        // A bitmap may carry fewer colours than its depth can address. Filling up with black to 2,
        // 16 or 256 entries gives each possible pixel value a colour.
        const int entries = h.bitCount == 1 ? 2 : 1 << std::min<int>(h.bitCount, 8);
        while (colours.size() < entries)
            colours.push_back(qRgb(0, 0, 0));
        img.setColorTable(colours);
        const std::size_t stride = DibStride(w, h.bitCount);
        const std::uint8_t* bits = dib.bytes.data() + DibBitsOffset(h);
        for (int y = 0; y < rows; ++y) {
            // A positive height means rows stored bottom up: of three rows, y = 0 reads stored row
            // 2. A negative height means top down.
            const std::uint8_t* src = bits + stride * (h.height < 0 ? y : rows - 1 - y);
            uchar* dst = img.scanLine(y);
            if (h.bitCount == 4) {
                // Four-bit pixels are widened to a byte each, high half first: 0x3A gives 3, then
                // 10.
                for (int x = 0; x < w; ++x)
                    dst[x] = (src[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0x0F;
            } else {
                std::copy(src, src + (h.bitCount == 8 ? w : (w + 7) / 8), dst);
            }
        }
        return img;
    }
    QImage img(w, rows, QImage::Format_RGB888);
    if (img.isNull())
        return {};
    std::vector<std::uint8_t> rgb(std::size_t(w) * rows * 3);
    if (!DibToRgbRows(dib.bytes, rgb))
        return {};
    // rgb has no gaps between rows while QImage pads its lines to 4 bytes: five pixels are 15
    // bytes in a line of 16.
    for (int y = 0; y < rows; ++y)
        std::copy_n(rgb.data() + std::size_t(y) * w * 3, std::size_t(w) * 3, img.scanLine(y));
    return img;
}

QSize PaintSurfaceSize(const PaintPage& page)
{
    return {std::max(kMaxPageSide, page.Width), std::max(kMaxPageSide, page.Height)};
}

void DrawPaintStroke(QPainter& p, const PaintStroke& s)
{
    if (!isDrawingTool(s.Tool) || s.Points.empty())
        return;
    const auto tool = static_cast<PaintTool>(s.Tool);
    const std::size_t colour = std::min<std::size_t>(s.Colour, PenColorTable.size() - 1);
    const int width = PenWidthTable[std::min<std::size_t>(s.Width, PenWidthTable.size() - 1)];
    const QColor c =
        toColour(tool == PaintTool::Brush ? BrushColorTable[colour] : PenColorTable[colour]);
    // Matched by restore() at the end, so that the composition mode, pen and brush of one stroke
    // do not carry over to the next.
    p.save();
    // Brush strokes darken what lies under them like a highlighter: destination AND colour.
    p.setCompositionMode(tool == PaintTool::Brush ? QPainter::RasterOp_SourceAndDestination
                                                  : QPainter::CompositionMode_SourceOver);
    p.setPen(QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (tool) {
    case PaintTool::Brush:
    case PaintTool::Pencil:
    case PaintTool::WaveLine:
    case PaintTool::Hline:
    case PaintTool::Line:
    case PaintTool::Vline: {
        QPolygon line;
        line.reserve(static_cast<qsizetype>(s.Points.size()));
        for (const PaintPoint& pt : s.Points)
            line << at(pt);
        // A line tool with a single point draws nothing, like the shapes below.
        if (line.size() > 1)
            p.drawPolyline(line);
        break;
    }
    default: {
        if (s.Points.size() < 2)
            break;
        // The first two points are opposite corners; normalized() copes with a shape dragged up or
        // to the left. Further points are ignored.
        const QRect box = QRect(at(s.Points[0]), at(s.Points[1])).normalized();
        const bool filled = tool == PaintTool::FillRect || tool == PaintTool::FillCircle;
        if (filled)
            p.setBrush(c);
        if (tool == PaintTool::Rect || tool == PaintTool::FillRect)
            p.drawRect(box);
        else
            p.drawEllipse(box);
        break;
    }
    }
    p.restore();
}

QImage RenderPaintPage(const PaintPage& page, const QImage& background, QRect area)
{
    const QSize surface = PaintSurfaceSize(page);
    if (area.isEmpty())
        area = QRect(QPoint(0, 0), surface);
    QImage img(area.size(), QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    // With an area starting at (200, 100), canvas point (250, 130) lands on image pixel (50, 30).
    p.translate(-area.topLeft());
    if (!background.isNull())
        p.drawImage(QPoint(0, 0), background);
    // Keeps the loop inside OwnStrokes: with five strokes, an OwnVisible of 7 draws five and a
    // negative one draws none.
    const int own = std::clamp(page.OwnVisible, 0, page.OwnCount());
    for (int i = 0; i < own; ++i)
        DrawPaintStroke(p, page.OwnStrokes[static_cast<std::size_t>(i)]);
    const int peer = page.DrawnPeerCount();
    for (int i = 0; i < peer; ++i)
        DrawPaintStroke(p, page.PeerStrokes[static_cast<std::size_t>(i)]);
    return img;
}

} // namespace norvelo
