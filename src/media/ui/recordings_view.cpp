// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/ui/recordings_view.h"

#include "controls/control_ids.h"
#include "controls/ui_text.h"
#include "media/voice_message_player.h"
#include "res/resource_ids.h"
#include "res/resource_images.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <fstream>

namespace norvelo {

namespace fs = std::filesystem;

namespace {

using Texts = UiText;

// The index is the column number. kColumnWidths and the row texts in CFileList::setRecordings
// follow the same order, so a column moved here has to move in all three places.
constexpr Texts kColumns[4] = {
    {"文件名", "File Name", "ファイル名前"},
    {"大小", "Size", "サイズ"},
    {"录音开始日期", "Start Time", "録音開始時間"},
    {"录音时间", "Recording Time", "録音期間"},
};
constexpr Texts kPlay{"再生", "Play", "プレイ"};
constexpr Texts kDelete{"清除", "Delete", "削除"};

constexpr int kColumnWidths[4] = {120, 60, 130, 100};
// The selected row's fill on both lists.
const QColor kSelectedFill(192, 245, 215);

// Works on a copy of the view's palette, so nothing changes until it is set back. The inactive
// group gets the same colours, which keeps the selected row black on light green while the window
// is not the active one.
void paintSelection(QAbstractItemView* view)
{
    QPalette p = view->palette();
    p.setColor(QPalette::Highlight, kSelectedFill);
    p.setColor(QPalette::HighlightedText, Qt::black);
    p.setColor(QPalette::Inactive, QPalette::Highlight, kSelectedFill);
    p.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::black);
    view->setPalette(p);
}

// The image each peer row shows; the last of the strip when it has fewer.
QIcon peerImage()
{
    const auto images = ResourceImages::strip(toInt(BitmapId::PresenceImages), 18, 0xffffffffu);
    // An empty strip gives a null icon and the rows show their text alone. Without this return the
    // index below would be -1.
    if (images.isEmpty())
        return {};
    return QIcon(images[std::min<qsizetype>(5, images.size() - 1)]);
}

} // namespace

// Adding half a kilobyte before the division does the rounding: 511 bytes give 0KB, 512 give 1KB,
// and 20,500 become 21,012 / 1024 = 20KB.
QString RecordingSizeText(std::uint64_t bytes)
{
    return QString::number((bytes + 512) / 1024) + QStringLiteral("KB");
}

// Each arg() fills the lowest marker still left, so the calls must stay in the order year to
// second.
QString RecordingStartText(const RecordingTime& t)
{
    return QStringLiteral("%1:%2:%3 %4:%5:%6")
        .arg(t.year)
        .arg(t.month)
        .arg(t.day)
        .arg(t.hour)
        .arg(t.minute)
        .arg(t.second);
}

// Part seconds are dropped, and hours are not wrapped at 24. 3,599,999 ms is 3,599 whole seconds
// and reads 0:59:59; one millisecond more reads 1:0:0.
QString RecordingDurationText(std::uint32_t ms)
{
    const std::uint32_t seconds = ms / 1000 % 3600;
    return QStringLiteral("%1:%2:%3").arg(ms / 3600000).arg(seconds / 60).arg(seconds % 60);
}

std::optional<RecordingRowTexts> RecordingRow(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    // Both checks are needed: the stream tells whether the file can be opened, the error code
    // whether its size could be read. Using the error code form also keeps file_size from throwing
    // on a file that has just gone.
    if (!in || ec)
        return std::nullopt;
    RecordingRowTexts row;
    row.name = QString::fromStdString(file.filename().string());
    row.size = RecordingSizeText(size);
    std::array<std::uint8_t, kRecordingHeaderBytes> header{};
    // A short read fails the whole condition, so a partly filled header is never decoded and start
    // and duration stay empty.
    if (in.read(reinterpret_cast<char*>(header.data()), header.size())) {
        const auto h = RecordingHeader::decode(header);
        row.start = RecordingStartText(h.start);
        row.duration = RecordingDurationText(h.durationMs);
    }
    return row;
}

QString RecordingColumnTitle(int column, UiLanguage lang)
{
    if (column < 0 || column >= 4)
        return {};
    return PickText(kColumns[column], lang);
}

QString RecordingMenuPlay(UiLanguage lang)
{
    return PickText(kPlay, lang);
}

QString RecordingMenuDelete(UiLanguage lang)
{
    return PickText(kDelete, lang);
}

// ---------------------------------------------------------------- peers

CRecordUserList::CRecordUserList(QWidget* parent)
    : QListWidget(parent)
    , m_peerImage(peerImage())
{
    setControlId(this, ControlId::RecordUserList);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIconSize(QSize(18, 18));
    setUniformItemSizes(true);
    paintSelection(this);
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("_RecordUserList"));
    m_delete = m_menu->addAction(QString());
    // The peer is read when Delete is chosen, not when the menu opens. contextMenuEvent has made
    // the clicked row current by then; with no row selected nothing is sent.
    connect(m_delete, &QAction::triggered, this, [this] {
        const QString peer = selectedPeer();
        if (!peer.isEmpty())
            emit deleteRequested(peer);
    });
    // Has to follow the creation of the action, whose text it sets.
    setLanguage(UiLanguage::Japanese);
}

