// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/sound_player.h"
#include "platform/qt/call_queue.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>

namespace norvelo {

// Plays one sound file for a window and tells it when the playback has ended: the options
// dialog's Test buttons. A player of its own, so that trying a sound never cuts off a ring
// of the running program. UI thread.
class CMciPlayer final : public QObject {
    Q_OBJECT
public:
    explicit CMciPlayer(std::unique_ptr<SoundOutput> output, QObject* parent = nullptr);
    ~CMciPlayer() override;

    // Starts the file; `window` hears ended() when it is over and is the parent of any error
    // box. 0 when it started, else the error's code (the box has then been shown). A sound
    // still open is closed first.
    int Play(QWidget* window, const QString& path);
    // Ends the open sound, if any. 0.
    int Close();
    // Nothing for 0; otherwise a box with the error's text (or a general one without it).
    static void ShowError(QWidget* parent, int code, const QString& text);

    // The open sound's number, 0 when none is open.
    std::uint32_t deviceId() const { return m_deviceId; }

signals:
    // The sound started by the last Play has ended (played out, cut off or failed); once
    // per Play, and not after Close.
    void ended();

private:
    void onEnded(std::uint32_t id, SoundEnd end);

    CallQueue m_playerCalls; // from the player's thread
    std::unique_ptr<SoundPlayer> m_player;
    QPointer<QWidget> m_window;
    std::uint32_t m_deviceId = 0;
    std::uint32_t m_lastId = 0;
};

} // namespace norvelo
