// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "res/ui_language.h"
#include "shell/env_settings.h"
#include "shell/mci_player.h"

#include <QDialog>
#include <QString>

#include <array>
#include <filesystem>
#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace norvelo {

// The settings of the run: what "EnvSet.dat" held at start and every change since. The
// options dialog edits a copy, and changes some of them at once (Default, the port-80 check).
struct OptionsState {
    EnvSettings settings;
    // The port as the port edit last held it (at most five digits).
    QString portText;
    // The file was missing or empty at start and was left empty; a Cancel deletes it again.
    bool newFile = false;
    // The file is there but could not be read: it is kept as it is, and nothing is saved over
    // it.
    bool unreadable = false;
    std::filesystem::path file;
    // Where the default sound files are.
    std::filesystem::path programFolder;
};

// The control numbers of the options dialog.
enum class OptionCtl : int {
    Save = 1,
    Cancel = 2,
    Default = 1062,
    PortEdit = 1155,
    PortLabel = 1156,
    Port80Check = 1157,
    Port80Label = 1161,
    Tabs = 1171,
    AutoStartCheck = 1172,
    AwayMinutesLabel = 1173,
    AwayMinutesEdit = 1174,
    AwayCheck = 1176,
    PopupCheck = 1178,
    AutoAnswerCheck = 1180,
};

// The options: General (start, away, pop-up, auto-answer), Sound (six sounds, each with its
// switch, file, Browse and Test) and Connect (the UDP port). Save writes the file and makes the
// settings those of the run; Cancel leaves them as they were, but for Default and the port-80
// check, which change them at once. UI thread.
class COptionDlg final : public QDialog {
    Q_OBJECT
public:
    // `output` is where the Test buttons play.
    COptionDlg(OptionsState& state, UiLanguage lang, std::unique_ptr<SoundOutput> output,
               QWidget* parent = nullptr);
    ~COptionDlg() override;

    // Relabels every control.
    void SetLanguage(UiLanguage lang);
    UiLanguage language() const { return m_lang; }

    // The dialog's copy of the settings, as edited so far.
    const EnvSettings& edited() const { return m_copy; }
    const QString& portText() const { return m_portText; }
    CMciPlayer& player() { return m_player; }
    // How Browse asks for a file (tests answer without a file dialog). Gets the current path
    // and the filter; an empty answer changes nothing.
    using FileChooser = std::function<QString(const QString& current, const QString& filter)>;
    void setFileChooser(FileChooser chooser) { m_chooser = std::move(chooser); }

    void OnOK();
    void OnCancel();
    void OnDefaultSettings();
    void OnBrowse(int sound);
    void OnTestSound(int sound);
    void OnMciNotify();
    void OnPortChange(const QString& text);
    void OnPort80(bool checked);

    void accept() override { OnOK(); }
    void reject() override { OnCancel(); }

signals:
    // The settings of the run changed (Save, Default, the port-80 check): they take effect.
    void settingsChanged();

private:
    struct SoundRow {
        QCheckBox* check = nullptr;
        QLabel* label = nullptr;
        QLineEdit* path = nullptr;
        QPushButton* browse = nullptr;
        QPushButton* test = nullptr;
    };

    QWidget* makeGeneralPage();
    QWidget* makeSoundPage();
    QWidget* makeConnectPage();
    void showValues();
    void enableBySwitches();
    void setTestingButtons(bool enabled);

    OptionsState& m_state;
    UiLanguage m_lang;
    CMciPlayer m_player;
    EnvSettings m_copy;
    QString m_portText;
    FileChooser m_chooser;

    QTabWidget* m_tabs = nullptr;
    QCheckBox* m_autoStart = nullptr;
    QCheckBox* m_away = nullptr;
    QSpinBox* m_awayMinutes = nullptr;
    QLabel* m_awayLabel = nullptr;
    QCheckBox* m_popup = nullptr;
    QCheckBox* m_autoAnswer = nullptr;
    std::array<SoundRow, kEnvSoundCount> m_sounds;
    QLabel* m_portLabel = nullptr;
    QLineEdit* m_port = nullptr;
    QCheckBox* m_port80 = nullptr;
    QLabel* m_port80Label = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_default = nullptr;
};

} // namespace norvelo
