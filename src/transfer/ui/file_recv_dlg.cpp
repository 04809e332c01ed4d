// SPDX-License-Identifier: GPL-3.0-or-later
#include "transfer/ui/file_recv_dlg.h"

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

// Presents a friend's offer and lets the user choose where the file goes. CreateModeless builds
// the controls once, PrepareReceive resets them for each offer, and ShowStatus follows the
// receive. The file dialog and the start of the receive are reached through the two seams. Cancel
// only tells the main window and changes nothing here.
CFileRecvDlg::CFileRecvDlg(UiSink& mainWindow, Seams seams)
    : TransferDlg(mainWindow)
    , m_seams(std::move(seams))
{}

CFileRecvDlg::~CFileRecvDlg() = default;

bool CFileRecvDlg::CreateModeless()
{
    // The status label doubles as the mark that the controls exist; a second pass would make them
    // all again.
    if (m_status)
        return true;
    auto* grid = new QGridLayout(this);
    makeFileRows({toInt(RecvControl::Status), toInt(RecvControl::NameLabel),
                  toInt(RecvControl::FileName), toInt(RecvControl::SizeLabel),
                  toInt(RecvControl::FileSize), toInt(RecvControl::Progress)});
    m_folderLabel = new QLabel(this);
    m_save = new QPushButton(this);
    m_cancel = new QPushButton(this);
    setControlId(m_folderLabel, toInt(RecvControl::FolderLabel));
    setControlId(m_save, toInt(RecvControl::Save));
    setControlId(m_cancel, toInt(RecvControl::Cancel));
    grid->addWidget(m_status, 0, 0, 1, 3);
    grid->addWidget(m_nameLabel, 1, 0);
    grid->addWidget(m_name, 1, 1, 1, 2);
    grid->addWidget(m_sizeLabel, 2, 0);
    grid->addWidget(m_sizeText, 2, 1, 1, 2);
    grid->addWidget(m_folderLabel, 3, 0, 1, 2);
    grid->addWidget(m_save, 3, 2);
    grid->addWidget(m_progress, 4, 0, 1, 3);
    grid->addWidget(m_cancel, 5, 2);
    connect(m_save, &QPushButton::clicked, this, &CFileRecvDlg::OnSave);
    connect(m_cancel, &QPushButton::clicked, this, &CFileRecvDlg::OnCancel);
    setMinimumWidth(380);
    return true;
}

void CFileRecvDlg::PrepareReceive(std::u16string peerId, std::u16string fileName,
                                  std::uint64_t size)
{
    showFile(std::move(peerId), std::move(fileName), size);
    m_fileChosen = false;
    m_save->setEnabled(true);
    // Cleared before Retranslate, which would otherwise show the previous offer's last status for
    // the new friend. Retranslate also turns a button left at "OK" back into Cancel.
    m_shownStatus.reset();
    Retranslate(m_language);
    ShowStatus(RecvStatus::Preparing);
}

void CFileRecvDlg::Retranslate(UiLanguage lang)
{
    SetLanguage(lang);
    if (!m_cancel)
        return;
    setWindowTitle(RecvCaption(lang));
    m_cancel->setText(RecvCancelText(lang));
    m_save->setText(RecvSaveText(lang));
    m_folderLabel->setText(RecvFolderLabel(lang));
    m_nameLabel->setText(RecvNameLabel(lang));
    m_sizeLabel->setText(RecvSizeLabel(lang));
    // Comes last: after a finished receive the button was just set to Cancel above, and ShowStatus
    // makes it "OK" again.
    if (m_shownStatus)
        ShowStatus(*m_shownStatus);
}

void CFileRecvDlg::OnSave()
{
    // OnSave is public, so the disabled button alone would not stop a second choice for the same
    // offer. Without both seams it does nothing.
    if (m_fileChosen || !m_seams.chooseSavePath || !m_seams.saveTo)
        return;
    const QString chosen = m_seams.chooseSavePath(QString::fromStdU16String(m_fileName));
    if (chosen.isEmpty())
        return;
    // A file that cannot be made leaves the offer open: Save can be pressed again.
    if (!m_seams.saveTo(std::filesystem::path(chosen.toStdU16String())).empty())
        return;
    m_fileChosen = true;
    m_save->setEnabled(false);
}

void CFileRecvDlg::OnCancel()
{
    m_mainWindow.send(UiMsg::WM_FILE_RECV_CLOSED, 0, reinterpret_cast<std::intptr_t>(this));
}

void CFileRecvDlg::ShowStatus(RecvStatus status)
{
    // Makes the controls if this is the first call; the lines below need them.
    CreateModeless();
    m_shownStatus = status;
    m_status->setText(RecvStatusText(status, peer(), m_language));
    if (status == RecvStatus::Received)
        m_cancel->setText(QStringLiteral("OK"));
}

bool CFileRecvDlg::saveEnabled() const
{
    return m_save && m_save->isEnabled();
}
QString CFileRecvDlg::cancelText() const
{
    return m_cancel ? m_cancel->text() : QString();
}

} // namespace norvelo
