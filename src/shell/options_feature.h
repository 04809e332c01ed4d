// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/sound_player.h"
#include "shell/main_window_feature.h"
#include "shell/option_dlg.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace norvelo {

class CNorveloDlg;
class Client;

// The user's settings on the main window: the options dialog from the menu, the settings of
// the run (read from "EnvSet.dat" at start, written by the dialog's Save) and their effect
// while the program runs: the notification sounds and their files, auto-answer and
// auto-away. The UDP port is bound at start and changes with the next one. UI thread.
class OptionsFeature final : public QObject, public MainWindowFeature {
    Q_OBJECT
public:
    // Makes the output of the dialog's Test buttons, once for each dialog.
    using SoundOutputFactory = std::function<std::unique_ptr<SoundOutput>()>;

    // Reads the settings file in the client's data folder (creating it empty when there is
    // none). Without `outputs`, the Test buttons play where NORVELO_AUDIO says.
    OptionsFeature(CNorveloDlg& window, Client& client, SoundOutputFactory outputs = {});
    ~OptionsFeature() override;

    std::vector<int> handledCommands() const override;
    void handleCommand(int commandId) override;
    void windowReady() override;
    void languageChanged(UiLanguage lang) override;

    // Shows the options dialog, modal, in the main window's language.
    void OnOptions();
    // The open options dialog, if any.
    COptionDlg* dialog() const { return m_dialog; }
    const OptionsState& state() const { return m_state; }

    // Makes the settings of the run take effect: the sounds, auto-answer and auto-away.
    void applySettings();

protected:
    // Keys, clicks and the mouse on any of the program's windows show the user is there, so
    // that auto-away counts only real inactivity.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CNorveloDlg& m_window;
    Client& m_client;
    SoundOutputFactory m_outputs;
    OptionsState m_state;
    QPointer<COptionDlg> m_dialog;
    std::uint32_t m_lastInputTick = 0;
};

} // namespace norvelo
