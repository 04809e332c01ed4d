// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/ui/camera_select_dlg.h"

#include "media/ui/video_ids.h"
#include "media/ui/video_texts.h"
#include "res/resource_images.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace norvelo {

// Lets the user pick one camera from a combo box and confirm or cancel. The rows are added in the
// order of `cameras`, so a row number is also an index into that vector. Only onOk() writes
// m_index, so a cancelled dialog still reports -1.
CCameraSelect::CCameraSelect(const std::vector<std::string>& cameras, UiLanguage lang,
                             QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(CameraSelectTitle(lang));
    setWindowIcon(ResourceImages::icon(IconId::Application));
    m_combo = new QComboBox(this);
    m_combo->setObjectName(QStringLiteral("ctl_%1").arg(toInt(VideoControl::CameraCombo)));
    m_combo->setMinimumWidth(240);
    for (const std::string& name : cameras)
        m_combo->addItem(QString::fromStdString(name));
    if (m_combo->count() > 0)
        m_combo->setCurrentIndex(0);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(CameraSelectOk(lang), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("ctl_1"));
    ok->setDefault(true);
    QPushButton* cancel =
        buttons->addButton(CameraSelectCancel(lang), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("ctl_2"));
    connect(ok, &QPushButton::clicked, this, &CCameraSelect::onOk);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_combo);
    layout->addWidget(buttons);
}

void CCameraSelect::onOk()
{
    // Stored before accept(), so whoever is told of the acceptance already finds the row in
    // index(). An empty combo box gives -1, the same as cancelling.
    m_index = m_combo->currentIndex();
    accept();
}

} // namespace norvelo
