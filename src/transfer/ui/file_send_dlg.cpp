// SPDX-License-Identifier: GPL-3.0-or-later
#include "transfer/ui/file_send_dlg.h"

#include "controls/control_ids.h"
#include "platform/ui_sink.h"
#include "transfer/ui/transfer_ids.h"
#include "transfer/ui/transfer_texts.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace norvelo {

using namespace transfer;

// Shows the progress of a file being sent to a friend. CreateModeless builds the controls once,
// SetTransfer loads the friend and file for each transfer, and ShowStatus replaces the status line
// as the transfer moves on. Closing resets the bar and posts a message to the main window; nothing
// here stops the transfer itself.
CFileSendDlg::CFileSendDlg(UiSink& mainWindow)
    : TransferDlg(mainWindow)
{}

CFileSendDlg::~CFileSendDlg() = default;

bool CFileSendDlg::CreateModeless()
{
    // The status label marks the controls as built, so repeated calls, such as those from
    // ShowStatus, cost nothing.
    if (m_status)
        return true;
    setWindowTitle(SendCaption(UiLanguage::Japanese));
    auto* grid = new QGridLayout(this);
    makeFileRows({toInt(SendControl::Status), toInt(SendControl::NameLabel),
                  toInt(SendControl::FileName), toInt(SendControl::SizeLabel),
                  toInt(SendControl::FileSize), toInt(SendControl::Progress)});
    m_close = new QPushButton(SendCloseText(m_language), this);
    // Enter presses Close.
    m_close->setDefault(true);
    setControlId(m_close, toInt(SendControl::Close));
    grid->addWidget(m_status, 0, 0, 1, 2);
    grid->addWidget(m_nameLabel, 1, 0);
    grid->addWidget(m_name, 1, 1);
    grid->addWidget(m_sizeLabel, 2, 0);
    grid->addWidget(m_sizeText, 2, 1);
    grid->addWidget(m_progress, 3, 0, 1, 2);
    grid->addWidget(m_close, 4, 1, Qt::AlignRight);
    m_nameLabel->setText(SendNameLabel(m_language));
    m_sizeLabel->setText(SendSizeLabel(m_language));
    connect(m_close, &QPushButton::clicked, this, &CFileSendDlg::OnClose);
    setMinimumWidth(360);
    return true;
}

void CFileSendDlg::SetTransfer(std::u16string peerId, std::u16string fileName, std::uint64_t size)
{
    showFile(std::move(peerId), std::move(fileName), size);
    // With no status, Retranslate falls back to the preparing text, so the last transfer's outcome
    // does not show beside the new file.
    m_shownStatus.reset();
    Retranslate(m_language);
}

void CFileSendDlg::Retranslate(UiLanguage lang)
{
    SetLanguage(lang);
    // Before CreateModeless there are no controls to relabel.
    if (!m_close)
        return;
    setWindowTitle(SendCaption(lang));
    m_nameLabel->setText(SendNameLabel(lang));
    m_sizeLabel->setText(SendSizeLabel(lang));
    m_close->setText(SendCloseText(lang));
    m_status->setText(m_shownStatus ? SendStatusText(*m_shownStatus, peer(), lang)
                                    : SendPreparingText(peer(), lang));
}

void CFileSendDlg::ShowStatus(SendStatus status)
{
    CreateModeless();
    m_shownStatus = status;
    m_status->setText(SendStatusText(status, peer(), m_language));
}

void CFileSendDlg::OnClose()
{
    // The window can serve another transfer, which should not begin with the old percentage.
    m_progress->setValue(0);
    m_mainWindow.post(UiMsg::WM_FILE_SEND_CLOSED, 0, reinterpret_cast<std::intptr_t>(this));
}

} // namespace norvelo