// clear() deletes the old rows, so pointers from addPeer or rowOf and the selection do not survive
// this call. A name given twice still gets one row, because addPeer looks for it first.
void CRecordUserList::setPeers(const std::vector<std::string>& peers)
{
    clear();
    for (const auto& p : peers)
        addPeer(QString::fromStdString(p));
}

QListWidgetItem* CRecordUserList::addPeer(const QString& peer)
{
    if (QListWidgetItem* row = rowOf(peer))
        return row;
    // Constructing the item with the list as parent appends it and hands it to the list, which
    // deletes it.
    auto* row = new QListWidgetItem(m_peerImage, peer, this);
    row->setSizeHint(QSize(0, 20));
    return row;
}

// Compares the whole text, case included; null when no row matches.
QListWidgetItem* CRecordUserList::rowOf(const QString& peer) const
{
    for (int i = 0; i < count(); ++i)
        if (item(i)->text() == peer)
            return item(i);
    return nullptr;
}

QString CRecordUserList::selectedPeer() const
{
    const auto rows = selectedItems();
    return rows.isEmpty() ? QString() : rows.front()->text();
}

void CRecordUserList::setLanguage(UiLanguage lang)
{
    m_delete->setText(RecordingMenuDelete(lang));
}

void CRecordUserList::contextMenuEvent(QContextMenuEvent* event)
{
    QListWidgetItem* row = itemAt(event->pos());
    if (!row)
        return;
    // Selects the clicked row first, since the menu's Delete works on the selection. A click
    // beside the rows has already returned and leaves the selection alone.
    setCurrentItem(row);
    m_menu->popup(event->globalPos());
}

// ---------------------------------------------------------------- recordings

CFileList::CFileList(QWidget* parent)
    : QTreeWidget(parent)
{
    setControlId(this, ControlId::RecordingsList);
    // The columns must exist before the loop below, as a width set for a missing column is
    // ignored.
    setColumnCount(4);
    setRootIsDecorated(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformRowHeights(true);
    setTextElideMode(Qt::ElideRight);
    for (int c = 0; c < 4; ++c)
        setColumnWidth(c, kColumnWidths[c]);
    header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    paintSelection(this);
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("_SoundPlay"));
    m_play = m_menu->addAction(QString());
    m_delete = m_menu->addAction(QString());
    connect(m_play, &QAction::triggered, this, &CFileList::menuPlayRequested);
    connect(m_delete, &QAction::triggered, this, &CFileList::deleteRequested);
    // The item and column of the double click are dropped. None of the three signals names a
    // recording, so a handler has to ask selectedName().
    connect(this, &QTreeWidget::itemDoubleClicked, this, &CFileList::playRequested);
    setLanguage(UiLanguage::Japanese);
}

// A file without a row is skipped, so row numbers need not match positions in the given vector.
// The selection is lost with the old rows.
void CFileList::setRecordings(const std::vector<fs::path>& files)
{
    clear();
    for (const auto& f : files) {
        const auto row = RecordingRow(f);
        if (!row)
            continue;
        auto* item = new QTreeWidgetItem(this, {row->name, row->size, row->start, row->duration});
        item->setSizeHint(0, QSize(0, 20));
    }
}

// Column 0 holds the file name without its folder; the list keeps no paths. Empty when nothing is
// selected.
QString CFileList::selectedName() const
{
    const auto rows = selectedItems();
    return rows.isEmpty() ? QString() : rows.front()->text(0);
}

void CFileList::setLanguage(UiLanguage lang)
{
    QStringList titles;
    for (int c = 0; c < 4; ++c)
        titles << RecordingColumnTitle(c, lang);
    setHeaderLabels(titles);
    m_play->setText(RecordingMenuPlay(lang));
    m_delete->setText(RecordingMenuDelete(lang));
}

void CFileList::contextMenuEvent(QContextMenuEvent* event)
{
    if (QTreeWidgetItem* row = itemAt(viewport()->mapFrom(this, event->pos())))
        setCurrentItem(row);
    // The menu acts on the selection, so it also opens when no row was hit, as long as one is
    // selected.
    if (selectedItems().isEmpty())
        return;
    m_menu->popup(event->globalPos());
}

// ---------------------------------------------------------------- player strip

PlayerPanel::PlayerPanel(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("playerPanel"));
    // Without tracking, move events arrive only while a button is held, which is all that dragging
    // needs.
    setMouseTracking(false);
}

