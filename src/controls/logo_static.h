// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>
#include <QUrl>

#include <functional>

namespace norvelo {

// The product's home page, a setting of the build (NORVELO_HOME_PAGE). Only http and https
// addresses are ever opened.
QUrl homePageUrl();

// Opens an http(s) address in the desktop's browser; false for any other scheme.
bool openWebPage(const QUrl& url);

// A logo picture that shows the hand cursor (cursor 460) and opens the home page on a left click
// (a double click arrives as a second press). The login dialog's logo.
class CLogoStatic : public QLabel {
    Q_OBJECT
public:
    using UrlOpener = std::function<bool(const QUrl&)>;

    explicit CLogoStatic(QWidget* parent = nullptr);

    // The picture, by bitmap number; false when it is missing.
    bool setBitmap(int bitmapId);

    // Replaces the browser call (tests). The default is openWebPage().
    void setUrlOpener(UrlOpener opener) { m_opener = std::move(opener); }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void openHomePage();

    UrlOpener m_opener;
};

} // namespace norvelo
