// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/mci_player.h"

#include <QMessageBox>

#include <cerrno>

namespace norvelo {

CMciPlayer::CMciPlayer(std::unique_ptr<SoundOutput> output, QObject* parent)
    : QObject(parent)
    , m_player(std::make_unique<SoundPlayer>(std::move(output)))
{}

CMciPlayer::~CMciPlayer()
{
    Close();
    // The player's thread is joined here, while this object can still take its notice.
    m_player.reset();
}

int CMciPlayer::Play(QWidget* window, const QString& path)
{
    Close();
    m_window = window;
    if (++m_lastId == 0)
        ++m_lastId; // 0 means no sound open
    const std::uint32_t id = m_lastId;
    auto started = m_player->play(path.toStdString(), false, [this, id](const SoundEnd& end) {
        // From the player's thread: the rest happens on the window's.
        m_playerCalls.post([this, id, end] { onEnded(id, end); });
    });
    if (!started) {
        const int code = started.error().code != 0 ? started.error().code : EIO;
        ShowError(window, code, QString::fromStdString(started.error().message));
        return code;
    }
    m_deviceId = id;
    return 0;
}

int CMciPlayer::Close()
{
    if (m_deviceId == 0)
        return 0;
    m_deviceId = 0;
    m_player->stop();
    return 0;
}

void CMciPlayer::ShowError(QWidget* parent, int code, const QString& text)
{
    if (code == 0)
        return;
    QMessageBox::warning(parent, QStringLiteral("Norvelo"),
                         text.isEmpty() ? QStringLiteral("UnKnown Error from Norvelo") : text,
                         QMessageBox::Ok);
}

void CMciPlayer::onEnded(std::uint32_t id, SoundEnd end)
{
    if (id != m_deviceId)
        return; // closed, or replaced by a newer sound
    if (end.how == SoundEnd::How::Failed) {
        // The sound could not start on the speaker: say so, and close it again.
        Close();
        ShowError(m_window, EIO, QString::fromStdString(end.error));
    }
    emit ended();
}

} // namespace norvelo
