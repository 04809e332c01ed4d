// SPDX-License-Identifier: GPL-3.0-or-later
#include "res/resource_images.h"

#include <QDir>
#include <QFile>
#include <QPainter>

// The resource lives in a static library, whose registration object the linker would drop;
// registering by hand keeps it.
static void initNorveloResources()
{
    static const bool done = [] {
        // Q_INIT_RESOURCE cannot be expanded inside a namespace, so this function stands outside
        // norvelo. The static makes it run once, however often the loaders call it.
        Q_INIT_RESOURCE(norvelo);
        return true;
    }();
    (void)done;
}

namespace norvelo {
namespace {

// Kind "bitmap" and number 421 give :/norvelo/bitmap/421.png.
QString resourcePath(const char* kind, int id)
{
    return QStringLiteral(":/norvelo/%1/%2.png").arg(QLatin1String(kind)).arg(id);
}

} // namespace

QImage ResourceImages::bitmap(int id)
{
    initNorveloResources();
    QImage image(resourcePath("bitmap", id));
    if (image.isNull())
        return image;
    return image.convertToFormat(QImage::Format_ARGB32);
}

QIcon ResourceImages::icon(int id)
{
    initNorveloResources();
    QIcon result;
    const QString single = resourcePath("icon", id);
    // A QIcon can be non-null for a file that does not exist, so this check keeps the icon of an
    // unknown number null.
    if (QFile::exists(single))
        result.addFile(single);
    // Icons drawn at several sizes are stored as <id>_<size>.png.
    const QDir dir(QStringLiteral(":/norvelo/icon"));
    // The underscore keeps icon 301 from also collecting the files of a number such as 3010.
    const QString prefix = QString::number(id) + QLatin1Char('_');
    for (const QString& name : dir.entryList({prefix + QStringLiteral("*.png")}, QDir::Files))
        result.addFile(dir.filePath(name));
    return result;
}

QCursor ResourceImages::cursor(int id)
{
    initNorveloResources();
    const QPixmap pixmap(resourcePath("cursor", id));
    if (pixmap.isNull())
        return QCursor(Qt::PointingHandCursor);
    // Our cursors point with the tip of the index finger.
    return QCursor(pixmap, 9, 1);
}

QCursor ResourceImages::cursor(CursorId id, int hotX, int hotY)
{
    initNorveloResources();
    const QPixmap pixmap(resourcePath("cursor", toInt(id)));
    return pixmap.isNull() ? QCursor(Qt::CrossCursor) : QCursor(pixmap, hotX, hotY);
}

QList<QPixmap> ResourceImages::sliceStrip(const QImage& strip, int width, QRgb mask)
{
    QList<QPixmap> parts;
    if (strip.isNull() || width < 1)
        return parts;
    QImage source = strip.convertToFormat(QImage::Format_ARGB32);
    // The alpha is forced to opaque, so callers may give the mask with or without it.
    const QRgb key = mask | 0xff000000u;
    for (int y = 0; y < source.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(source.scanLine(y));
        for (int x = 0; x < source.width(); ++x) {
            // Only fully opaque pixels are cleared; a translucent pixel of the mask colour stays
            // as it is.
            if ((line[x] | 0xff000000u) == key && qAlpha(line[x]) == 255)
                line[x] = 0;
        }
    }
    // A strip 100 pixels wide cut at 23 gives parts at 0, 23, 46 and 69; the last 8 pixels do not
    // fill a part.
    for (int x = 0; x + width <= source.width(); x += width)
        parts.append(QPixmap::fromImage(source.copy(x, 0, width, source.height())));
    return parts;
}

QList<QPixmap> ResourceImages::strip(int bitmapId, int width, QRgb mask)
{
    return sliceStrip(bitmap(bitmapId), width, mask);
}

QImage ResourceImages::mapSysGreys(const QImage& image, QColor shadow, QColor face, QColor light)
{
    if (image.isNull())
        return image;
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb px = line[x];
            const int alpha = qAlpha(px);
            QColor to;
            // Each pixel is read once and compared by its old colour, so a grey that was just
            // written is never mapped a second time, even if `shadow` equals one of the other two
            // greys. Alpha is masked off, so translucent greys are mapped too.
            switch (px & 0x00ffffffu) {
            case 0x808080u:
                to = shadow;
                break;
            case 0xc0c0c0u:
                to = face;
                break;
            case 0xdfdfdfu:
                to = light;
                break;
            default:
                continue;
            }
            line[x] = qRgba(to.red(), to.green(), to.blue(), alpha);
        }
    }
    return out;
}

} // namespace norvelo
