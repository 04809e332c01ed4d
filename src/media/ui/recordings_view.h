// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The widgets of the recordings page: the peers that have recordings, the selected peer's
// recordings, and the player's strip with its position and volume knobs. They only show and
// report; RecordingFeature does the work.

#include "media/voice_recording.h"
#include "res/ui_language.h"

#include <QIcon>
#include <QListWidget>
#include <QTreeWidget>
#include <QWidget>

#include <filesystem>
#include <optional>

class QMenu;

namespace norvelo {

// The texts of one recording's row: name, size, start and length.
struct RecordingRowTexts {
    QString name;
    QString size;
    QString start;
    QString duration;
};

// "20KB" for 20,500 bytes: kilobytes rounded to the nearest.
QString RecordingSizeText(std::uint64_t bytes);
// "2024:3:5 7:8:9": year, month, day, hour, minute, second without leading zeros.
QString RecordingStartText(const RecordingTime& start);
// "1:2:5" for 3,725,000 ms: hours, minutes, seconds.
QString RecordingDurationText(std::uint32_t ms);
// The row of a recording file; none when it cannot be opened. A file too short for its header
// shows its size only.
std::optional<RecordingRowTexts> RecordingRow(const std::filesystem::path& file);

// The texts of the page that follow the language: the four column headers, the recordings'
// menu (Play, Delete) and the peers' menu (Delete).
QString RecordingColumnTitle(int column, UiLanguage lang);
QString RecordingMenuPlay(UiLanguage lang);
QString RecordingMenuDelete(UiLanguage lang);

// The peers with recordings (949): one row per peer folder, with the peer image.
class CRecordUserList final : public QListWidget {
    Q_OBJECT
public:
    explicit CRecordUserList(QWidget* parent = nullptr);

    void setPeers(const std::vector<std::string>& peers);
    // Adds the peer's row unless there is one; returns it.
    QListWidgetItem* addPeer(const QString& peer);
    QListWidgetItem* rowOf(const QString& peer) const;
    QString selectedPeer() const;
    void setLanguage(UiLanguage lang);
    QMenu* menu() const { return m_menu; }

signals:
    void deleteRequested(const QString& peer);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QIcon m_peerImage; // cut once, shown on every row
    QMenu* m_menu = nullptr;
    QAction* m_delete = nullptr;
};

// The selected peer's recordings (1064): name, size, start and length.
class CFileList final : public QTreeWidget {
    Q_OBJECT
public:
    explicit CFileList(QWidget* parent = nullptr);

    void setRecordings(const std::vector<std::filesystem::path>& files);
    QString selectedName() const;
    void setLanguage(UiLanguage lang);
    QMenu* menu() const { return m_menu; }

signals:
    // A double click: whatever plays gives way to this recording.
    void playRequested();
    // The menu's Play: this recording plays unless one is open already.
    void menuPlayRequested();
    void deleteRequested();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QMenu* m_menu = nullptr;
    QAction* m_play = nullptr;
    QAction* m_delete = nullptr;
};

// The player's strip (1063), in its own coordinates: the position strip along the top row
// (knob on a scale of 0 to 393) and the volume track at the right of the lower row (knob 0 to
// 43). Pressing and dragging a knob moves it; releasing the position knob asks for a seek.
class PlayerPanel final : public QWidget {
    Q_OBJECT
public:
    explicit PlayerPanel(QWidget* parent = nullptr);

    void setProgress(int progress);
    int progress() const { return m_progress; }
    void setVolumeKnob(int knob);
    int volumeKnob() const { return m_volumeKnob; }
    bool draggingPosition() const { return m_draggingPosition; }

    // The position under x in a strip `width` wide, held to 0..393.
    static int progressFromX(int x, int width);
    static int positionKnobX(int width, int progress);
    static int volumeKnobX(int width, int knob);
    // The knob under x on the volume track, held to 0..43.
    static int volumeFromX(int x, int width);
    static bool inPositionStrip(int x, int y, int width);
    static bool inVolumeTrack(int x, int y, int width);

signals:
    // The knob moves while held; the pump must not move it meanwhile.
    void positionDragged(int progress);
    void positionReleased(int progress);
    void volumeChanged(int knob);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int m_progress = 0;
    int m_volumeKnob = 30;
    bool m_draggingPosition = false;
    bool m_draggingVolume = false;
};

} // namespace norvelo
