// SPDX-License-Identifier: GPL-3.0-or-later
#include "whiteboard/ui/page_rasterizer.h"

#include "media/bmp_file.h"
#include "whiteboard/packed_dib.h"
#include "whiteboard/pdf_pages.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTextDocument>
#include <QTextOption>
#include <QUrl>

#include <cstring>

namespace norvelo {

namespace {

// Text files above this are not laid out: they would far exceed the page limit anyway.
constexpr qint64 kMaxTextBytes = 16 * 1024 * 1024;
constexpr int kTextMargin = 80; // about 15 mm on the A4 page
constexpr int kTextPixelSize = 22;

bool isOfficeName(const QString& path)
{
    static const char* const kSuffixes[] = {"doc", "docx", "ppt", "pptx", "xls", "xlsx",
                                            "odt", "odp",  "ods", "odg",  "rtf"};
    const QString suffix = QFileInfo(path).suffix().toLower();
    for (const char* s : kSuffixes)
        if (suffix == QLatin1String(s))
            return true;
    return false;
}

// One zero byte rules text out. ASCII text stored as UTF-16 is full of them and does not count; an
// empty head does.
bool looksLikeText(QByteArrayView head)
{
    return !head.contains('\0');
}

// A set error marks failure, with zero pages. Success leaves the error empty and carries the page
// count.
RasterResult failed(RasterError error, QString detail = {})
{
    return RasterResult{0, error, std::move(detail)};
}

// One page as the print side writes it: 24-bit rows, white where the page is transparent.
bool writePage(const QImage& page, const std::filesystem::path& folder, int index)
{
    QImage rgb(page.size(), QImage::Format_RGB888);
    rgb.fill(Qt::white);
    {
        // The painter has to end before the pixels are read below, hence the block.
        QPainter painter(&rgb);
        painter.drawImage(0, 0, page);
    }
    RgbImage image(rgb.width(), rgb.height());
    // Rows are copied one at a time because QImage pads its scan lines to 4 bytes: 1131 pixels
    // take 3393 bytes in a line of 3396.
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(image.row(y), rgb.constScanLine(y), image.stride());
    return writeBmpFile(PageBitmapPath(folder, index), image).ok();
}

RasterResult rasterizeImage(const QString& path, const std::filesystem::path& folder,
                            const RasterOptions& options)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // The size is known before any pixel is read: a picture that claims a huge size is refused
    // before memory is asked for it.
    if (size.isValid() &&
        (size.width() > kMaxDibSide || size.height() > kMaxDibSide ||
         static_cast<std::uint64_t>(size.width()) * static_cast<std::uint64_t>(size.height()) >
             kMaxDibPixels))
        return failed(RasterError::Unreadable, QStringLiteral("picture too large"));
    // Scaling in the reader lets formats that support it avoid the full-size image: 4000 x 3000
    // becomes 1600 x 1200 at the default maxSide. The box is square, so a picture turned by
    // setAutoTransform still fits.
    if (size.isValid() && (size.width() > options.maxSide || size.height() > options.maxSide))
        reader.setScaledSize(size.scaled(options.maxSide, options.maxSide, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        return failed(RasterError::Unreadable, reader.errorString());
    // A reader that could not tell the size beforehand was not scaled above, so the decoded image
    // is measured again. Smaller pictures keep their size.
    if (image.width() > options.maxSide || image.height() > options.maxSide)
        image = image.scaled(options.maxSide, options.maxSide, Qt::KeepAspectRatio,
                             Qt::SmoothTransformation);
    if (!writePage(image, folder, 0))
        return failed(RasterError::PageFailed);
    return RasterResult{1, std::nullopt, {}};
}

QString decodeText(const QByteArray& bytes)
{
    // One invalid sequence sends the whole file to the system encoding. Plain ASCII passes as
    // UTF-8; a lone 0xE9 byte does not.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    // Not UTF-8: the user's locale is the best guess left.
    QStringDecoder local(QStringDecoder::System);
    return local.decode(bytes);
}

RasterResult rasterizeText(const QString& path, const std::filesystem::path& folder,
                           const RasterOptions& options, const std::atomic_bool& cancel)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failed(RasterError::Unreadable, file.errorString());
    // Checked before readAll(), so that an oversized file is not loaded into memory.
    if (file.size() > kMaxTextBytes)
        return failed(RasterError::TooManyPages);
    const QByteArray bytes = file.readAll();
    const int width = std::min(kTextPageWidth, options.maxSide);
    const int height = std::min(kTextPageHeight, options.maxSide);

    QTextDocument doc;
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(kTextPixelSize);
    doc.setDefaultFont(font);
    QTextOption wrap;
    // A word wider than the line is broken inside, so long unbroken strings stay on the page.
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    doc.setDefaultTextOption(wrap);
    doc.setDocumentMargin(kTextMargin);
    doc.setPlainText(decodeText(bytes));
    // The page size makes the layout break the text into pages, so it must be set before
    // pageCount() is asked.
    doc.setPageSize(QSizeF(width, height));
    const int pages = doc.pageCount();
    // The count is known before the first bitmap is written, so a text with too many pages leaves
    // none behind.
    if (pages > options.maxPages)
        return failed(RasterError::TooManyPages);
    for (int p = 0; p < pages; ++p) {
        if (cancel)
            return failed(RasterError::Cancelled);
        QImage page(width, height, QImage::Format_RGB32);
        page.fill(Qt::white);
        {
            QPainter painter(&page);
            painter.setRenderHint(QPainter::TextAntialiasing);
            // The document is one tall strip, and page p is the band starting at p * height. For p
            // = 2 and a height of 1600, document rows 3200 to 4799 land on image rows 0 to 1599.
            // The clip is in document coordinates and keeps the neighbouring pages out.
            painter.translate(0, -p * height);
            QAbstractTextDocumentLayout::PaintContext context;
            context.clip = QRectF(0, p * height, width, height);
            // The page is white whatever the desktop theme, so the text colour is fixed here
            // instead of taken from the default palette.
            context.palette.setColor(QPalette::Text, Qt::black);
            painter.setClipRect(context.clip);
            doc.documentLayout()->draw(&painter, context);
        }
        if (!writePage(page, folder, p))
            return failed(RasterError::PageFailed);
    }
    return RasterResult{pages, std::nullopt, {}};
}

RasterResult rasterizePdf(const QString& path, const std::filesystem::path& folder,
                          const RasterOptions& options, const std::atomic_bool& cancel)
{
    // The cancel flag is read once, before rendering starts, as RenderPdfPages() is not given it.
    if (cancel)
        return failed(RasterError::Cancelled);
    const auto pages = RenderPdfPages(std::filesystem::path(path.toStdString()), folder,
                                      std::min(options.maxPages, kMaxPdfPages));
    if (!pages)
        return failed(RasterError::Unreadable, QString::fromStdString(pages.error().message));
    return RasterResult{pages.value(), std::nullopt, {}};
}

// Converts to PDF in the subfolder "office" and hands the result to rasterizePdf(), which puts the
// bitmaps in `folder` itself. The subfolder, profile included, is removed after rendering; the
// earlier error returns leave it to the caller, who removes `folder`.
RasterResult rasterizeOffice(const QString& path, const std::filesystem::path& folder,
                             const RasterOptions& options, const std::atomic_bool& cancel)
{
    if (options.officeProgram.isEmpty())
        return failed(RasterError::NoOfficeConverter);
    const QString work = QString::fromStdString((folder / "office").string());
    if (!QDir().mkpath(work))
        return failed(RasterError::ConversionFailed, work);
    // Its own profile, so that a LibreOffice the user has open neither blocks nor takes the job;
    // an absolute input path, so that a name starting with "-" is no option.
    const QString profile = QUrl::fromLocalFile(work + QStringLiteral("/profile")).toString();
    const QString input = QFileInfo(path).absoluteFilePath();
    QProcess soffice;
    // Merged so that readAll() below gives both normal output and error text as the detail of a
    // failed conversion.
    soffice.setProcessChannelMode(QProcess::MergedChannels);
    soffice.start(options.officeProgram,
                  {QStringLiteral("--headless"), QStringLiteral("--norestore"),
                   QStringLiteral("--nolockcheck"),
                   QStringLiteral("-env:UserInstallation=") + profile,
                   QStringLiteral("--convert-to"), QStringLiteral("pdf"),
                   QStringLiteral("--outdir"), work, input});
    if (!soffice.waitForStarted())
        return failed(RasterError::ConversionFailed, soffice.errorString());
    int waited = 0;
    // Waiting in steps of 200 ms lets a cancel be noticed soon; the default limit of 120000 ms is
    // 600 steps.
    while (!soffice.waitForFinished(200)) {
        waited += 200;
        if (cancel || waited >= options.officeTimeoutMs) {
            soffice.kill();
            soffice.waitForFinished(5000);
            return failed(cancel ? RasterError::Cancelled : RasterError::ConversionFailed,
                          QStringLiteral("LibreOffice did not finish"));
        }
    }
    // LibreOffice replaces the last suffix of the input name, hence completeBaseName():
    // notes.v2.docx becomes notes.v2.pdf.
    const QString pdf =
        work + QLatin1Char('/') + QFileInfo(path).completeBaseName() + QStringLiteral(".pdf");
    if (soffice.exitStatus() != QProcess::NormalExit || !QFileInfo::exists(pdf))
        return failed(RasterError::ConversionFailed,
                      QString::fromLocal8Bit(soffice.readAll()).trimmed());
    RasterResult result = rasterizePdf(pdf, folder, options, cancel);
    QDir(work).removeRecursively();
    return result;
}

} // namespace

// The order matters. The PDF signature beats the name. Office suffixes come before the content
// checks because an RTF file is plain text and would end up as Text. Text comes last because it
// asks for no more than the absence of zero bytes.
FileKind DetectFileKind(const QString& path, QByteArrayView head)
{
    if (head.startsWith("%PDF-"))
        return FileKind::Pdf;
    if (isOfficeName(path))
        return FileKind::Office;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly) && !QImageReader::imageFormat(&file).isEmpty())
        return FileKind::Image;
    if (looksLikeText(head))
        return FileKind::Text;
    return FileKind::Unknown;
}

QString FindOfficeProgram()
{
    return QStandardPaths::findExecutable(QStringLiteral("soffice"));
}

RasterResult RasterizeFile(const QString& path, const std::filesystem::path& folder,
                           const RasterOptions& options, const std::atomic_bool& cancel)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failed(RasterError::Unreadable, file.errorString());
    const QByteArray head = file.read(4096);
    file.close();
    switch (DetectFileKind(path, head)) {
    case FileKind::Pdf:
        return rasterizePdf(path, folder, options, cancel);
    case FileKind::Office:
        return rasterizeOffice(path, folder, options, cancel);
    case FileKind::Image: {
        // Unreadable alone leads to the second attempt as text; a bitmap that could not be written
        // is returned as PageFailed.
        RasterResult image = rasterizeImage(path, folder, options);
        // A text that merely starts like a picture format is still text.
        if (image.error == RasterError::Unreadable && looksLikeText(head))
            return rasterizeText(path, folder, options, cancel);
        return image;
    }
    case FileKind::Text:
        return rasterizeText(path, folder, options, cancel);
    case FileKind::Unknown:
        break;
    }
    return failed(RasterError::UnknownKind);
}

} // namespace norvelo
