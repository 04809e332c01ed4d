// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

namespace norvelo {

// The About box: the application icon, the version text and OK.
class CAboutDlg final : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

} // namespace norvelo
