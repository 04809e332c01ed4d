// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "shell/main_window_feature.h"

#include <QObject>

#include <filesystem>
#include <functional>
#include <string>

namespace norvelo {

class CFileList;
class CNorveloDlg;
class CRecordUserList;
class Client;
class PlayerPanel;
class RecordingsPage;

// The recordings page and the recording of the call partner's voice as the main window drives
// them: the peers and their recordings, playing, pausing, seeking and deleting them, the
// Record button, the polling step's record and stop requests, and the stop the call's end
// sends. A folder that cannot be made, a recording that cannot be written and a file that
// cannot be deleted are shown to the user.
class RecordingFeature final : public QObject, public MainWindowFeature {
    Q_OBJECT
public:
    // Shows an error text; a modeless message box on the window unless a test replaces it.
    using ErrorSink = std::function<void(const std::string&)>;

    RecordingFeature(CNorveloDlg& window, Client& client, ErrorSink errors = {});

    std::vector<UiMsg> handledMessages() const override;
    std::intptr_t handleUiMessage(const UiMessage& message) override;
    void windowReady() override;
    void languageChanged(UiLanguage lang) override;
    void recordingRequested(int state) override;
    void callStatusShown(int kind) override;

    // The page's widgets, once the window is ready.
    CRecordUserList* peerList() const { return m_peers; }
    CFileList* fileList() const { return m_files; }
    PlayerPanel* playerPanel() const { return m_panel; }
    // The recording last chosen in the list; empty after a delete.
    const std::filesystem::path& selectedRecordingPath() const { return m_selectedPath; }

    // ---- What the page's buttons and menus do.
    void play();
    void playSelected();
    void pause();
    void stop();
    // Record starts or stops recording the call partner; outside a call it does nothing.
    void toggleRecording();
    void deleteSelectedRecording();
    void deletePeer(const QString& peer);
    // The selected peer's recordings, listed again.
    void listRecordings();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startRecording();
    void stopRecording();
    void showError(const std::string& text);
    void showPeer(const std::string& peer);
    void recordingSelected();
    void showRecordState();

    CNorveloDlg& m_window;
    Client& m_client;
    ErrorSink m_errors;
    RecordingsPage* m_page = nullptr;
    CRecordUserList* m_peers = nullptr;
    CFileList* m_files = nullptr;
    PlayerPanel* m_panel = nullptr;
    std::filesystem::path m_selectedPath; // `SelectedRecordingPath`
};

} // namespace norvelo
