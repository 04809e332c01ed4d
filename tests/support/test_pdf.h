// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QString>

namespace norvelo::test {

// An A4 PDF of `pages` pages, each saying its number, as a program would print it; gives the
// path back.
inline QString MakeTestPdf(const QString& path, int pages,
                           QPageLayout::Orientation orientation = QPageLayout::Portrait)
{
    QPdfWriter pdf(path);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageOrientation(orientation);
    QPainter painter(&pdf);
    for (int p = 0; p < pages; ++p) {
        if (p > 0)
            pdf.newPage();
        painter.drawText(300, 300, QStringLiteral("page %1").arg(p + 1));
    }
    return path;
}

} // namespace norvelo::test
