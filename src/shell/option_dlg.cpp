// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/option_dlg.h"

#include "controls/control_ids.h"
#include "controls/dialog_kit.h"
#include "controls/ui_text.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cerrno>
#include <system_error>

namespace norvelo {
namespace {

using Text = UiText;

// Shows the options dialog in three tabs and keeps the user's edits in a working copy, m_copy,
// until they are saved. The constructor builds the pages, then labels them, then fills in the
// values, and the later steps need the widgets of the earlier ones. Clicks write into m_copy, and
// OnOK puts the copy into the file first and into the shared OptionsState after that. The Default
// button and the port-80 check write to OptionsState at once and emit settingsChanged, so a later
// Cancel does not undo them. Test playback goes through m_player, whose device number decides
// whether the Browse and Test buttons may be used.
constexpr Text kTabGeneral{"一般", "General", "一般"};
constexpr Text kTabSound{"信号音", "Sound", "信号音"};
constexpr Text kTabConnect{"连接", "Connect", "接続"};
constexpr Text kAutoStart{"Windows启动时Norvelo自动启动", "Start Norvelo when I start Windows",
                          "windows起動時Norveloを自動的に起動する"};
constexpr Text kSave{"确定", "Save", "保存"};
constexpr Text kCancel{"取消", "Cancel", "キャンセル"};
constexpr Text kAway{"到[退席中]显示的时间", "The meantime untill appears 'away'",
                     "「退席中」と表示されるまでの時間"};
constexpr Text kPopup{"被呼叫时弹出主窗户", "Pop up main window with call from friend",
                      "フレンドからのコール時にメインウィンドウをポップアップする"};
constexpr Text kPlaySound{"做再生信号声音的", "Play Sound", ""};
constexpr Text kAutoAnswer{"自动应答呼叫", "Automatically answer call", "コールに自動応答"};
constexpr Text kAwayMinutes{"分后[退席中]显示", "minutes later :appears 'away'",
                            "分後\"退席中\"と表示する"};
constexpr Text kBrowse{"浏览", "Browse", "参照"};
constexpr Text kTest{"播放", "Play", "テスト"};
// Each sound's label. The English texts of the first two are given the other way round from
// their Japanese and Chinese ones, which name the sound that each file really is.
constexpr Text kSoundLabels[kEnvSoundCount] = {
    {"拨呼叫时播放声音", "Sound to play if I call someone", "コールする時の再生音"},
    {"被呼叫时播放声音", "Sound to play if a contact is calling ", "コールされる時の再生音"},
    {"退席中时播放声音", "Sound to play for away", "退席中時の再生音"},
    {"呼叫或对话挂断时播放声音", "Sound to play if disconnected",
     "コール又は対話切断時に再生するサウンド"},
    {"即时消息到达时播放声音", "Sound to play when receive instant message from friend",
     "テキストメッセージが着信時に再生する着信音"},
    {"紧急消息到达时播放声音", "Sound to play when receive urgent message ",
     "緊急メッセージ着信時に再生する信号音"},
};
constexpr Text kDefault{"缺省", "Default", "Default"};
constexpr Text kPort{"使用端口 :", "Use port :", "使用ポート:"};
constexpr Text kPort80{"用端口80连接", "Use port 80 for connections", "ポート80を接続に使用する"};
// A longer path would not fit the file's field and would come back as another file's name.
constexpr Text kPathTooLong{"文件路径太长（最多127个字符）。",
                            "The file's path is too long (127 characters at most).",
                            "ファイルのパスが長すぎます（127文字まで）。"};

// These five tables and kSoundLabels are read with the same index, so their order must stay in
// step. Index 2, for example, gives check 1183, label 11470, path 11073, Browse 11080 and Test
// 11083. The numbers do not run evenly, so they cannot be computed from the index.
constexpr int kSoundCheckIds[kEnvSoundCount] = {1179, 1182, 1183, 1184, 1185, 1186};
constexpr int kSoundLabelIds[kEnvSoundCount] = {11090, 11091, 11470, 11471, 11472, 11473};
constexpr int kSoundPathIds[kEnvSoundCount] = {11071, 11072, 11073, 11074, 11075, 11076};
constexpr int kBrowseIds[kEnvSoundCount] = {1175, 11078, 11080, 11082, 11084, 11086};
constexpr int kTestIds[kEnvSoundCount] = {11077, 11079, 11081, 11083, 11085, 11087};

// Five digits are enough for the highest UDP port, 65535.
constexpr int kMaxPortDigits = 5;

QString textIn(const Text& t, UiLanguage lang)
{
    return PickText(t, lang);
}

// Returns the widget with its own type, so that creating, numbering and storing it fit in one
// expression.
template <typename W> W* withId(W* widget, int id)
{
    setControlId(widget, id);
    return widget;
}

template <typename W> W* withId(W* widget, OptionCtl id)
{
    return withId(widget, static_cast<int>(id));
}

QString fromPath(const std::u16string& path)
{
    return fromU16(path);
}

// The page's controls are drawn on white.
void paintWhite(QWidget* page)
{
    QPalette p = page->palette();
    p.setColor(QPalette::Window, Qt::white);
    page->setPalette(p);
    // Without this a child widget does not paint its own background, and the white set in the
    // palette would not show.
    page->setAutoFillBackground(true);
}

// Accepts ASCII digits and no others, whereas QChar::isDigit would also let digits of other
// scripts through. Empty text passes, which OnPortChange needs when it clears the edit.
bool onlyDigits(const QString& text)
{
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

} // namespace

// The dialog keeps a reference to `state`, so the caller's object must outlive it. For the port
// text, take port 80 chosen and "5000" typed before: the edit shows 5000, although nPort may hold
// 80. If no text was kept, or port 80 is off, the edit shows nPort.
COptionDlg::COptionDlg(OptionsState& state, UiLanguage lang, std::unique_ptr<SoundOutput> output,
                       QWidget* parent)
    : QDialog(parent)
    , m_state(state)
    , m_lang(lang)
    , m_player(std::move(output))
    , m_copy(state.settings)
    // With port 80 chosen the port edit still holds the number typed last.
    , m_portText(state.settings.bUsePort80 && !state.portText.isEmpty()
                     ? state.portText
                     : QString::number(state.settings.nPort))
{
    setWindowTitle(QStringLiteral("Option"));
    setModal(true);
    // Wide enough for the sound files' names to be read.
    setMinimumWidth(480);

    m_tabs = withId(new QTabWidget(this), OptionCtl::Tabs);
    // The tab widget takes ownership of each page. The titles stay empty until SetLanguage sets
    // them by index, so the order of these three calls must match the indexes used there.
    m_tabs->addTab(makeGeneralPage(), QString());
    m_tabs->addTab(makeSoundPage(), QString());
    m_tabs->addTab(makeConnectPage(), QString());

    m_save = withId(new QPushButton(this), OptionCtl::Save);
    m_save->setDefault(true);
    m_cancel = withId(new QPushButton(this), OptionCtl::Cancel);
    m_default = withId(new QPushButton(this), OptionCtl::Default);
    connect(m_save, &QPushButton::clicked, this, &COptionDlg::OnOK);
    connect(m_cancel, &QPushButton::clicked, this, &COptionDlg::OnCancel);
    connect(m_default, &QPushButton::clicked, this, &COptionDlg::OnDefaultSettings);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_default);
    buttons->addStretch(1);
    buttons->addWidget(m_save);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addLayout(buttons);

