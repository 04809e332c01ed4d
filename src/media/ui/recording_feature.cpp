// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/ui/recording_feature.h"

#include "client/client.h"
#include "media/voice_recording.h"
#include "platform/log.h"
#include "shell/norvelo_dlg.h"

#include <QMessageBox>

#include <chrono>

namespace norvelo {

namespace {

constexpr const char* kTag = "recording";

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
    return {UiMsg::WM_STOP_CALL_RECORDING};
}

std::intptr_t RecordingFeature::handleUiMessage(const UiMessage& /*message*/)
{
    // The call has ended while its partner was being recorded.
    stopRecording();
    return 0;
}

void RecordingFeature::recordingRequested(int state)
{
    if (state == 2)
        startRecording();
    else if (state == 3)
        stopRecording();
}

void RecordingFeature::startRecording()
{
    const std::string peer = peerIdText(m_client.partnerId());
    auto path = NextRecordingPath(m_client.recordingsFolder(), peer);
    if (!path) {
        Log(LogLevel::Warning, kTag, "not recording: " + path.error().message);
        // A folder that cannot be made has its own short text; a foreign id is only logged.
        if (IsRecordingPeerId(peer))
            showError(kRecordingCreateError);
        return;
    }
    m_client.recorder().start(path.value(), RecordingTime::Local(std::chrono::system_clock::now()),
                              VoiceRecorder::Clock::now());
    Log(LogLevel::Info, kTag, "recording to " + path->string());
}

void RecordingFeature::stopRecording()
{
    auto written = m_client.recorder().stop(VoiceRecorder::Clock::now());
    if (!written) {
        Log(LogLevel::Error, kTag, "recording lost: " + written.error().message);
        showError(written.error().message);
    }
}

void RecordingFeature::showError(const std::string& text)
{
    if (m_errors) {
        m_errors(text);
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Warning, QString(), QString::fromStdString(text),
                                QMessageBox::Ok, &m_window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

} // namespace norvelo
