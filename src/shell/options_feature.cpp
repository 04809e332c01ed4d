// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/options_feature.h"

#include "client/client.h"
#include "controls/control_ids.h"
#include "platform/data_folder.h"
#include "platform/log.h"
#include "shell/norvelo_dlg.h"

#include <QApplication>
#include <QEvent>

#include <cstdlib>

namespace norvelo {
namespace {

// Holds the settings of the run and puts them into effect. The constructor loads them into
// m_state, windowReady applies them for the first time, and the dialog then edits the same m_state
// and reports back through settingsChanged, which runs applySettings again. An event filter on the
// application tells the window's poller that the user is active.
constexpr const char* kTag = "options";
// Input closer together than this counts once: the idle count needs no finer steps.
constexpr std::uint32_t kInputStepMs = 1000;

} // namespace

OptionsFeature::OptionsFeature(CNorveloDlg& window, Client& client, SoundOutputFactory outputs)
    : m_window(window)
    , m_client(client)
    , m_outputs(std::move(outputs))
{
    // The environment is read inside the lambda, so it is looked up anew for each dialog. getenv
    // returns null for an unset variable, which must be replaced before it is passed on.
    if (!m_outputs)
        m_outputs = [] {
            const char* spec = std::getenv("NORVELO_AUDIO");
            return soundOutputFor(spec ? spec : "");
        };
    m_state.programFolder = ExecutableFolder();
    m_state.file = client.dataFolder() / kEnvSettingsFileName;
    const LoadedEnvSettings loaded = LoadEnvSettings(m_state.file, m_state.programFolder);
    if (loaded.unusable)
        Log(LogLevel::Warning, kTag, "settings file unusable; the defaults hold");
    else if (loaded.badFields > 0)
        Log(LogLevel::Warning, kTag,
            std::to_string(loaded.badFields) + " settings out of range; their defaults hold");
    m_state.settings = loaded.settings;
    m_state.newFile = loaded.newFile;
    // Makes the dialog's Save refuse to write over a file that could not be loaded.
    m_state.unreadable = loaded.unusable;
    m_state.portText = QString::number(m_state.settings.nPort);
}

OptionsFeature::~OptionsFeature() = default;

std::vector<int> OptionsFeature::handledCommands() const
{
    return {toInt(CommandId::Options)};
}

void OptionsFeature::handleCommand(int commandId)
{
    if (commandId == toInt(CommandId::Options))
        OnOptions();
}

void OptionsFeature::windowReady()
{
    applySettings();
    // A filter on the application object sees the events of all its windows, not just the main
    // one.
    qApp->installEventFilter(this);
}

void OptionsFeature::languageChanged(UiLanguage lang)
{
    if (m_dialog)
        m_dialog->SetLanguage(lang);
}

void OptionsFeature::OnOptions()
{
    if (m_dialog) {
        m_dialog->raise();
        return;
    }
    // The dialog lives on the stack while exec runs its own event loop. m_dialog is a QPointer and
    // becomes null when dlg is destroyed, so it needs no reset here.
    COptionDlg dlg(m_state, m_window.language(), m_outputs(), &m_window);
    connect(&dlg, &COptionDlg::settingsChanged, this, &OptionsFeature::applySettings);
    m_dialog = &dlg;
    dlg.exec();
}

void OptionsFeature::applySettings()
{
    const EnvSettings& s = m_state.settings;
    std::array<ClientOptions::NotificationSound, 6> sounds;
    for (std::size_t i = 0; i < kEnvSoundCount; ++i)
        sounds[i] = {s.soundOn[i], std::filesystem::path(s.soundPath[i])};
    m_client.setNotificationSounds(sounds);
    m_client.setAutoAnswer(s.bAutoAnswer);
    m_window.poller().setAwaySettings(s.bAwayEnabled, s.nAwayMinutes);
}

bool OptionsFeature::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::Wheel: {
        // An input event reaches the filter once for every object it passes through: one
        // note a second is plenty.
        const std::uint32_t now = m_window.clock().tickMs();
        // A stored 0 means that nothing has been noted yet. The unsigned difference stays right
        // when the counter wraps: from 0xFFFFFF00 to 0x300 it is 1024, which counts.
        if (m_lastInputTick == 0 || now - m_lastInputTick >= kInputStepMs) {
            m_lastInputTick = now;
            m_window.poller().noteActivity();
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace norvelo
