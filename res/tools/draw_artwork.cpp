// SPDX-License-Identifier: GPL-3.0-or-later
// Maintainer tool: draws the program's bitmaps, icons and cursors into PNG files.
// Usage: draw_artwork <output folder>   (writes bitmap/, icon/ and cursor/ below it)
// The PNGs are committed; run this again only to change the artwork.
//
// One palette and one set of shapes keep the set consistent. Strips that the program masks by
// colour are drawn on white; button faces use the greys that the buttons map to the desktop's
// 3-D colours (128 shadow, 192 face, 223 light).

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <functional>

namespace {

// Draws the artwork with QPainter and writes each image as a PNG named by its resource number.
// main stores the output folder in g_out and then calls one function per image or group; these
// fill a canvas, compose it from the shared shapes and hand it to save. The shapes take a box and
// scale to it, so the same figure serves a small icon and a large photo. Most shapes leave their
// pen and brush set on the painter, so each caller sets its own before it draws further. The file
// names must agree with the numbers the program loads.
const QColor kGreen(47, 168, 79);
const QColor kGreenDark(29, 120, 54);
const QColor kRed(214, 69, 65);
const QColor kRedDark(160, 40, 38);
const QColor kAmber(232, 163, 61);
const QColor kGrey(154, 154, 154);
const QColor kGreyDark(96, 96, 96);
const QColor kBlue(58, 123, 213);
const QColor kBlueDark(34, 82, 150);
const QColor kTeal(31, 138, 140);
const QColor kInk(50, 56, 64);
// These three greys must stay exact, because mapSysGreys compares whole colour values: 192 is its
// 0xc0, 128 its 0x80 and 223 its 0xdf. A face of 193 would no longer follow the desktop's colours.
// Pixels that antialiasing blends from two colours are not replaced either.
const QColor kFace(192, 192, 192);
const QColor kShadow(128, 128, 128);
const QColor kLight(223, 223, 223);

// Set once by main before the first image is drawn; save puts it in front of every relative path.
QString g_out;

void save(const QImage& img, const QString& rel)
{
    const QString path = g_out + QLatin1Char('/') + rel;
    // For bitmap/421.png this creates the bitmap folder and any missing parents; a folder that
    // already exists is no error.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // A failed write is reported and the run goes on with the next image.
    if (!img.save(path, "PNG"))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

// A new QImage holds undefined pixels, so the fill is needed even where a drawing covers most of
// the area.
QImage canvas(int w, int h, const QColor& fill)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(fill);
    return img;
}

// Draws `cells` images side by side, each into a box of w x h.
QImage strip(int w, int h, int cells, const std::function<void(QPainter&, int, QRectF)>& draw,
             const QColor& bg = Qt::white)
{
    // Eight cells of 24 x 24 make an image of 192 x 24. The program cuts it apart by the cell
    // width alone, so w must equal the width used there.
    QImage img = canvas(w * cells, h, bg);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < cells; ++i) {
        // The state is saved around each cell so that a pen, brush or translation set for one
        // image does not carry over into the next.
        p.save();
        // The box is given in strip coordinates: cell 3 of a strip 24 wide starts at x = 72.
        // Nothing clips the drawing to it, so a shape that leaves its box paints on the neighbour.
        draw(p, i, QRectF(i * w, 0, w, h));
        p.restore();
    }
    return img;
}

// --- shapes, drawn into a box --------------------------------------------------------------

void handset(QPainter& p, const QRectF& r, const QColor& c, double angle = -35)
{
    p.save();
    p.translate(r.center());
    p.rotate(angle);
    // One factor for both directions keeps the receiver's proportions: a box of 24 x 18 gives 18 /
    // 20 = 0.9, and the spare width stays empty at both sides.
    const double s = std::min(r.width(), r.height()) / 20.0;
    p.scale(s, s);
    // A receiver in a box of 20 x 20 units: the bent grip with the ear and the mouth piece.
    QPainterPath grip;
    grip.moveTo(-8.5, 3);
    // The curve passes well below its control points: its middle lies at y = (2 * 3 - 6 * 6.5) /
    // 8, about -4.1.
    grip.cubicTo(-8.5, -6.5, 8.5, -6.5, 8.5, 3);
    QPainterPathStroker stroker;
    stroker.setWidth(4.2);
    stroker.setCapStyle(Qt::FlatCap);
    // The stroker turns the centre line into a closed outline 4.2 units wide, which can then be
    // united with the two end pieces and filled as one silhouette.
    QPainterPath shape = stroker.createStroke(grip);
    for (int side : {-1, 1}) {
        QPainterPath piece;
        piece.addRoundedRect(QRectF(-3.6, -2.2, 7.2, 4.4), 2, 2);
        QTransform t;
        // Transforms apply to the path in reverse order of these calls: the piece first turns
        // about its own centre and then moves to its end of the grip. The sign of `side` mirrors
        // both the place and the tilt.
        t.translate(side * 7.6, 4.6);
        t.rotate(side * 12);
        shape = shape.united(t.map(piece));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(shape.simplified());
    p.restore();
}

// Head and shoulders are sized by the shorter side u of the box, centred across it and placed from
// its top edge. In a box of 72 x 82, u is 72: the head's centre lies 23 units down and the
// shoulders end at about 66, so the extra height stays empty below. The outline is a darker shade
// of the fill, so one colour sets the whole figure.
void person(QPainter& p, const QRectF& r, const QColor& c)
{
    const double u = std::min(r.width(), r.height());
    const QPointF cen = r.center();
    p.setPen(QPen(c.darker(130), u / 18));
    p.setBrush(c);
    p.drawEllipse(QPointF(cen.x(), r.top() + u * 0.32), u * 0.2, u * 0.2);
    QPainterPath body;
    body.moveTo(cen.x() - u * 0.36, r.top() + u * 0.92);
    body.cubicTo(cen.x() - u * 0.36, r.top() + u * 0.55, cen.x() + u * 0.36, r.top() + u * 0.55,
                 cen.x() + u * 0.36, r.top() + u * 0.92);
    body.closeSubpath();
    p.drawPath(body);
}

// The body takes the left 65 per cent of the box. The lens continues from there and widens from a
// tenth of the height to half of it at the right edge, so the camera always looks to the right.
void camera(QPainter& p, const QRectF& r, const QColor& c)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    const double w = r.width(), h = r.height();
    p.drawRoundedRect(QRectF(r.left(), r.top() + h * 0.25, w * 0.65, h * 0.5), w * 0.08, w * 0.08);
    QPolygonF lens;
    lens << QPointF(r.left() + w * 0.65, r.top() + h * 0.45)
         << QPointF(r.right(), r.top() + h * 0.25) << QPointF(r.right(), r.top() + h * 0.75)
         << QPointF(r.left() + w * 0.65, r.top() + h * 0.55);
    p.drawPolygon(lens);
}

