// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/about_dlg.h"

#include "controls/control_ids.h"
#include "res/resource_images.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace norvelo {

// Builds the whole About box in its constructor: icon and version text side by side, and below
// them an OK button that closes the dialog through accept().
CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Norvelo"));
    auto* icon = new QLabel(this);
    icon->setPixmap(ResourceImages::icon(IconId::Application).pixmap(32, 32));
    auto* text = new QLabel(QStringLiteral("Norvelo Version 1.0.1.0"), this);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    setControlId(ok, ControlId::DialogOk);
    // Enter presses the default button.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    // Made without a parent; addLayout() hands it to the outer layout, which owns it from then on.
    auto* row = new QHBoxLayout;
    row->addWidget(icon);
    row->addWidget(text, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(ok, 0, Qt::AlignRight);
}

} // namespace norvelo
