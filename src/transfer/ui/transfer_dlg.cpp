// SPDX-License-Identifier: GPL-3.0-or-later
#include "transfer/ui/transfer_dlg.h"

#include "controls/control_ids.h"
#include "transfer/ui/transfer_texts.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>

#include <algorithm>

namespace norvelo {

// Holds the rows, the current file and the close handling that the two transfer windows share. A
// derived window makes its rows with makeFileRows, and showFile fills them for each new transfer.
// Closing by the title bar or Escape ends in closeRequested and leaves the window open until
// someone hides it.
TransferDlg::TransferDlg(UiSink& mainWindow)
    : m_mainWindow(mainWindow)
{}

TransferDlg::~TransferDlg() = default;

void TransferDlg::makeFileRows(const RowIds& ids)
{
    m_status = new QLabel(this);
    QPalette pal = m_status->palette();
    pal.setColor(QPalette::WindowText, QColor(0, 0, 255));
    m_status->setPalette(pal);
    m_status->setWordWrap(true);
    m_nameLabel = new QLabel(this);
    m_name = new QLabel(this);
    m_sizeLabel = new QLabel(this);
    m_sizeText = new QLabel(this);
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    setControlId(m_status, ids.status);
    setControlId(m_nameLabel, ids.nameLabel);
    setControlId(m_name, ids.name);
    setControlId(m_sizeLabel, ids.sizeLabel);
    setControlId(m_sizeText, ids.size);
    setControlId(m_progress, ids.progress);
}

void TransferDlg::showFile(std::u16string peerId, std::u16string fileName, std::uint64_t size)
{
    // The row pointers stay null until the controls are built, so this must come first. It runs
    // again for every transfer, so an implementation has to accept controls that already exist.
    CreateModeless();
    m_peerId = std::move(peerId);
    m_fileName = std::move(fileName);
    m_name->setText(QString::fromStdU16String(m_fileName));
    m_sizeText->setText(transfer::SizeText(size));
    m_progress->setValue(0);
}

void TransferDlg::SetProgress(int percent)
{
    CreateModeless();
    // QProgressBar ignores a value outside its range and would keep the old one; clamped, 120
    // shows as 100 and -5 as 0.
    m_progress->setValue(std::clamp(percent, 0, 100));
}

QString TransferDlg::statusText() const
{
    return m_status ? m_status->text() : QString();
}

int TransferDlg::progress() const
{
    return m_progress ? m_progress->value() : 0;
}

void TransferDlg::closeEvent(QCloseEvent* event)
{
    // An accepted close event would let Qt hide the window before the main window has heard of it.
    event->ignore();
    closeRequested();
}

void TransferDlg::reject()
{
    // QDialog::reject is not called, because it would hide the dialog at once and bypass
    // closeRequested.
    closeRequested();
}

} // namespace norvelo
