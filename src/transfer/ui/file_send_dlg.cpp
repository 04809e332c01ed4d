// SPDX-License-Identifier: GPL-3.0-or-later
#include "transfer/ui/file_send_dlg.h"

#include "controls/control_ids.h"
#include "platform/ui_sink.h"
#include "transfer/ui/transfer_ids.h"
#include "transfer/ui/transfer_texts.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace norvelo {

using namespace transfer;

CFileSendDlg::CFileSendDlg(UiSink& mainWindow)
    : m_mainWindow(mainWindow)
{}

CFileSendDlg::~CFileSendDlg() = default;

namespace {

QLabel* blueStatusLine(QWidget* parent)
{
    auto* label = new QLabel(parent);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor(0, 0, 255));
    label->setPalette(pal);
    label->setAutoFillBackground(false);
    label->setWordWrap(true);
    return label;
}

} // namespace

bool CFileSendDlg::CreateModeless()
{
    if (m_status)
        return true;
    setWindowTitle(SendCaption(UiLanguage::Japanese));
    auto* grid = new QGridLayout(this);
    m_status = blueStatusLine(this);
    m_nameLabel = new QLabel(this);
    m_name = new QLabel(this);
    m_sizeLabel = new QLabel(this);
    m_sizeText = new QLabel(this);
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_close = new QPushButton(SendCloseText(m_language), this);
    m_close->setDefault(true);
    setControlId(m_status, toInt(SendControl::Status));
    setControlId(m_nameLabel, toInt(SendControl::NameLabel));
    setControlId(m_name, toInt(SendControl::FileName));
    setControlId(m_sizeLabel, toInt(SendControl::SizeLabel));
    setControlId(m_sizeText, toInt(SendControl::FileSize));
    setControlId(m_progress, toInt(SendControl::Progress));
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
    CreateModeless();
    m_peerId = std::move(peerId);
    m_fileName = std::move(fileName);
    m_size = size;
    const QString peer = QString::fromStdU16String(m_peerId);
    m_name->setText(QString::fromStdU16String(m_fileName));
    m_sizeText->setText(SizeText(size));
    setWindowTitle(SendCaption(m_language));
    m_nameLabel->setText(SendNameLabel(m_language));
    m_sizeLabel->setText(SendSizeLabel(m_language));
    m_close->setText(SendCloseText(m_language));
    m_status->setText(SendPreparingText(peer, m_language));
    m_progress->setValue(0);
}

void CFileSendDlg::ShowStatus(SendStatus status)
{
    CreateModeless();
    m_status->setText(SendStatusText(status, QString::fromStdU16String(m_peerId), m_language));
}

void CFileSendDlg::SetProgress(int percent)
{
    CreateModeless();
    m_progress->setValue(std::clamp(percent, 0, 100));
}

void CFileSendDlg::OnClose()
{
    m_progress->setValue(0);
    m_mainWindow.post(UiMsg::WM_FILE_SEND_CLOSED, 0, reinterpret_cast<std::intptr_t>(this));
}

QString CFileSendDlg::statusText() const
{
    return m_status ? m_status->text() : QString();
}

int CFileSendDlg::progress() const
{
    return m_progress ? m_progress->value() : 0;
}

void CFileSendDlg::closeEvent(QCloseEvent* event)
{
    // The window stays: the main window hides it once the transfer is told to end.
    event->ignore();
    OnClose();
}

void CFileSendDlg::reject()
{
    OnClose();
}

} // namespace norvelo
