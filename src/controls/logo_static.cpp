// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/logo_static.h"

#include "res/resource_images.h"

#include <QDesktopServices>
#include <QMouseEvent>

#ifndef NORVELO_HOME_PAGE
// Shows a picture label that turns a left press into a call of the stored opener with the build's
// home address. The scheme check sits in openWebPage(), the default opener, so an opener set in
// its place receives the address without that check.
#define NORVELO_HOME_PAGE "https://norvelo.example/"
#endif

namespace norvelo {

QUrl homePageUrl()
{
    return QUrl(QStringLiteral(NORVELO_HOME_PAGE));
}

bool openWebPage(const QUrl& url)
{
    // The browser gets an address, never a command line, and only a web one.
    if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https"))
        return false;
    return QDesktopServices::openUrl(url);
}

CLogoStatic::CLogoStatic(QWidget* parent)
    : QLabel(parent)
    , m_opener(openWebPage)
{
    setCursor(ResourceImages::cursor(CursorId::Hand));
}

bool CLogoStatic::setBitmap(int bitmapId)
{
    const QImage image = ResourceImages::bitmap(bitmapId);
    // A missing bitmap keeps the picture already shown.
    if (image.isNull())
        return false;
    setPixmap(QPixmap::fromImage(image));
    return true;
}

void CLogoStatic::openHomePage()
{
    // Calling an empty std::function throws, so a click with no opener set does nothing.
    if (m_opener)
        m_opener(homePageUrl());
}

void CLogoStatic::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        openHomePage();
    QLabel::mousePressEvent(event);
}

} // namespace norvelo