// The cone is the same in both looks; `held` replaces the two sound waves at its right with a red
// cross in the same place.
void speaker(QPainter& p, const QRectF& r, const QColor& c, bool held)
{
    const double w = r.width(), h = r.height();
    QPolygonF cone;
    cone << QPointF(r.left() + w * 0.1, r.top() + h * 0.38)
         << QPointF(r.left() + w * 0.3, r.top() + h * 0.38)
         << QPointF(r.left() + w * 0.55, r.top() + h * 0.15)
         << QPointF(r.left() + w * 0.55, r.top() + h * 0.85)
         << QPointF(r.left() + w * 0.3, r.top() + h * 0.62)
         << QPointF(r.left() + w * 0.1, r.top() + h * 0.62);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(cone);
    p.setBrush(Qt::NoBrush);
    if (held) {
        p.setPen(QPen(kRed, w * 0.09, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(r.left() + w * 0.66, r.top() + h * 0.35),
                   QPointF(r.left() + w * 0.9, r.top() + h * 0.65));
        p.drawLine(QPointF(r.left() + w * 0.9, r.top() + h * 0.35),
                   QPointF(r.left() + w * 0.66, r.top() + h * 0.65));
    } else {
        p.setPen(QPen(c, w * 0.07, Qt::SolidLine, Qt::RoundCap));
        // Qt gives arc angles in sixteenths of a degree, counted from three o'clock. From -50 over
        // a span of 100 the wave lies evenly above and below the cone's middle line.
        p.drawArc(QRectF(r.left() + w * 0.42, r.top() + h * 0.3, w * 0.3, h * 0.4), -50 * 16,
                  100 * 16);
        p.drawArc(QRectF(r.left() + w * 0.35, r.top() + h * 0.15, w * 0.5, h * 0.7), -50 * 16,
                  100 * 16);
    }
}

void bubble(QPainter& p, const QRectF& r, const QColor& c)
{
    const double w = r.width(), h = r.height();
    QPainterPath path;
    path.addRoundedRect(QRectF(r.left() + w * 0.08, r.top() + h * 0.15, w * 0.84, h * 0.55),
                        w * 0.14, w * 0.14);
    QPolygonF tail;
    tail << QPointF(r.left() + w * 0.3, r.top() + h * 0.65)
         << QPointF(r.left() + w * 0.22, r.top() + h * 0.9)
         << QPointF(r.left() + w * 0.5, r.top() + h * 0.66);
    path.addPolygon(tail);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(path.simplified());
    p.setBrush(Qt::white);
    // The dots stand at 0.32, 0.50 and 0.68 of the width, so the row is centred in the box.
    for (int i = 0; i < 3; ++i)
        p.drawEllipse(QPointF(r.left() + w * (0.32 + 0.18 * i), r.top() + h * 0.42), w * 0.05,
                      w * 0.05);
}

// The page has its top right corner cut off, from 0.6 of the width to 0.28 of the height, and
// carries three text lines at 0.42, 0.57 and 0.72. The page is filled with white, so it covers
// whatever was drawn there before.
void document(QPainter& p, const QRectF& r, const QColor& c)
{
    const double w = r.width(), h = r.height();
    QPolygonF page;
    page << QPointF(r.left() + w * 0.22, r.top() + h * 0.08)
         << QPointF(r.left() + w * 0.6, r.top() + h * 0.08)
         << QPointF(r.left() + w * 0.8, r.top() + h * 0.28)
         << QPointF(r.left() + w * 0.8, r.top() + h * 0.92)
         << QPointF(r.left() + w * 0.22, r.top() + h * 0.92);
    p.setPen(QPen(c.darker(140), w * 0.05));
    p.setBrush(Qt::white);
    p.drawPolygon(page);
    p.setPen(QPen(c, w * 0.06));
    for (int i = 0; i < 3; ++i)
        p.drawLine(QPointF(r.left() + w * 0.32, r.top() + h * (0.42 + 0.15 * i)),
                   QPointF(r.left() + w * 0.7, r.top() + h * (0.42 + 0.15 * i)));
}

void arrow(QPainter& p, const QPointF& from, const QPointF& to, const QColor& c, double width)
{
    p.setPen(QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(from, to);
    // The line runs back from the tip, so both head strokes made from it start at the tip and open
    // by 35 degrees to each side. The two points must differ, as the head takes its direction from
    // this line.
    const QLineF line(to, from);
    QLineF a = line;
    // The head grows with the stroke and not with the arrow's length: a width of 2.2 gives strokes
    // of 5.28.
    a.setLength(width * 2.4);
    a.setAngle(line.angle() + 35);
    QLineF b = line;
    b.setLength(width * 2.4);
    b.setAngle(line.angle() - 35);
    p.drawLine(a);
    p.drawLine(b);
}

// All sizes come from the width, also the vertical ones, so the box should be about square. The
// handle is drawn after the lens and covers the end of its ring.
void magnifier(QPainter& p, const QRectF& r, const QColor& c)
{
    const double w = r.width();
    p.setPen(QPen(c, w * 0.1));
    p.setBrush(QColor(255, 255, 255));
    p.drawEllipse(QRectF(r.left() + w * 0.15, r.top() + w * 0.15, w * 0.45, w * 0.45));
    p.setPen(QPen(c, w * 0.14, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(r.left() + w * 0.55, r.top() + w * 0.55),
               QPointF(r.left() + w * 0.85, r.top() + w * 0.85));
}

// `s` is the radius of the disc; the white bars reach half of it in each direction and their round
// caps a little further.
void plus(QPainter& p, const QPointF& c, double s, const QColor& col)
{
    p.setPen(Qt::NoPen);
    p.setBrush(col);
    p.drawEllipse(c, s, s);
    p.setPen(QPen(Qt::white, s * 0.35, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(c.x() - s * 0.5, c.y()), QPointF(c.x() + s * 0.5, c.y()));
    p.drawLine(QPointF(c.x(), c.y() - s * 0.5), QPointF(c.x(), c.y() + s * 0.5));
}

// The white ring separates the dot from the drawing it is placed on.
void badge(QPainter& p, const QPointF& c, double s, const QColor& col)
{
    p.setPen(QPen(Qt::white, s * 0.3));
    p.setBrush(col);
    p.drawEllipse(c, s, s);
}

// --- the images ------------------------------------------------------------------------------

// Tool bar, 8 images of 24 x 24: add friend, message, my video, contact's video, speaker on,
// send file, search, speaker held. The hot set is the same drawing in livelier colours.
void toolBar(int id, bool hot)
{
    // The two sets differ in these colours only, so each hot image lies exactly over its normal
    // one when the tool bar swaps them.
    const QColor ink = hot ? kBlue : kInk;
    const QColor accent = hot ? kGreen : kTeal;
    // The lambda may refer to the local colours because strip calls it before it returns and does
    // not keep it.
    save(strip(24, 24, 8,
               [&](QPainter& p, int i, QRectF r) {
                   const QRectF in = r.adjusted(2, 2, -2, -2);
                   // An image is known only by its place in the strip, so a new one belongs at the
                   // end; inserting one would shift all that follow.
                   switch (i) {
                   case 0:
                       // The person's box is narrowed to 16 units and shifted left, which frees
                       // the upper right corner for the plus sign.
                       person(p, in.adjusted(-1, 0, -5, 0), ink);
                       plus(p, QPointF(in.right() - 3.5, in.top() + 5), 4, accent);
                       break;
                   case 1:
                       bubble(p, in, accent);
                       break;
                   case 2:
                       // The camera gives up room at the right and below, and the person is drawn
                       // after it so that it lies on top in the lower right corner.
                       camera(p, in.adjusted(0, 0, -2, -4), accent);
                       person(p, QRectF(in.left() + 11, in.top() + 9, 11, 11), ink);
                       break;
                   case 3:
                       camera(p, in.adjusted(0, 0, -2, -4), ink);
                       badge(p, QPointF(in.right() - 3, in.bottom() - 3), 3.5, accent);
                       break;
                   case 4:
                       speaker(p, in, ink, false);
                       break;
                   case 5:
                       // The page moves left to leave its lower right side to the arrow, which
                       // starts on the page and ends at the box's edge.
                       document(p, in.adjusted(-2, 0, -4, 0), ink);
                       arrow(p, QPointF(in.left() + 11, in.bottom() - 4),
                             QPointF(in.right(), in.bottom() - 4), accent, 2.2);
                       break;
                   case 6:
                       magnifier(p, in, ink);
                       break;
                   case 7:
                       speaker(p, in, ink, true);
                       break;
                   }
               }),
         QStringLiteral("bitmap/%1.png").arg(id));
}

// Main tab images, 4 of 22 x 20: phone, whiteboard, recordings, log.
void tabImages()
{
    save(strip(22, 20, 4,
               [](QPainter& p, int i, QRectF r) {
                   // The margins leave a box of 18 x 18 in each cell of 22 x 20.
                   const QRectF in = r.adjusted(2, 1, -2, -1);
                   switch (i) {
                   case 0:
                       handset(p, in, kGreen);
                       break;
                   case 1:
                       p.setPen(QPen(kInk, 1.4));
                       p.setBrush(Qt::white);
                       p.drawRect(
                           QRectF(in.left() + 0.5, in.top() + 1, in.width() - 1, in.height() - 6));
                       p.setPen(QPen(kBlue, 1.6, Qt::SolidLine, Qt::RoundCap));
                       p.drawLine(QPointF(in.left() + 4, in.top() + 9),
                                  QPointF(in.left() + 8, in.top() + 5));
                       p.drawLine(QPointF(in.left() + 8, in.top() + 5),
                                  QPointF(in.left() + 12, in.top() + 9));
                       p.setPen(QPen(kInk, 1.4));
                       p.drawLine(QPointF(in.center().x(), in.bottom() - 5),
                                  QPointF(in.left() + 4, in.bottom()));
                       p.drawLine(QPointF(in.center().x(), in.bottom() - 5),
                                  QPointF(in.right() - 4, in.bottom()));
                       break;
                   case 2: {
                       p.setPen(Qt::NoPen);
                       p.setBrush(kRed);
                       // The corner radius is half the width of 6, so the microphone's head has
                       // fully rounded ends.
                       p.drawRoundedRect(QRectF(in.center().x() - 3, in.top(), 6, 10), 3, 3);
                       p.setPen(QPen(kInk, 1.4));
                       p.setBrush(Qt::NoBrush);
                       // From 200 degrees over 140 the arc runs through the bottom at 270, which
                       // makes the cradle below the microphone.
                       p.drawArc(QRectF(in.center().x() - 5.5, in.top() + 2, 11, 11), 200 * 16,
                                 140 * 16);
                       p.drawLine(QPointF(in.center().x(), in.top() + 13),
                                  QPointF(in.center().x(), in.bottom() - 1));
                       p.drawLine(QPointF(in.center().x() - 4, in.bottom() - 1),
                                  QPointF(in.center().x() + 4, in.bottom() - 1));
                       break;
                   }
                   case 3:
                       p.setPen(QPen(kInk, 1.4));
                       p.setBrush(Qt::white);
                       p.drawRect(QRectF(in.left() + 1.5, in.top() + 0.5, in.width() - 3,
                                         in.height() - 1));
                       p.setPen(QPen(kTeal, 1.6));
                       // The four lines lie 4, 7.5, 11 and 14.5 below the top of a sheet 17 high.
                       for (int k = 0; k < 4; ++k)
                           p.drawLine(QPointF(in.left() + 4.5, in.top() + 4 + 3.5 * k),
                                      QPointF(in.right() - 4.5, in.top() + 4 + 3.5 * k));
                       break;
                   }
               }),
         QStringLiteral("bitmap/421.png"));
}

// Presence images, 5 of 18 x 18: offline, online, away, online with video, away with video.
void presenceShape(QPainter& p, int presence, const QRectF& r)
{
    // Indexed by presence without a check, so the value must be 0 to 4. The video states 3 and 4
    // repeat the colours of online and away; the camera added below tells them apart.
    static const QColor colours[5] = {kGrey, kGreen, kAmber, kGreen, kAmber};
    person(p, r.adjusted(1, 0, -3, 0), colours[presence]);
    if (presence == 2 || presence == 4) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(r.right() - 4, r.top() + 4), 4, 4);
        p.setBrush(kAmber.darker(120));
        p.drawEllipse(QPointF(r.right() - 4, r.top() + 4), 3, 3);
        // A white disc moved up and to the right covers part of the amber one and leaves a
        // crescent. The white is real paint, so it also shows in the away icon, whose ground is
        // transparent.
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(r.right() - 2.6, r.top() + 3), 2.4, 2.4);
    }
    if (presence >= 3)
        camera(p, QRectF(r.right() - 8, r.bottom() - 6, 8, 6), kBlueDark);
}

void presenceImages()
{
    // The strip's order is the presence number itself, since the cell index goes straight to
    // presenceShape.
    save(strip(18, 18, 5,
               [](QPainter& p, int i, QRectF r) { presenceShape(p, i, r.adjusted(1, 1, -1, -1)); }),
         QStringLiteral("bitmap/423.png"));
}

// Call and Stop buttons, 64 x 30, on the grey face: normal, hover, pressed, disabled.
void callButtons()
{
    struct Look {
        int id;
        bool call;
        int state; // 0 normal, 1 hover, 2 pressed, 3 disabled
    };
    // The numbers cannot be computed from the state: for Call hover is 331 and pressed 332, but
    // for Stop pressed is 335 and hover 336. The table must agree with BitmapId.
    const Look looks[] = {{330, true, 0},  {331, true, 1},  {332, true, 2},  {333, true, 3},
                          {334, false, 0}, {336, false, 1}, {335, false, 2}, {337, false, 3}};
    for (const auto& l : looks) {
        QImage img = canvas(64, 30, kFace);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor base = l.call ? kGreen : kRed;
        // The disabled pill is filled with the exact shadow grey, and its handset below is the
        // light grey, so that look can follow the desktop's 3-D colours.
        QColor fill = l.state == 3   ? kShadow
                      : l.state == 1 ? base.lighter(115)
                      : l.state == 2 ? base.darker(115)
                                     : base;
        // Pressed moves the pill one pixel right and down; the gloss and the handset are placed
        // relative to the pill and move with it.
        const double shift = l.state == 2 ? 1 : 0;
        QRectF pill(6 + shift, 4 + shift, 52, 22);
        p.setPen(QPen(l.state == 3 ? kShadow : (l.call ? kGreenDark : kRedDark), 1));
        p.setBrush(fill);
        p.drawRoundedRect(pill, 11, 11);
        if (l.state != 3) {
            p.setPen(Qt::NoPen);
            // A translucent white over the upper part gives the gloss while the button's own
            // colour shows through; a disabled button has none.
            p.setBrush(QColor(255, 255, 255, 60));
            p.drawRoundedRect(QRectF(pill.left() + 4, pill.top() + 2, pill.width() - 8, 8), 4, 4);
        }
        // The handset gets a box of 24 x 18 in the middle of the pill. It is tilted for Call and
        // lies flat for Stop, so the two differ in more than colour.
        handset(p, pill.adjusted(14, 2, -14, -2), l.state == 3 ? kLight : QColor(Qt::white),
                l.call ? -35 : 0);
        save(img, QStringLiteral("bitmap/%1.png").arg(l.id));
    }
}

// Partner photo, 96 x 96: a neutral portrait placeholder.
void partnerPhoto()
{
    QImage img = canvas(96, 96, QColor(236, 242, 246));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient runs from top to bottom and covers the canvas colour completely.
    QLinearGradient g(0, 0, 0, 96);
    g.setColorAt(0, QColor(226, 236, 244));
    g.setColorAt(1, QColor(200, 216, 230));
    p.fillRect(img.rect(), g);
    person(p, QRectF(12, 14, 72, 82), QColor(140, 160, 178));
    save(img, QStringLiteral("bitmap/325.png"));
}

// Log page: filter buttons and list images, 25 x 20 on white: all, missed, outgoing, incoming;
// and the Clear button.
void logImages()
{
    // Gives each image a fresh canvas and painter, so no state passes between them, and saves the
    // result as soon as `f` has drawn it.
    auto draw = [](int id, const std::function<void(QPainter&, QRectF)>& f) {
        QImage img = canvas(25, 20, Qt::white);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        f(p, QRectF(0, 0, 25, 20));
        save(img, QStringLiteral("bitmap/%1.png").arg(id));
    };
    draw(326, [](QPainter& p, QRectF r) {
        // The handset keeps to x = 1 to 16, which leaves the right side for the mark that tells
        // the calls apart; the next three images use the same box so that the handsets line up in
        // the list.
        handset(p, r.adjusted(1, 2, -9, -2), kInk);
        arrow(p, QPointF(17, 6), QPointF(23, 6), kGreen, 1.6);
        arrow(p, QPointF(23, 14), QPointF(17, 14), kBlue, 1.6);
    });
    draw(327, [](QPainter& p, QRectF r) {
        handset(p, r.adjusted(1, 2, -9, -2), kInk);
        p.setPen(QPen(kRed, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(17, 6), QPointF(23, 14));
        p.drawLine(QPointF(23, 6), QPointF(17, 14));
    });
    draw(328, [](QPainter& p, QRectF r) {
        handset(p, r.adjusted(1, 2, -9, -2), kInk);
        // Outgoing points up and away from the handset; incoming below uses the same two points
        // exchanged and so points back to it.
        arrow(p, QPointF(16, 14), QPointF(23, 6), kGreen, 1.8);
    });
    draw(329, [](QPainter& p, QRectF r) {
        handset(p, r.adjusted(1, 2, -9, -2), kInk);
        arrow(p, QPointF(23, 6), QPointF(16, 14), kBlue, 1.8);
    });
    // The bin is drawn at fixed coordinates, so the box that is passed in goes unused.
    draw(428, [](QPainter& p, QRectF) {
        p.setPen(QPen(kGreyDark, 1.2));
        p.setBrush(QColor(235, 235, 235));
        p.drawRect(QRectF(7.5, 5.5, 10, 12));
        p.drawLine(QPointF(5, 5.5), QPointF(20, 5.5));
        p.drawRect(QRectF(10.5, 3, 4, 2.5));
        p.setPen(QPen(kRed, 1.2));
        for (int k = 0; k < 3; ++k)
            p.drawLine(QPointF(10 + 2.5 * k, 8), QPointF(10 + 2.5 * k, 15.5));
    });
}

// Recording player buttons on the grey face: play 32 x 32, pause 23 x 23, stop and record
// 19 x 19; normal, hover and pressed.
void recordButtons()
{
    struct Set {
        int normal, hover, pressed, size, kind; // kind 0 play, 1 pause, 2 stop, 3 record
    };
    // The columns are normal, hover, pressed, which is not the numeric order: play has hover 242
    // and pressed 241, and record's hover 1200 lies below its normal 1201.
    const Set sets[] = {{240, 242, 241, 32, 0},
                        {234, 236, 235, 23, 1},
                        {237, 239, 238, 19, 2},
                        {1201, 1200, 1202, 19, 3}};
    for (const auto& s : sets) {
        for (int state = 0; state < 3; ++state) {
            const int n = s.size;
            QImage img = canvas(n, n, kFace);
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            QColor ring = state == 1 ? kLight : state == 2 ? kShadow : QColor(208, 208, 208);
            p.setPen(QPen(kShadow, 1));
            p.setBrush(ring);
            // A pen of width 1 is centred on its path, so the inset of half a pixel puts the ring
            // exactly on the outermost pixels without cutting it off.
            p.drawEllipse(QRectF(0.5, 0.5, n - 1, n - 1));
            const QColor ink =
                s.kind == 3 ? (state == 2 ? kRedDark : kRed) : (state == 2 ? kBlueDark : kInk);
            p.setPen(Qt::NoPen);
            p.setBrush(ink);
            // The symbols are measured in fifths of the button from its centre, so they fit each
            // size. For play, n = 32 gives c = 16 and u = 6.4.
            const double c = n / 2.0, u = n / 5.0;
            switch (s.kind) {
            case 0: {
                QPolygonF tri;
                // The triangle reaches further right than left, from 11.52 to 23.04 at 32 pixels,
                // because its weight lies at the left side.
                tri << QPointF(c - u * 0.7, c - u) << QPointF(c + u * 1.1, c)
                    << QPointF(c - u * 0.7, c + u);
                p.drawPolygon(tri);
                break;
            }
            case 1:
                // The bars run from -0.9u to -0.3u and from 0.3u to 0.9u, equally far from the
                // centre.
                p.drawRect(QRectF(c - u * 0.9, c - u, u * 0.6, u * 2));
                p.drawRect(QRectF(c + u * 0.3, c - u, u * 0.6, u * 2));
                break;
            case 2:
                p.drawRect(QRectF(c - u * 0.85, c - u * 0.85, u * 1.7, u * 1.7));
                break;
            case 3:
                p.drawEllipse(QPointF(c, c), u, u);
                break;
            }
            const int id = state == 0 ? s.normal : state == 1 ? s.hover : s.pressed;
            save(img, QStringLiteral("bitmap/%1.png").arg(id));
        }
    }
}

// Login dialog logo, 240 x 56.
void loginLogo()
{
    QImage img = canvas(240, 56, Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kTeal);
    p.drawEllipse(QRectF(10, 8, 40, 40));
    // The box has the same centre as the disc, (30, 28).
    handset(p, QRectF(16, 14, 28, 28), Qt::white);
    // Where this font is not installed Qt takes another one and the lettering changes. The size is
    // in points, so its height in pixels also depends on the image's resolution.
    QFont f(QStringLiteral("DejaVu Sans"), 22, QFont::Bold);
    p.setFont(f);
    p.setPen(kInk);
    p.drawText(QRectF(60, 0, 180, 56), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Norvelo"));
    save(img, QStringLiteral("bitmap/425.png"));
}

// Icons: transparent background.
QImage iconCanvas(int n)
{
    QImage img(n, n, QImage::Format_ARGB32);
    // Needed for the same reason as in canvas, here with alpha 0 so that only the drawn shape
    // shows.
    img.fill(Qt::transparent);
    return img;
}

void appIcon()
{
    // Each size is drawn anew instead of being scaled, which keeps the edges sharp. The names
    // 301_16.png to 301_64.png follow the pattern by which ResourceImages::icon collects all sizes
    // of a number.
    for (int n : {16, 32, 48, 64}) {
        QImage img = iconCanvas(n);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kTeal);
        p.drawEllipse(QRectF(0.5, 0.5, n - 1, n - 1));
        handset(p, QRectF(n * 0.16, n * 0.16, n * 0.68, n * 0.68), Qt::white);
        save(img, QStringLiteral("icon/301_%1.png").arg(n));
    }
}

void statusIcons()
{
    // 450 idle, 451 ringing (the blink phase), 452 talking.
    for (int kind = 0; kind < 3; ++kind) {
        QImage img = iconCanvas(16);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        // Ringing and talking share one drawing and differ only in colour; idle is grey and has no
        // arcs.
        const QColor c = kind == 0 ? kGreyDark : kind == 1 ? kAmber.darker(110) : kGreen;
        handset(p, QRectF(0, 2, 13, 13), c);
        if (kind > 0) {
            p.setPen(QPen(c, 1.3, Qt::SolidLine, Qt::RoundCap));
            p.setBrush(Qt::NoBrush);
            p.drawArc(QRectF(8, 0, 7, 7), 0, 90 * 16);
            p.drawArc(QRectF(5, -3, 13, 13), 5 * 16, 80 * 16);
        }
        save(img, QStringLiteral("icon/%1.png").arg(450 + kind));
    }
    // 453 online, 454 offline, 455 away: the presence shapes on a transparent ground.
    const int presence[3] = {1, 0, 2};
    // The icons start with online while presence 0 is offline, so the table translates: k = 0
    // writes 453 with presence 1, and k = 1 writes 454 with presence 0.
    for (int k = 0; k < 3; ++k) {
        QImage img = iconCanvas(16);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        presenceShape(p, presence[k], QRectF(0, 0, 16, 16));
        save(img, QStringLiteral("icon/%1.png").arg(453 + k));
    }
}

void handCursor()
{
    QImage img = iconCanvas(32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath hand;
    // Pointing finger with its tip at (9, 1), then the folded fingers and the palm.
    hand.addRoundedRect(QRectF(7, 1, 5, 14), 2.5, 2.5);
    hand.addRoundedRect(QRectF(11.5, 8, 4.5, 9), 2.2, 2.2);
    hand.addRoundedRect(QRectF(15.5, 9, 4.5, 8.5), 2.2, 2.2);
    hand.addRoundedRect(QRectF(19.5, 10, 4.5, 8), 2.2, 2.2);
    hand.addRoundedRect(QRectF(7, 12, 17, 12), 4, 4);
    QPainterPath thumb;
    thumb.addRoundedRect(QRectF(2, 12, 9, 4.5), 2.2, 2.2);
    QTransform t;
    // Moving out, turning and moving back rotates the thumb by 40 degrees about (6.5, 14), near
    // its own middle, instead of about the image's corner.
    t.translate(6.5, 14);
    t.rotate(40);
    t.translate(-6.5, -14);
    hand = hand.united(t.map(thumb)).simplified();
    p.setPen(QPen(Qt::black, 1.2));
    p.setBrush(Qt::white);
    p.drawPath(hand);
    save(img, QStringLiteral("cursor/460.png"));
}

// Whiteboard tool bar 422: fourteen 20 x 20 images on white (the bar masks white), in the bar's
// order: brush, pencil, wave, line, vertical, horizontal, rectangle, filled rectangle, circle,
// filled circle, undo, redo, undo all, redo all.
void pencilShape(QPainter& p, const QPointF& tip, const QColor& body, double len)
{
    p.save();
    // The origin moves to the tip and the x axis then points up to the right, so everything below
    // is laid out along x from 0. The tip therefore lies exactly at the given point, which the
    // cursors need for their hot spots.
    p.translate(tip);
    p.rotate(-45);
    QPolygonF point;
    point << QPointF(0, 0) << QPointF(4.5, -2.2) << QPointF(4.5, 2.2);
    p.setPen(QPen(kInk, 0.8));
    p.setBrush(QColor(236, 206, 150));
    p.drawPolygon(point);
    p.setBrush(kInk);
    p.drawPolygon(QPolygonF() << QPointF(0, 0) << QPointF(1.6, -0.8) << QPointF(1.6, 0.8));
    p.setBrush(body);
    // The body begins where the wooden point ends, so the whole pencil is 4.5 + len long.
    p.drawRect(QRectF(4.5, -2.2, len, 4.4));
    p.restore();
}

void curvedArrow(QPainter& p, const QRectF& r, bool left, bool twice, const QColor& c)
{
    p.save();
    // Only the left-pointing form is laid out below. For the other one x becomes twice the centre
    // minus x, so in a box 20 wide a point at 5 lands at 15.
    if (!left) {
        p.translate(r.center().x() * 2, 0);
        p.scale(-1, 1);
    }
    p.setPen(QPen(c, 1.8, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    path.moveTo(r.left() + 5, r.top() + 8);
    path.cubicTo(QPointF(r.left() + 9, r.top() + 3), QPointF(r.right() - 3, r.top() + 5),
                 QPointF(r.right() - 4, r.bottom() - 4));
    p.drawPath(path);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // The second head sits 4.5 further along, which marks the variants that apply to everything.
    for (int k = 0; k < (twice ? 2 : 1); ++k) {
        const double x = r.left() + 5 + k * 4.5;
        QPolygonF head;
        head << QPointF(x - 4, r.top() + 8) << QPointF(x + 2.5, r.top() + 4)
             << QPointF(x + 2.5, r.top() + 12);
        p.drawPolygon(head);
    }
    p.restore();
}

void whiteboardTools()
{
    const QColor ink = kBlueDark;
    QImage img = strip(20, 20, 14, [&](QPainter& p, int i, QRectF r) {
        // From here each tool is drawn in coordinates from 0 to 20; strip restores the painter
        // after the cell, which takes the translation back.
        p.translate(r.topLeft());
        const QRectF box(0, 0, 20, 20);
        p.setBrush(Qt::NoBrush);
        QPen pen(ink, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        switch (i) {
        case 0: // a broad, light marker stroke and the marker
            p.setPen(QPen(QColor(255, 180, 180), 5, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(3, 16), QPointF(11, 13));
            pencilShape(p, QPointF(3, 17), kRed, 9);
            break;
        case 1:
            pencilShape(p, QPointF(3, 17), kAmber, 11);
            break;
        case 2: {
            p.setPen(pen);
            QPolygonF wave;
            // The points step 3.2 to the right from 2 to 18 and alternate between y = 8 and y =
            // 13.
            for (int k = 0; k < 6; ++k)
                wave << QPointF(2 + k * 3.2, k % 2 == 0 ? 8 : 13);
            p.drawPolyline(wave);
            break;
        }
        case 3:
            p.setPen(pen);
            p.drawLine(QPointF(3, 17), QPointF(17, 3));
            break;
        case 4:
            p.setPen(pen);
            p.drawLine(QPointF(10, 2.5), QPointF(10, 17.5));
            break;
        case 5:
            p.setPen(pen);
            p.drawLine(QPointF(2.5, 10), QPointF(17.5, 10));
            break;
        // The outline and the filled form share their geometry; the brush stays empty from above
        // unless this is the filled one.
        case 6:
        case 7:
            p.setPen(QPen(ink, 1.5));
            if (i == 7)
                p.setBrush(kBlue);
            p.drawRect(QRectF(3.5, 5.5, 13, 9));
            break;
        case 8:
        case 9:
            p.setPen(QPen(ink, 1.5));
            if (i == 9)
                p.setBrush(kBlue);
            p.drawEllipse(QRectF(3, 4.5, 14, 11));
            break;
        default:
            // The last four come from two choices: 10 and 12 point left for undo, 11 and 13 right
            // for redo, and from 12 on the arrow has two heads and is red.
            curvedArrow(p, box, i == 10 || i == 12, i >= 12, i >= 12 ? kRedDark : kGreenDark);
            break;
        }
    });
    save(img, QStringLiteral("bitmap/422.png"));

    // Colour box 324, 41 x 17: the five pen colours and the drop-down mark.
    QImage box = canvas(41, 17, kFace);
    QPainter p(&box);
    const QColor colours[5] = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255),
                               QColor(255, 255, 0), QColor(0, 255, 255)};
    p.setPen(QPen(kShadow, 1));
    // The squares are drawn before antialiasing is switched on, so their edges stay crisp. A step
    // of 6 puts them at 2, 8, 14, 20 and 26, and the outline of the last ends at 31, just before
    // the mark at 33.
    for (int k = 0; k < 5; ++k) {
        p.setBrush(colours[k]);
        p.drawRect(QRect(2 + k * 6, 4, 5, 9));
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawPolygon(QPolygonF() << QPointF(33, 7) << QPointF(39, 7) << QPointF(36, 11));
    save(box, QStringLiteral("bitmap/324.png"));
}

// Drawing cursors, 32 x 32, pointing at their hot spots: the pen tip at (2, 29) for the brush
// (465), the pencil (463) and the wave line (461); the centre (15, 15) of a cross for the lines
// and shapes (464).
void whiteboardCursors()
{
    for (int id : {465, 463}) {
        QImage img = iconCanvas(32);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        // The scale also moves the tip: (1.4, 20) becomes (2.03, 29), which is the hot spot. A
        // change of the factor needs a new tip position to keep the two together.
        p.scale(1.45, 1.45);
        pencilShape(p, QPointF(1.4, 20), id == 465 ? kRed : kAmber, 12);
        save(img, QStringLiteral("cursor/%1.png").arg(id));
    }
    {
        QImage img = iconCanvas(32);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::black, 1.4));
        QPolygonF wave;
        for (int k = 0; k < 5; ++k)
            wave << QPointF(2 + k * 4, k % 2 == 0 ? 29 : 24);
        // The wave is drawn before the scale is set, so its first point stays at (2, 29), the hot
        // spot. The pencil after it ends up with its tip at (7.2, 24), close to the wave's first
        // crest.
        p.drawPolyline(wave);
        p.scale(1.2, 1.2);
        pencilShape(p, QPointF(6, 20), kTeal, 10);
        save(img, QStringLiteral("cursor/461.png"));
    }
    QImage img = iconCanvas(32);
    QPainter p(&img);
    // A white pass 3 wide and then a black one 1 wide give the cross a light rim, so it can be
    // seen on dark and on light drawings. All arms get their white before any black, so no rim
    // covers a line.
    for (int pass = 0; pass < 2; ++pass) {
        p.setPen(QPen(pass == 0 ? Qt::white : Qt::black, pass == 0 ? 3 : 1));
        // The arms stop 3 pixels from (15, 15) on every side, which leaves the point being aimed
        // at visible.
        p.drawLine(15, 4, 15, 12);
        p.drawLine(15, 18, 15, 26);
        p.drawLine(4, 15, 12, 15);
        p.drawLine(18, 15, 26, 15);
    }
    save(img, QStringLiteral("cursor/464.png"));
}

// The whiteboard page's seven buttons, 27 x 23 on the button face: load into the whiteboard,
// clear, document password, open a file, delete a document, my documents, friends' documents.
// Each has its disabled look in greys; the two pane toggles also a raised and a sunken look.
void whiteboardPageButtons()
{
    // Draws the face, the bevel if the look has one, and then the picture. The picture learns of
    // the disabled look only through the colour it receives.
    auto button = [](int id, int look, const std::function<void(QPainter&, const QColor&)>& draw) {
        // look 0 normal, 1 disabled, 2 raised, 3 sunken
        QImage img = canvas(27, 23, kFace);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        // Light comes from the upper left: raised has light top and left edges with dark ones
        // opposite, and sunken swaps them. The other two looks stay flat.
        if (look == 2 || look == 3) {
            p.setPen(look == 2 ? kLight : kShadow);
            p.drawLine(0, 0, 26, 0);
            p.drawLine(0, 0, 0, 22);
            p.setPen(look == 2 ? kShadow : kLight);
            p.drawLine(26, 0, 26, 22);
            p.drawLine(0, 22, 26, 22);
        }
        // A sunken button's picture moves one pixel right and down; the bevel is already drawn and
        // stays in place.
        if (look == 3)
            p.translate(1, 1);
        // kGrey doubles as the sign for disabled: the pictures below compare their colour with it
        // and replace their accents by grey. A normal look must therefore never be drawn in kGrey.
        draw(p, look == 1 ? kGrey : kBlueDark);
        save(img, QStringLiteral("bitmap/%1.png").arg(id));
    };
    auto board = [](QPainter& p, const QColor& c) {
        p.setPen(QPen(c, 1.2));
        p.setBrush(QColor(250, 250, 250));
        p.drawRect(QRectF(5.5, 4.5, 16, 12));
        p.drawLine(QPointF(13.5, 16.5), QPointF(10, 20.5));
        p.drawLine(QPointF(13.5, 16.5), QPointF(17, 20.5));
    };
    const auto load = [&](QPainter& p, const QColor& c) {
        // Load and clear share the board and add only their own mark, so a change to it shows in
        // both.
        board(p, c);
        arrow(p, QPointF(13.5, 6.5), QPointF(13.5, 14), c == kGrey ? kGrey : kGreen, 1.6);
    };
    const auto clear = [&](QPainter& p, const QColor& c) {
        board(p, c);
        p.setPen(Qt::NoPen);
        p.setBrush(c == kGrey ? kGrey : kRed);
        p.drawRoundedRect(QRectF(9, 8, 9, 5), 1.5, 1.5);
    };
    const auto key = [](QPainter& p, const QColor& c) {
        p.setPen(QPen(c == kGrey ? kGrey : kAmber.darker(130), 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(5, 7, 7, 7));
        p.drawLine(QPointF(12, 10.5), QPointF(22, 10.5));
        p.drawLine(QPointF(19, 10.5), QPointF(19, 14));
        p.drawLine(QPointF(21.5, 10.5), QPointF(21.5, 13));
    };
    const auto folder = [](QPainter& p, const QColor& c) {
        p.setPen(QPen(c == kGrey ? kGrey : kAmber.darker(150), 1));
        // The fill is a lighter grey than the outline, so the folder keeps its shape when
        // disabled.
        p.setBrush(c == kGrey ? QColor(210, 210, 210) : kAmber);
        QPolygonF f;
        f << QPointF(4.5, 6.5) << QPointF(10, 6.5) << QPointF(12, 8.5) << QPointF(22.5, 8.5)
          << QPointF(22.5, 18.5) << QPointF(4.5, 18.5);
        p.drawPolygon(f);
    };
    const auto remove = [](QPainter& p, const QColor& c) {
        document(p, QRectF(3, 1, 21, 21), c);
        // The cross goes over the lower right of the page and is drawn last so that it stays on
        // top.
        p.setPen(QPen(c == kGrey ? kGrey : kRed, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(14, 12), QPointF(21, 19));
        p.drawLine(QPointF(21, 12), QPointF(14, 19));
    };
    const auto mine = [](QPainter& p, const QColor& c) {
        document(p, QRectF(1, 1, 21, 21), c);
        person(p, QRectF(14, 10, 11, 11), c == kGrey ? kGrey : kTeal);
    };
    const auto friends = [](QPainter& p, const QColor& c) {
        document(p, QRectF(1, 1, 21, 21), c);
        person(p, QRectF(11, 10, 9, 9), c == kGrey ? kGrey : kGreen);
        // The second friend overlaps the first and is a darker green, which keeps the two figures
        // apart.
        person(p, QRectF(17, 11, 9, 9), c == kGrey ? kGrey : kGreenDark);
    };
    // The numbers follow no rule, so each pair of number and look is written out: the open button
    // has normal 251 and disabled 250, and the toggles 261 and 260 have looks 2 and 3 but no
    // disabled one.
    button(262, 0, load);
    button(275, 1, load);
    button(263, 0, clear);
    button(276, 1, clear);
    button(264, 0, key);
    button(277, 1, key);
    button(251, 0, folder);
    button(250, 1, folder);
    button(201, 0, remove);
    button(278, 1, remove);
    button(261, 0, mine);
    button(267, 2, mine);
    button(268, 3, mine);
    button(260, 0, friends);
    button(265, 2, friends);
    button(266, 3, friends);
}

} // namespace

// The chat's formatting bar, 4 of 20 x 16 on the button face (masked by RGB(192,192,192)):
// bold, italic, underline and the text colour (a letter over a colour bar).
void formatBarImages()
{
    save(strip(
             20, 16, 4,
             [](QPainter& p, int i, QRectF r) {
                 QFont f(QStringLiteral("DejaVu Serif"));
                 // A size in pixels keeps the letters within the 16 pixel cell whatever the
                 // resolution.
                 f.setPixelSize(13);
                 f.setBold(i == 0 || i == 3);
                 f.setItalic(i == 1);
                 f.setUnderline(i == 2);
                 p.setFont(f);
                 p.setPen(kInk);
                 const QString letter[] = {QStringLiteral("B"), QStringLiteral("I"),
                                           QStringLiteral("U"), QStringLiteral("A")};
                 if (i == 3) {
                     // The letter moves up by 3 to make room for the bar, which covers y = 12 to
                     // 15 of the cell.
                     p.drawText(r.adjusted(0, -3, 0, -3), Qt::AlignCenter, letter[i]);
                     p.fillRect(QRectF(r.left() + 4, r.bottom() - 4, 12, 3), kRed);
                 } else {
                     p.drawText(r, Qt::AlignCenter, letter[i]);
                 }
             },
             kFace),
         QStringLiteral("bitmap/420.png"));
}

// The chat tool bar, 23 x 20 on white: save, print, background colour, urgent, delete all; the
// hot strip has the first four only.
void chatToolBar(int id, bool hot)
{
    const QColor ink = hot ? kBlue : kInk;
    // The hot strip has one cell less, so its drawing never reaches case 4.
    save(strip(23, 20, hot ? 4 : 5,
               [&](QPainter& p, int i, QRectF r) {
                   p.translate(r.topLeft());
                   // This pen outlines every image that does not set its own; the exclamation mark
                   // turns it off and the cross replaces it after the page is drawn.
                   p.setPen(QPen(ink, 1.2));
                   switch (i) {
                   case 0: // a floppy
                       p.setBrush(hot ? kBlue : kBlueDark);
                       p.drawRect(QRectF(5, 3, 13, 14));
                       // The paper is 250 and not 255 because this strip's white becomes
                       // transparent: pure white here would turn into a hole in the picture.
                       p.setBrush(QColor(250, 250, 250));
                       p.drawRect(QRectF(8, 3, 7, 5));
                       break;
                   case 1: // a printer with its sheet
                       p.setBrush(QColor(250, 250, 250));
                       p.drawRect(QRectF(7, 2, 9, 7));
                       p.setBrush(hot ? kGrey : kGreyDark);
                       p.drawRect(QRectF(3, 8, 17, 7));
                       p.setBrush(QColor(250, 250, 250));
                       p.drawRect(QRectF(7, 13, 9, 5));
                       break;
                   case 2: // three light swatches
                       p.setBrush(QColor(240, 255, 240));
                       p.drawRect(QRectF(3, 4, 6, 12));
                       p.setBrush(QColor(240, 240, 255));
                       p.drawRect(QRectF(9, 4, 6, 12));
                       p.setBrush(QColor(255, 230, 230));
                       p.drawRect(QRectF(15, 4, 6, 12));
                       break;
                   case 3: // a red exclamation mark
                       p.setPen(Qt::NoPen);
                       p.setBrush(hot ? kRed : kRedDark);
                       p.drawEllipse(QPointF(11.5, 10), 8, 8);
                       p.setBrush(QColor(250, 250, 250));
                       // The bar and the dot span x = 10 to 13, centred on the disc at 11.5, with
                       // a gap of 2 between them.
                       p.drawRect(QRectF(10, 4, 3, 8));
                       p.drawRect(QRectF(10, 14, 3, 2));
                       break;
                   case 4: // a cross over a page
                       p.setBrush(QColor(250, 250, 250));
                       p.drawRect(QRectF(5, 2, 12, 16));
                       p.setPen(QPen(kRedDark, 2.2));
                       p.drawLine(QPointF(7, 6), QPointF(15, 14));
                       p.drawLine(QPointF(15, 6), QPointF(7, 14));
                       break;
                   }
               }),
         QStringLiteral("bitmap/%1.png").arg(id));
}

int main(int argc, char** argv)
{
    // Text drawing needs Qt's font system, which exists only once the application object does; it
    // must come before the first image with letters.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: draw_artwork <output folder>\n");
        return 2;
    }
    // Must be set before the calls below. They do not depend on one another, so their order is
    // free.
    g_out = QString::fromLocal8Bit(argv[1]);
    toolBar(424, false);
    toolBar(427, true);
    tabImages();
    presenceImages();
    callButtons();
    partnerPhoto();
    logImages();
    recordButtons();
    formatBarImages();
    chatToolBar(222, false);
    chatToolBar(223, true);
    loginLogo();
    appIcon();
    statusIcons();
    handCursor();
    // Besides the tool strip 422 this also writes the colour box 324.
    whiteboardTools();
    whiteboardCursors();
    whiteboardPageButtons();
    return 0;
}