    connect(&m_player, &CMciPlayer::ended, this, &COptionDlg::OnMciNotify);

    // OnPortChange is already connected and runs from this call, putting the same digits back into
    // m_portText. The check box below is connected through clicked, which setChecked does not
    // emit, so opening the dialog does not run OnPort80 and leaves the settings of the run alone.
    m_port->setText(m_portText);
    m_port80->setChecked(m_copy.bUsePort80);
    SetLanguage(lang);
    showValues();
    m_tabs->setCurrentIndex(0);
}

COptionDlg::~COptionDlg() = default;

// Each check box writes its own field of m_copy. The slots hang on clicked and not on toggled, so
// showValues can set the boxes without writing back into the copy.
QWidget* COptionDlg::makeGeneralPage()
{
    auto* page = new QWidget;
    paintWhite(page);
    m_autoStart = withId(new QCheckBox(page), OptionCtl::AutoStartCheck);
    m_away = withId(new QCheckBox(page), OptionCtl::AwayCheck);
    m_awayMinutes = withId(new QSpinBox(page), OptionCtl::AwayMinutesEdit);
    // The range is set before valueChanged is connected. Raising the minimum to 1 moves a new box
    // from 0 to 1, and a slot connected by then would write that 1 over the minutes loaded into
    // m_copy.
    m_awayMinutes->setRange(1, static_cast<int>(kMaxAwayMinutes));
    m_awayLabel = withId(new QLabel(page), OptionCtl::AwayMinutesLabel);
    m_popup = withId(new QCheckBox(page), OptionCtl::PopupCheck);
    m_autoAnswer = withId(new QCheckBox(page), OptionCtl::AutoAnswerCheck);

    connect(m_autoStart, &QCheckBox::clicked, this, [this](bool on) { m_copy.bAutoStart = on; });
    connect(m_away, &QCheckBox::clicked, this, [this](bool on) {
        m_copy.bAwayEnabled = on;
        m_awayMinutes->setEnabled(on);
    });
    // Unlike clicked, valueChanged also fires when the code sets the value. If showValues passes
    // minutes above the range, the box limits them and this slot stores the limited number in
    // m_copy.
    connect(m_awayMinutes, &QSpinBox::valueChanged, this,
            [this](int minutes) { m_copy.nAwayMinutes = static_cast<std::uint32_t>(minutes); });
    connect(m_popup, &QCheckBox::clicked, this, [this](bool on) { m_copy.bPopupOnCall = on; });
    connect(m_autoAnswer, &QCheckBox::clicked, this, [this](bool on) { m_copy.bAutoAnswer = on; });

    auto* minutes = new QHBoxLayout;
    minutes->addSpacing(20);
    minutes->addWidget(m_awayMinutes);
    minutes->addWidget(m_awayLabel, 1);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(m_autoStart);
    layout->addWidget(m_away);
    layout->addLayout(minutes);
    layout->addWidget(m_popup);
    layout->addWidget(m_autoAnswer);
    layout->addStretch(1);
    return page;
}

// Builds the sound rows by index, so that row i edits soundOn[i] and soundPath[i] of m_copy.
QWidget* COptionDlg::makeSoundPage()
{
    auto* page = new QWidget;
    paintWhite(page);
    auto* grid = new QGridLayout(page);
    for (std::size_t i = 0; i < kEnvSoundCount; ++i) {
        SoundRow& row = m_sounds[i];
        row.check = withId(new QCheckBox(page), kSoundCheckIds[i]);
        row.label = withId(new QLabel(page), kSoundLabelIds[i]);
        row.path = withId(new QLineEdit(page), kSoundPathIds[i]);
        // The path changes through Browse alone, where its length is checked before it is stored.
        row.path->setReadOnly(true);
        row.browse = withId(new QPushButton(page), kBrowseIds[i]);
        row.test = withId(new QPushButton(page), kTestIds[i]);
        // Each sound takes two grid rows, the switch with its label above and the path with its
        // buttons below. Sound 0 has rows 0 and 1, sound 5 has rows 10 and 11, and the stretch
        // added after the loop takes row 12.
        const int r = static_cast<int>(i) * 2;
        auto* head = new QHBoxLayout;
        head->addWidget(row.check);
        head->addWidget(row.label, 1);
        grid->addLayout(head, r, 0, 1, 3);
        grid->addWidget(row.path, r + 1, 0);
        grid->addWidget(row.browse, r + 1, 1);
        grid->addWidget(row.test, r + 1, 2);
        const int sound = static_cast<int>(i);
        connect(row.check, &QCheckBox::clicked, this, [this, i](bool on) {
            m_copy.soundOn[i] = on;
            enableBySwitches();
        });
        connect(row.browse, &QPushButton::clicked, this, [this, sound] { OnBrowse(sound); });
        connect(row.test, &QPushButton::clicked, this, [this, sound] { OnTestSound(sound); });
    }
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(static_cast<int>(kEnvSoundCount) * 2, 1);
    return page;
}

QWidget* COptionDlg::makeConnectPage()
{
    auto* page = new QWidget;
    paintWhite(page);
    m_portLabel = withId(new QLabel(page), OptionCtl::PortLabel);
    m_port = withId(new QLineEdit(page), OptionCtl::PortEdit);
    m_port80 = withId(new QCheckBox(page), OptionCtl::Port80Check);
    m_port80Label = withId(new QLabel(page), OptionCtl::Port80Label);
    // This connection must exist before the constructor fills the edit, and m_port80 must exist
    // before the constructor sets its check.
    connect(m_port, &QLineEdit::textChanged, this, &COptionDlg::OnPortChange);
    connect(m_port80, &QCheckBox::clicked, this, &COptionDlg::OnPort80);

    auto* port = new QHBoxLayout;
    port->addWidget(m_portLabel);
    port->addWidget(m_port);
    port->addStretch(1);
    auto* port80 = new QHBoxLayout;
    port80->addWidget(m_port80);
    port80->addWidget(m_port80Label, 1);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(port);
    layout->addLayout(port80);
    layout->addStretch(1);
    return page;
}

// Touches labels and no values, so it can run while the dialog is open without losing edits. It
// uses the widgets of all three pages and the three buttons, so it must not be called before they
// exist. The language is kept because OnBrowse needs it for its message.
void COptionDlg::SetLanguage(UiLanguage lang)
{
    m_lang = lang;
    m_tabs->setTabText(0, textIn(kTabGeneral, lang));
    m_tabs->setTabText(1, textIn(kTabSound, lang));
    m_tabs->setTabText(2, textIn(kTabConnect, lang));
    m_autoStart->setText(textIn(kAutoStart, lang));
    m_away->setText(textIn(kAway, lang));
    m_awayLabel->setText(textIn(kAwayMinutes, lang));
    m_popup->setText(textIn(kPopup, lang));
    m_autoAnswer->setText(textIn(kAutoAnswer, lang));
    for (std::size_t i = 0; i < kEnvSoundCount; ++i) {
        m_sounds[i].label->setText(textIn(kSoundLabels[i], lang));
        m_sounds[i].browse->setText(textIn(kBrowse, lang));
        m_sounds[i].test->setText(textIn(kTest, lang));
    }
    // The first row's check box is the one that gets a text; in the other rows the box stands
    // beside its label without one.
    m_sounds[0].check->setText(textIn(kPlaySound, lang));
    m_portLabel->setText(textIn(kPort, lang));
    m_port80Label->setText(textIn(kPort80, lang));
    m_save->setText(textIn(kSave, lang));
    m_cancel->setText(textIn(kCancel, lang));
    m_default->setText(textIn(kDefault, lang));
}

// Copies m_copy into the General and Sound pages. The port controls are left out: the constructor,
// OnOK and the user's typing set them.
void COptionDlg::showValues()
{
    m_autoStart->setChecked(m_copy.bAutoStart);
    m_away->setChecked(m_copy.bAwayEnabled);
    m_awayMinutes->setValue(static_cast<int>(m_copy.nAwayMinutes));
    m_popup->setChecked(m_copy.bPopupOnCall);
    m_autoAnswer->setChecked(m_copy.bAutoAnswer);
    for (std::size_t i = 0; i < kEnvSoundCount; ++i) {
        m_sounds[i].check->setChecked(m_copy.soundOn[i]);
        m_sounds[i].path->setText(fromPath(m_copy.soundPath[i]));
    }
    enableBySwitches();
}

// Works out the enabled state afresh from m_copy and the player, so it can be called after a
// change to either. A sound's switch clicked during a test therefore does not bring its Browse and
// Test buttons back early.
void COptionDlg::enableBySwitches()
{
    m_awayMinutes->setEnabled(m_copy.bAwayEnabled);
    // While a sound plays, no other may start and no file may change under it.
    const bool testing = m_player.deviceId() != 0;
    for (std::size_t i = 0; i < kEnvSoundCount; ++i) {
        const bool on = m_copy.soundOn[i];
        m_sounds[i].path->setEnabled(on);
        m_sounds[i].browse->setEnabled(on && !testing);
        m_sounds[i].test->setEnabled(on && !testing);
    }
}

// Sets the buttons of all rows without looking at their switches. It serves to turn them off when
// a test starts; turning them on again is left to enableBySwitches, which keeps the rows that are
// switched off disabled.
void COptionDlg::setTestingButtons(bool enabled)
{
    for (SoundRow& row : m_sounds) {
        row.browse->setEnabled(enabled);
        row.test->setEnabled(enabled);
    }
}

// Saves in a fixed order: the file first, then the settings of the run, then the signal, then the
// end of the dialog. A failed write returns before m_state is touched. The accept() override leads
// here too, so the Enter key takes the same way.
void COptionDlg::OnOK()
{
    bool ok = false;
    const uint value = m_portText.toUInt(&ok);
    // The typed text decides the port that goes to the save: "5060" gives 5060, and an empty edit,
    // which toUInt cannot convert, gives 0.
    m_copy.nPort = ok ? value : 0;
    // Both branches yield the same Result, so an unreadable file is handled like a failed write:
    // SaveEnvSettings is not called, the message is shown and the dialog stays open.
    auto saved = m_state.unreadable
                     ? Result<SavedEnvSettings>(
                           Error{EACCES, m_state.file.string() +
                                             " could not be read at start and is left as it is; "
                                             "the settings are not saved"})
                     : SaveEnvSettings(m_state.file, m_copy);
    if (!saved) {
        // Nothing was written: the settings of the run stay as they were and the dialog stays
        // open, so that the user knows and may try again or cancel.
        QMessageBox::warning(this, QStringLiteral("Norvelo"),
                             QString::fromStdString(saved.error().message), QMessageBox::Ok);
        return;
    }
    // The number put in place of the typed one is read back from m_copy, so the edit and the kept
    // text show what the settings now hold.
    if (saved->portReplaced) {
        m_portText = QString::number(m_copy.nPort);
        m_port->setText(m_portText);
        QMessageBox::information(this, QStringLiteral("Norvelo"),
                                 QStringLiteral("Can`t use this port number"), QMessageBox::Ok);
    }
    // Must come before settingsChanged, because the receiver reads the settings from the shared
    // state and not from this dialog.
    m_state.settings = m_copy;
    m_state.portText = m_portText;
    // The file holds the settings now; a later Cancel must not take it away.
    m_state.newFile = false;
    m_player.Close();
    emit settingsChanged();
    // Calls the base's done, because accept() would lead back into OnOK.
    QDialog::done(QDialog::Accepted);
}

// Drops m_copy simply by not copying it to m_state. Escape and the window's close button arrive
// here too, through the reject() override.
void COptionDlg::OnCancel()
{
    if (m_state.newFile) {
        // Cleared before the file is looked at, so the removal is tried once and a later Cancel
        // does not try it again.
        m_state.newFile = false;
        // Only the empty file made at start goes; one with settings in it is someone's.
        std::error_code ec;
        // The error_code forms report failure without throwing. A file_size that fails returns the
        // largest value and not 0, so a file whose size cannot be read is kept.
        if (std::filesystem::is_regular_file(m_state.file, ec) &&
            std::filesystem::file_size(m_state.file, ec) == 0 && !ec)
            std::filesystem::remove(m_state.file, ec);
    }
    m_player.Close();
    QDialog::done(QDialog::Rejected);
}

// Resets both the copy and the settings of the run, so Cancel does not bring the old values back.
// The file keeps its contents until Save.
void COptionDlg::OnDefaultSettings()
{
    ResetToDefaults(m_copy, m_state.programFolder);
    ResetToDefaults(m_state.settings, m_state.programFolder);
    showValues();
    emit settingsChanged();
}

// Stores the chosen path in m_copy, so the program goes on using the old file until Save. An empty
// answer or a path that is too long leaves the copy and the shown path as they were.
void COptionDlg::OnBrowse(int sound)
{
    const auto i = static_cast<std::size_t>(sound);
    const QString filter = QStringLiteral("WaveFile(*.wav)");
    const QString current = fromPath(m_copy.soundPath[i]);
    // The current path is passed as the starting place, so Qt's dialog opens in that folder with
    // the file selected.
    const QString chosen = m_chooser
                               ? m_chooser(current, filter)
                               : QFileDialog::getOpenFileName(this, QString(), current, filter);
    if (chosen.isEmpty())
        return;
    // QString::size counts UTF-16 units, and toU16 below stores the path in such units, so a
    // character outside the basic plane counts as two.
    if (static_cast<std::size_t>(chosen.size()) > kSoundPathUnits) {
        QMessageBox::warning(this, QStringLiteral("Norvelo"), textIn(kPathTooLong, m_lang),
                             QMessageBox::Ok);
        return;
    }
    m_copy.soundPath[i] = toU16(chosen);
    m_sounds[i].path->setText(chosen);
}

void COptionDlg::OnTestSound(int sound)
{
    const auto i = static_cast<std::size_t>(sound);
    // The sounds of the program play their default file when none is chosen; so does Test.
    const std::u16string& chosen = m_copy.soundPath[i];
    const std::filesystem::path file =
        chosen.empty() ? m_state.programFolder / DefaultSoundFileName(static_cast<EnvSound>(i))
                       : std::filesystem::path(chosen);
    // An answer of 0 means that the sound has started. After any other answer the buttons stay
    // enabled, since no end signal is to be waited for.
    if (m_player.Play(this, QString::fromStdString(file.string())) == 0)
        setTestingButtons(false);
}

// Runs when the player reports the end of a test. The device is closed first because
// enableBySwitches looks at its number and would otherwise keep the buttons off.
void COptionDlg::OnMciNotify()
{
    if (m_player.Close() == 0)
        enableBySwitches();
}

// Rejects the whole text and not just the last key: "123456" is too long and "80a" has a letter,
// and both empty the edit. Only length and digits are checked here, so 99999 passes.
void COptionDlg::OnPortChange(const QString& text)
{
    if (text.size() > kMaxPortDigits || !onlyDigits(text)) {
        m_portText.clear();
        // Emits textChanged again and re-enters this method with empty text. That passes the test
        // above, so the recursion ends after one step.
        m_port->clear();
        return;
    }
    m_portText = text;
}

// Ticking the box leaves m_portText alone, so the typed number survives. With "5000" in the edit,
// ticking makes nPort 80 and unticking makes it 5000 again; an empty edit gives 0.
void COptionDlg::OnPort80(bool checked)
{
    // The running settings change at once; the file is written only by Save.
    if (checked) {
        m_copy.bUsePort80 = true;
        m_copy.nPort = 80;
    } else {
        m_copy.bUsePort80 = false;
        m_portText = m_port->text();
        m_copy.nPort = m_portText.toUInt();
    }
    // Copies the port fields and not the whole of m_copy, so that other edits still wait for Save.
    m_state.settings.bUsePort80 = m_copy.bUsePort80;
    m_state.settings.nPort = m_copy.nPort;
    m_state.portText = m_portText;
    emit settingsChanged();
}

} // namespace norvelo
