// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/ui/recording_feature.h"

#include "client/client.h"
#include "controls/record_button.h"
#include "media/ui/recordings_view.h"
#include "media/voice_message_player.h"
#include "media/voice_recording.h"
#include "platform/log.h"
#include "shell/main_pages.h"
#include "shell/norvelo_dlg.h"

#include <QEvent>
#include <QMessageBox>

#include <chrono>
#include <system_error>

namespace norvelo {

namespace fs = std::filesystem;

namespace {

// Runs the recordings page: it lists peers and their files, plays and deletes them, and records
// the current call. The Record button only changes the shared RecordingRequest value; the recorder
// starts in recordingRequested() and stops there or when the call-end message arrives. Playback
// goes through m_selectedPath, which is kept apart from the selection in the list. The widgets are
// made in windowReady(), so methods that may run without them test their pointers first.
constexpr const char* kTag = "recording";
// The system's own texts, the same in every language.
constexpr const char* kFolderCreateError = "Direcory Create Error";
constexpr const char* kDeleteError = "Cann't delete file!";

// The states of the recording request that the Record button and the polling step share.
enum class RecordState : int { NoCall = 0, Talking = 1, Record = 2, Stop = 3 };

constexpr int toInt(RecordState s)
{
    return static_cast<int>(s);
}

// A peer id as a folder name; anything outside ASCII fails the id check that follows.
std::string peerIdText(const std::u16string& id)
{
    std::string text;
    for (char16_t c : id)
        text.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return text;
}

} // namespace

RecordingFeature::RecordingFeature(CNorveloDlg& window, Client& client, ErrorSink errors)
    : m_window(window)
    , m_client(client)
    , m_errors(std::move(errors))
{}

std::vector<UiMsg> RecordingFeature::handledMessages() const
{
    return {UiMsg::WM_STOP_CALL_RECORDING, UiMsg::WM_PLAYER_CHANGED};
}

std::intptr_t RecordingFeature::handleUiMessage(const UiMessage& message)
{
    // Only two messages are handled, so whatever is not this one is taken as the end of a recorded
    // call.
    if (message.msg == UiMsg::WM_PLAYER_CHANGED) {
        // The knob follows the player unless the user holds it.
        if (m_panel && !m_panel->draggingPosition())
            m_panel->setProgress(m_client.player().progress());
        return 0;
    }
    // The call has ended while its partner was being recorded.
    stopRecording();
    // stopRecording() refreshes the list only when something was written, so it is read again here
    // whatever the outcome.
    listRecordings();
    showRecordState();
    return 0;
}

void RecordingFeature::windowReady()
{
    m_page = m_window.recordingsPage();
    // Without a page the widget pointers stay null and no signal is connected; recording itself
    // can still run.
    if (!m_page)
        return;
    m_peers = new CRecordUserList;
    m_files = new CFileList;
    m_panel = new PlayerPanel;
    m_page->setRecordUsers(m_peers);
    m_page->setRecordings(m_files);
    m_page->setPlayerPanel(m_panel);
    m_page->installEventFilter(this);

    // The folder is made now so that recordings have a place; without it the page still works.
    const fs::path folder = m_client.recordingsFolder();
    std::error_code ec;
    // create_directory() makes only the last level of the path, so a missing parent folder ends in
    // this error too.
    if (!fs::is_directory(folder, ec) && (!fs::create_directory(folder, ec) || ec)) {
        Log(LogLevel::Warning, kTag, folder.string() + " cannot be made: " + ec.message());
        showError(kFolderCreateError);
    }
    // Filled before the selection signals are connected, so this does not list recordings yet.
    m_peers->setPeers(ListRecordingPeers(folder));
    languageChanged(m_window.language());

    connect(m_peers, &QListWidget::itemSelectionChanged, this, [this] { listRecordings(); });
    connect(m_peers, &CRecordUserList::deleteRequested, this,
            [this](const QString& peer) { deletePeer(peer); });
    connect(m_files, &QTreeWidget::itemSelectionChanged, this, [this] { recordingSelected(); });
    connect(m_files, &CFileList::playRequested, this, [this] {
        // A pump step in progress would restart the message under the player's feet.
        if (!m_client.player().pumpBusy())
            playSelected();
    });
    // The menu stores the row's path and goes straight to play(), without the StopPlayback() that
    // playSelected() does first.
    connect(m_files, &CFileList::menuPlayRequested, this, [this] {
        recordingSelected();
        play();
    });
    connect(m_files, &CFileList::deleteRequested, this, [this] { deleteSelectedRecording(); });
    connect(m_page->playButton, &QAbstractButton::clicked, this, [this] { play(); });
    connect(m_page->pauseButton, &QAbstractButton::clicked, this, [this] { pause(); });
    connect(m_page->stopButton, &QAbstractButton::clicked, this, [this] { stop(); });
    connect(m_page->recordButton, &QAbstractButton::clicked, this, [this] { toggleRecording(); });
    // While the knob is held, only the progress value follows it; SeekPlayback() waits for the
    // release. The dragging flag is set on the player before its progress is changed.
    connect(m_panel, &PlayerPanel::positionDragged, this, [this](int progress) {
        m_client.player().setDraggingPosition(true);
        m_client.player().setProgress(progress);
    });
    connect(m_panel, &PlayerPanel::positionReleased, this, [this](int progress) {
        VoiceMessagePlayer& player = m_client.player();
        player.setDraggingPosition(false);
        player.setProgress(progress);
        player.SeekPlayback(progress, kProgressScale);
    });
    connect(m_panel, &PlayerPanel::volumeChanged, this,
            [this](int knob) { m_client.player().SetPlaybackVolume(knob, kVolumeKnobRange); });
    // The signal reports later moves of the knob, so its starting position is handed to the player
    // once by hand.
    m_client.player().SetPlaybackVolume(m_panel->volumeKnob(), kVolumeKnobRange);
    showRecordState();
}

// May come before windowReady() or without a page, hence the checks. windowReady() calls it itself
// to give new widgets their first language.
void RecordingFeature::languageChanged(UiLanguage lang)
{
    if (m_files)
        m_files->setLanguage(lang);
    if (m_peers)
        m_peers->setLanguage(lang);
}

bool RecordingFeature::eventFilter(QObject* watched, QEvent* event)
{
    // The page shown again lists the selected peer's recordings as they stand now.
    if (watched == m_page && event->type() == QEvent::Show)
        listRecordings();
    // The base class returns false, so the page still receives the event.
    return QObject::eventFilter(watched, event);
}

void RecordingFeature::recordingRequested(int state)
{
    // Only Record and Stop act on the recorder; the other states just bring the button up to date.
    if (state == toInt(RecordState::Record))
        startRecording();
    else if (state == toInt(RecordState::Stop))
        stopRecording();
    showRecordState();
}

void RecordingFeature::callStatusShown(int /*kind*/)
{
    // A call that starts or ends puts the request back to talking or to no call.
    showRecordState();
}

// Talking becomes Record, Record becomes Stop and Stop becomes Record. The swaps are tried until
// one succeeds, and the order matters: from Stop, the second swap puts Record, and the third is
// skipped, which would otherwise turn it back into Stop at once.
void RecordingFeature::toggleRecording()
{
    auto& request = m_client.engine().uiRequests.RecordingRequest;
    // Each step compares and swaps, so a call ending meanwhile (which puts 0) is never undone.
    const bool toggled = request.replace(toInt(RecordState::Talking), toInt(RecordState::Record)) ||
                         request.replace(toInt(RecordState::Stop), toInt(RecordState::Record)) ||
                         request.replace(toInt(RecordState::Record), toInt(RecordState::Stop));
    if (!toggled && request.peek() != toInt(RecordState::NoCall))
        request.touch();
    showRecordState();
}

// The button shows the shared request and not its own last click, so it also comes up when a call
// ends.
void RecordingFeature::showRecordState()
{
    if (m_page)
        m_page->recordButton->setForcedDown(m_client.engine().uiRequests.RecordingRequest.peek() ==
                                            toInt(RecordState::Record));
}

void RecordingFeature::startRecording()
{
    const std::string peer = peerIdText(m_client.partnerId());
    auto path = NextRecordingPath(m_client.recordingsFolder(), peer);
    // Covers both a folder that cannot be used and a partner whose id is no valid peer id. The
    // recorder is not started in either case.
    if (!path) {
        Log(LogLevel::Warning, kTag, "not recording: " + path.error().message);
        // A folder that cannot be made has its own short text; a foreign id is only logged.
        if (IsRecordingPeerId(peer))
            showError(kRecordingCreateError);
        return;
    }
    showPeer(peer);
    m_client.recorder().start(path.value(), RecordingTime::Local(std::chrono::system_clock::now()),
                              VoiceRecorder::Clock::now());
    Log(LogLevel::Info, kTag, "recording to " + path->string());
}

void RecordingFeature::stopRecording()
{
    const std::string peer = peerIdText(m_client.partnerId());
    auto written = m_client.recorder().stop(VoiceRecorder::Clock::now());
    if (!written) {
        Log(LogLevel::Error, kTag, "recording lost: " + written.error().message);
        showError(written.error().message);
        return;
    }
    // Success alone does not mean there is a file to show: with a false value the page is left as
    // it is, and a partner id that fails the check gets no row.
    if (written.value() && IsRecordingPeerId(peer))
        showPeer(peer);
}

void RecordingFeature::showPeer(const std::string& peer)
{
    if (!m_peers)
        return;
    QListWidgetItem* row = m_peers->addPeer(QString::fromStdString(peer));
    // Selecting the row that is already current changes no selection and so sends no signal; the
    // list is then refreshed directly.
    if (m_peers->currentItem() != row)
        m_peers->setCurrentItem(row); // lists the recordings through the selection
    else
        listRecordings();
}

void RecordingFeature::listRecordings()
{
    if (!m_files || !m_peers)
        return;
    const std::string peer = m_peers->selectedPeer().toStdString();
    // With no peer selected the list is emptied, not left showing the files of the last one.
    m_files->setRecordings(peer.empty() ? std::vector<fs::path>{}
                                        : ListRecordings(m_client.recordingsFolder(), peer));
}

void RecordingFeature::recordingSelected()
{
    const QString name = m_files->selectedName();
    const std::string peer = m_peers->selectedPeer().toStdString();
    // With nothing selected the earlier path is kept, so play() can still use it after the list
    // has been refreshed. The peer text becomes part of a path, so it has to pass the id check
    // first.
    if (name.isEmpty() || !IsRecordingPeerId(peer))
        return;
    m_selectedPath = m_client.recordingsFolder() / peer / name.toStdString();
}

void RecordingFeature::play()
{
    // Empty until a recording has been selected, and again after a deletion.
    if (m_selectedPath.empty())
        return;
    if (!m_client.player().StartPlayback(m_selectedPath))
        Log(LogLevel::Warning, kTag, "not played: " + m_client.player().lastError());
}

void RecordingFeature::playSelected()
{
    if (m_files->selectedName().isEmpty())
        return;
    // Stops first, so that the chosen row is started anew even while another message, or the same
    // one, is playing.
    m_client.player().StopPlayback();
    recordingSelected();
    play();
}

void RecordingFeature::pause()
{
    m_client.player().PausePlayback();
}

void RecordingFeature::stop()
{
    m_client.player().StopPlayback();
}

void RecordingFeature::deleteSelectedRecording()
{
    const QString name = m_files->selectedName();
    const std::string peer = m_peers->selectedPeer().toStdString();
    // Without a selected row or a valid peer nothing is deleted, and only the selection and the
    // stored path are cleared.
    if (!name.isEmpty() && IsRecordingPeerId(peer)) {
        const fs::path file = m_client.recordingsFolder() / peer / name.toStdString();
        std::error_code ec;
        // Only a recording itself goes, never what a link points at.
        if (!fs::is_regular_file(fs::symlink_status(file, ec)) || !fs::remove(file, ec)) {
            Log(LogLevel::Warning, kTag, file.string() + " not deleted: " + ec.message());
            showError(kDeleteError);
            return;
        }
        // Deleting the item also takes it out of the tree, so the list need not be read again.
        delete m_files->selectedItems().front();
    }
    m_files->clearSelection();
    // Has to be cleared by hand: recordingSelected() ignores an empty selection, so play() would
    // still hold the path of the deleted file.
    m_selectedPath.clear();
}

void RecordingFeature::deletePeer(const QString& peerText)
{
    const std::string peer = peerText.toStdString();
    // The text names a folder whose files are about to be deleted, so anything that is not a valid
    // peer id is refused before a path is built.
    if (!IsRecordingPeerId(peer))
        return;
    const fs::path folder = m_client.recordingsFolder() / peer;
    std::error_code ec;
    // The folder's own files go; a link is removed as a link and never followed.
    if (fs::is_directory(fs::symlink_status(folder, ec))) {
        // Names are collected first and deleted afterwards, because whether a directory iterator
        // notices changes made during the walk is unspecified.
        std::vector<fs::path> entries;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            entries.push_back(it->path());
        for (const auto& e : entries) {
            const auto status = fs::symlink_status(e, ec);
            if (fs::is_regular_file(status) || fs::is_symlink(status))
                fs::remove(e, ec);
        }
        // Removes only an empty folder. A subfolder is not touched by the loop above, so it makes
        // this fail and leaves a warning in the log.
        fs::remove(folder, ec);
        if (ec)
            Log(LogLevel::Warning, kTag, folder.string() + " not removed: " + ec.message());
    }
    if (QListWidgetItem* row = m_peers->rowOf(peerText))
        delete row;
    m_files->clear();
    m_selectedPath.clear();
}

void RecordingFeature::showError(const std::string& text)
{
    // A sink given to the constructor takes the text in place of the message box.
    if (m_errors) {
        m_errors(text);
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Warning, QString(), QString::fromStdString(text),
                                QMessageBox::Ok, &m_window);
    // open() returns at once, unlike exec(), so the box outlives this method and has to delete
    // itself when it is closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

} // namespace norvelo