// Emits nothing, so moving the knob from code is not reported as a drag. An unchanged value skips
// the repaint, which matters for a caller that sets it repeatedly.
void PlayerPanel::setProgress(int progress)
{
    progress = std::clamp(progress, 0, kProgressScale);
    if (progress == m_progress)
        return;
    m_progress = progress;
    update();
}

void PlayerPanel::setVolumeKnob(int knob)
{
    m_volumeKnob = std::clamp(knob, 0, kVolumeKnobRange);
    update();
}

// In a strip 408 wide the divisor is 393, one step per pixel: x 10 gives 0, x 206 gives 196, x 403
// gives 393. The width check keeps the divisor above zero.
int PlayerPanel::progressFromX(int x, int width)
{
    if (width <= 15)
        return 0;
    return std::clamp((x - 10) * kProgressScale / (width - 15), 0, kProgressScale);
}

// At width 408 progress 0 is drawn at 8 and 200 at 208. From 385 up the knob stays at 393, so the
// progress cannot be worked back from where it is drawn.
int PlayerPanel::positionKnobX(int width, int progress)
{
    const int room = std::max(0, width - 15);
    return std::min(room, room * std::clamp(progress, 0, kProgressScale) / kProgressScale + 8);
}

// The left edge of a knob 6 wide, whose middle lies where volumeFromX reads the same value. At
// width 408 knob 30 starts at 385, and x 388 reads as 30.
int PlayerPanel::volumeKnobX(int width, int knob)
{
    return knob + width - 53;
}

int PlayerPanel::volumeFromX(int x, int width)
{
    return std::clamp(x - (width - 50), 0, kVolumeKnobRange);
}

bool PlayerPanel::inPositionStrip(int x, int y, int width)
{
    return x > 8 && x < width - 5 && y >= 1 && y < 25;
}

// The bounds are exclusive: at width 408 a press counts from x 359 to 400, giving 1 to 42. The
// ends 0 and 43 are reached by dragging on past the track.
bool PlayerPanel::inVolumeTrack(int x, int y, int width)
{
    return x > width - 50 && x < width - 7 && y > 51 && y < 71;
}

void PlayerPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int w = width();
    // Top row: the position groove and the part already played.
    p.fillRect(QRect(0, 0, w, 25), QColor(232, 240, 236));
    p.fillRect(QRect(0, 25, w, 45), QColor(244, 248, 246));
    p.setPen(QColor(170, 190, 180));
    p.drawLine(0, 25, w, 25);
    const QRect groove(8, 11, std::max(0, w - 16), 5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 210, 205));
    p.drawRoundedRect(groove, 2, 2);
    const int knob = positionKnobX(w, m_progress);
    p.setBrush(QColor(80, 170, 120));
    // In a very narrow strip the knob can lie left of 8, hence the floor at zero.
    p.drawRoundedRect(QRect(8, 11, std::max(0, knob - 8), 5), 2, 2);
    p.setBrush(QColor(40, 110, 80));
    p.drawEllipse(QRect(knob - 3, 8, 12, 12));
    // Lower row, right: the volume wedge and its knob.
    const int left = w - 50;
    QPolygon wedge;
    wedge << QPoint(left, 64) << QPoint(w - 7, 64) << QPoint(w - 7, 52);
    p.setBrush(QColor(200, 210, 205));
    p.drawPolygon(wedge);
    const int vx = volumeKnobX(w, m_volumeKnob);
    p.setBrush(QColor(40, 110, 80));
    p.drawRect(QRect(vx, 52, 6, 14));
}

// The two zones share no y, so one press starts at most one drag. The knob jumps to the pointer at
// once, and the signal carries the value after clamping.
void PlayerPanel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    if (inPositionStrip(at.x(), at.y(), width())) {
        m_draggingPosition = true;
        setProgress(progressFromX(at.x(), width()));
        emit positionDragged(m_progress);
    } else if (inVolumeTrack(at.x(), at.y(), width())) {
        m_draggingVolume = true;
        setVolumeKnob(volumeFromX(at.x(), width()));
        emit volumeChanged(m_volumeKnob);
    }
}

void PlayerPanel::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const QPoint at = event->position().toPoint();
    // The zones are not tested again, so a drag goes on when the pointer leaves the strip; the
    // conversions hold the value in range.
    if (m_draggingPosition) {
        setProgress(progressFromX(at.x(), width()));
        emit positionDragged(m_progress);
    } else if (m_draggingVolume) {
        setVolumeKnob(volumeFromX(at.x(), width()));
        emit volumeChanged(m_volumeKnob);
    }
}

void PlayerPanel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_draggingVolume = false;
    if (!m_draggingPosition)
        return;
    // Cleared before the signal, so a handler that asks draggingPosition() already gets false. The
    // volume needs no signal here because each press and move has reported it.
    m_draggingPosition = false;
    setProgress(progressFromX(event->position().toPoint().x(), width()));
    emit positionReleased(m_progress);
}

} // namespace norvelo
