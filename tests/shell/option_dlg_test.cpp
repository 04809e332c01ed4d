// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/control_ids.h"
#include "shell/option_dlg.h"
#include "support/wait.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

namespace norvelo {
namespace {

using namespace std::chrono_literals;

// Answers every message box that comes up while it lives, keeping their texts.
class BoxWatcher {
public:
    // A message box blocks its caller in a nested event loop, and this timer keeps firing there,
    // so the box is read and answered from inside. The watcher must therefore exist before the
    // call that raises the box. Other modal widgets are left alone, and the box must have an Ok
    // button.
    BoxWatcher()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts.push_back(box->text());
                box->button(QMessageBox::Ok)->click();
            }
        });
        m_timer.start(5);
    }
    QStringList texts;

private:
    QTimer m_timer;
};

// A speaker that plays until it is let go, so a test sees the time while a sound plays.
class HeldOutput final : public SoundOutput {
public:
    AudioStatus open(std::uint32_t, std::uint16_t) override
    {
        // Counts the attempt before it may fail, so a count of 0 means that the speaker was never
        // asked for.
        ++opened;
        if (failOpen)
            return Error{0, "no speaker here"};
        return AudioOk{};
    }
    bool write(std::span<const std::int16_t>) override
    {
        // Blocks the caller, so it must run off the test's thread, which is the one that later
        // clears held. The flags are atomic because both threads use them.
        while (held && !closing)
            std::this_thread::sleep_for(1ms);
        return true;
    }
    void close(bool) override {}

    std::atomic<int> opened{0};
    std::atomic<bool> held{true};
    std::atomic<bool> closing{false};
    bool failOpen = false;
};

// A file that cannot be opened gives an empty vector, which then fails the comparison with the
// expected bytes.
std::vector<std::uint8_t> fileBytes(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct OptionDlgTest : ::testing::Test {
    QTemporaryDir dir;
    OptionsState state;
    // Borrowed from the dialog made last, which owns the speaker. It is valid only while that
    // dialog lives, and the next make() points it elsewhere.
    HeldOutput* output = nullptr;

    // Does what a program start does: loads the settings from the file and notes whether it was
    // new or unusable. Tests call it again to play the next start over the same folder.
    void SetUp() override
    {
        state.programFolder = std::filesystem::path(NORVELO_SOUNDS_DIR);
        state.file = std::filesystem::path(dir.path().toStdString()) / kEnvSettingsFileName;
        const auto loaded = LoadEnvSettings(state.file, state.programFolder);
        state.settings = loaded.settings;
        state.newFile = loaded.newFile;
        state.unreadable = loaded.unusable;
        state.portText = QString::number(state.settings.nPort);
    }
    std::unique_ptr<COptionDlg> make(UiLanguage lang = UiLanguage::Japanese)
    {
        auto out = std::make_unique<HeldOutput>();
        output = out.get();
        return std::make_unique<COptionDlg>(state, lang, std::move(out));
    }
    template <class T = QWidget> static T* control(COptionDlg& dlg, int id)
    {
        return dlg.findChild<T*>(controlObjectName(id));
    }
    template <class T = QWidget> static T* control(COptionDlg& dlg, OptionCtl id)
    {
        return control<T>(dlg, static_cast<int>(id));
    }
};

// The four arrays run in parallel, one index for each sound. Index 4, the text message, has check
// box 1185, Browse 11084, Test 11085 and path 11075. Browse ids do not form a regular series,
// because the first one is 1175, so they are listed and not computed.
constexpr int kChecks[] = {1179, 1182, 1183, 1184, 1185, 1186};
constexpr int kBrowse[] = {1175, 11078, 11080, 11082, 11084, 11086};
constexpr int kTest[] = {11077, 11079, 11081, 11083, 11085, 11087};
constexpr int kPaths[] = {11071, 11072, 11073, 11074, 11075, 11076};

TEST_F(OptionDlgTest, EveryPageCarriesItsTextsInEachLanguageAndFollowsASwitch)
{
    struct Case {
        UiLanguage lang;
        const char* tabs[3];
        const char* autoStart;
        const char* minutes;
        const char* calling; // 11090
        const char* browse;
        const char* test;
        const char* port;
        const char* save;
        const char* cancel;
    };
    const Case cases[] = {
        {UiLanguage::Japanese,
         {"一般", "信号音", "接続"},
         "windows起動時Norveloを自動的に起動する",
         "分後\"退席中\"と表示する",
         "コールする時の再生音",
         "参照",
         "テスト",
         "使用ポート:",
         "保存",
         "キャンセル"},
        {UiLanguage::English,
         {"General", "Sound", "Connect"},
         "Start Norvelo when I start Windows",
         "minutes later :appears 'away'",
         "Sound to play if I call someone",
         "Browse",
         "Play",
         "Use port :",
         "Save",
         "Cancel"},
        {UiLanguage::Chinese,
         {"一般", "信号音", "连接"},
         "Windows启动时Norvelo自动启动",
         "分后[退席中]显示",
         "拨呼叫时播放声音",
         "浏览",
         "播放",
         "使用端口 :",
         "确定",
         "取消"},
    };
    // Run on a fresh dialog for each language and again on a single dialog that is switched, so
    // both ways have to give the same texts. An ASSERT inside leaves only this lambda, not the
    // test.
    auto check = [&](COptionDlg& dlg, const Case& c) {
        auto* tabs = control<QTabWidget>(dlg, OptionCtl::Tabs);
        ASSERT_NE(tabs, nullptr);
        ASSERT_EQ(tabs->count(), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(tabs->tabText(i), QString::fromUtf8(c.tabs[i]));
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Option"));
        EXPECT_EQ(control<QCheckBox>(dlg, OptionCtl::AutoStartCheck)->text(),
                  QString::fromUtf8(c.autoStart));
        EXPECT_EQ(control<QLabel>(dlg, OptionCtl::AwayMinutesLabel)->text(),
                  QString::fromUtf8(c.minutes));
        EXPECT_EQ(control<QLabel>(dlg, 11090)->text(), QString::fromUtf8(c.calling));
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(control<QPushButton>(dlg, kBrowse[i])->text(), QString::fromUtf8(c.browse));
            EXPECT_EQ(control<QPushButton>(dlg, kTest[i])->text(), QString::fromUtf8(c.test));
        }
        EXPECT_EQ(control<QLabel>(dlg, OptionCtl::PortLabel)->text(), QString::fromUtf8(c.port));
        EXPECT_EQ(control<QPushButton>(dlg, OptionCtl::Save)->text(), QString::fromUtf8(c.save));
        EXPECT_EQ(control<QPushButton>(dlg, OptionCtl::Cancel)->text(),
                  QString::fromUtf8(c.cancel));
        // Each page shows its controls when chosen.
        dlg.show();
        // One control stands for each page; it can be visible only while its own page is the
        // current one.
        const std::pair<int, int> shownOnPage[] = {{0, static_cast<int>(OptionCtl::AwayCheck)},
                                                   {1, 11073},
                                                   {2, static_cast<int>(OptionCtl::Port80Check)}};
        for (const auto& [page, id] : shownOnPage) {
            tabs->setCurrentIndex(page);
            EXPECT_TRUE(control(dlg, id)->isVisible()) << page;
        }
        dlg.hide();
    };
    for (const Case& c : cases) {
        auto dlg = make(c.lang);
        check(*dlg, c);
    }
    auto dlg = make(UiLanguage::Japanese);
    for (const Case& c : cases) {
        dlg->SetLanguage(c.lang);
        check(*dlg, c);
    }
}

TEST_F(OptionDlgTest, SaveWritesWhatThePagesHoldAndMakesItTheRunsSettings)
{
    auto dlg = make();
    QSignalSpy changed(dlg.get(), &COptionDlg::settingsChanged);
    // A click toggles, so the result depends on the defaults: auto start, the popup and the call
    // sound begin on and go off, while away, auto answer and the text message sound begin off and
    // go on.
    control<QCheckBox>(*dlg, OptionCtl::AutoStartCheck)->click();
    control<QCheckBox>(*dlg, OptionCtl::AwayCheck)->click();
    EXPECT_TRUE(control(*dlg, OptionCtl::AwayMinutesEdit)->isEnabled());
    control<QSpinBox>(*dlg, OptionCtl::AwayMinutesEdit)->setValue(7);
    control<QCheckBox>(*dlg, OptionCtl::PopupCheck)->click();
    control<QCheckBox>(*dlg, OptionCtl::AutoAnswerCheck)->click();
    control<QCheckBox>(*dlg, 1182)->click(); // being called: off
    control<QCheckBox>(*dlg, 1185)->click(); // text message: on
    // Switching a sound off takes its path, Browse and Test with it, here those at index 1.
    EXPECT_FALSE(control(*dlg, 11072)->isEnabled());
    EXPECT_FALSE(control(*dlg, 11078)->isEnabled());
    EXPECT_FALSE(control(*dlg, 11079)->isEnabled());
    // Takes the place of the file dialog, so Browse returns at once with a path.
    dlg->setFileChooser([](const QString&, const QString& filter) {
        EXPECT_EQ(filter, QStringLiteral("WaveFile(*.wav)"));
        return QStringLiteral("/home/u/ring.wav");
    });
    control<QPushButton>(*dlg, 11084)->click(); // Browse of the text message's sound
    EXPECT_EQ(control<QLineEdit>(*dlg, 11075)->text(), QStringLiteral("/home/u/ring.wav"));
    control<QLineEdit>(*dlg, OptionCtl::PortEdit)->setText(QStringLiteral("40001"));
    control<QPushButton>(*dlg, OptionCtl::Save)->click();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);

    EnvSettings expected = DefaultEnvSettings(state.programFolder);
    expected.bAutoStart = false;
    expected.bAwayEnabled = true;
    expected.nAwayMinutes = 7;
    expected.bPopupOnCall = false;
    expected.bAutoAnswer = true;
    expected.on(EnvSound::Fcall) = false;
    expected.on(EnvSound::Rtxt) = true;
    expected.path(EnvSound::Rtxt) = u"/home/u/ring.wav";
    expected.nPort = 40001;
    // The defaults with the same changes applied are encoded and compared byte for byte with the
    // file, then with the run's settings, and at the end with a fresh load.
    const auto golden = EncodeEnvSettings(expected);
    EXPECT_EQ(fileBytes(state.file), std::vector<std::uint8_t>(golden.begin(), golden.end()));
    EXPECT_EQ(state.settings, expected);
    EXPECT_FALSE(state.newFile);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(LoadEnvSettings(state.file, state.programFolder).settings, expected);
}

TEST_F(OptionDlgTest, ThePortIsCheckedAsTypedAndWhenSaved)
{
    struct Case {
        const char* typed;
        const char* edit;     // what the edit holds then
        std::uint32_t stored; // in the file after Save
        bool message;         // "Can`t use this port number"
    };
    // The highest port accepted is 65534. Anything refused, 0 and an empty edit included, is
    // replaced by 35353 with a message. Leading zeros are kept in the edit while the number is
    // stored, so 00080 gives 80.
    const Case cases[] = {
        {"65534", "65534", 65534, false}, {"65535", "35353", 35353, true},
        {"99999", "35353", 35353, true},  {"", "35353", 35353, true},
        {"0", "35353", 35353, true},      {"12a", "35353", 35353, true},
        {"123456", "35353", 35353, true}, {"00080", "00080", 80, false},
    };
    for (const Case& c : cases) {
        auto dlg = make();
        auto* edit = control<QLineEdit>(*dlg, OptionCtl::PortEdit);
        edit->setText(QString::fromUtf8(c.typed));
        const QString typed = QString::fromUtf8(c.typed);
        // More than five characters or a letter leave the edit empty at once, so saving then meets
        // an empty port and falls back to 35353. 99999 gets past this step and is refused only on
        // saving.
        if (typed.size() > 5 || typed.contains(QLatin1Char('a'))) {
            EXPECT_TRUE(edit->text().isEmpty()) << c.typed;
        }
        BoxWatcher boxes;
        dlg->OnOK();
        EXPECT_EQ(edit->text(), QString::fromUtf8(c.edit)) << c.typed;
        EXPECT_EQ(LoadEnvSettings(state.file, state.programFolder).settings.nPort, c.stored)
            << c.typed;
        EXPECT_EQ(boxes.texts.contains(QStringLiteral("Can`t use this port number")), c.message)
            << c.typed;
    }
}

TEST_F(OptionDlgTest, Port80ActsAtOnceIsStoredAsAByteAndNotTakenBack)
{
    auto dlg = make();
    control<QLineEdit>(*dlg, OptionCtl::PortEdit)->setText(QStringLiteral("40002"));
    control<QCheckBox>(*dlg, OptionCtl::Port80Check)->click();
    EXPECT_TRUE(state.settings.bUsePort80); // before any Save
    EXPECT_EQ(state.settings.nPort, 80u);
    dlg->OnOK();
    const auto bytes = fileBytes(state.file);
    ASSERT_EQ(bytes.size(), kEnvSettingsSize);
    // The file holds the flag in its own byte and the port from the edit, low byte first: 40002 is
    // 66 + 156 * 256. The 80 in use at the moment is not written as the port.
    EXPECT_EQ(bytes[18], 1);
    EXPECT_EQ(bytes[14] | bytes[15] << 8, 40002);
    const auto again = LoadEnvSettings(state.file, state.programFolder);
    // The next start ignores the stored flag and goes back to the numbered port.
    EXPECT_FALSE(again.settings.bUsePort80);
    EXPECT_EQ(again.settings.nPort, 40002u);
    // Opened again in the same run, the port edit still holds the number.
    auto second = make();
    EXPECT_EQ(control<QLineEdit>(*second, OptionCtl::PortEdit)->text(), QStringLiteral("40002"));
    EXPECT_TRUE(control<QCheckBox>(*second, OptionCtl::Port80Check)->isChecked());
    // Unchecking also acts at once and takes the port back from the number kept in the edit.
    control<QCheckBox>(*second, OptionCtl::Port80Check)->click();
    EXPECT_FALSE(state.settings.bUsePort80);
    EXPECT_EQ(state.settings.nPort, 40002u);
}

TEST_F(OptionDlgTest, AFirstStartsEmptyFileGoesWithCancelAndStaysAfterSave)
{
    ASSERT_TRUE(state.newFile);
    ASSERT_TRUE(std::filesystem::exists(state.file));
    // The first start left an empty file behind. Cancelling removes it and clears newFile, so a
    // later cancel has nothing more to remove.
    make()->OnCancel();
    EXPECT_FALSE(std::filesystem::exists(state.file));
    EXPECT_FALSE(state.newFile);

    SetUp(); // the next start
    ASSERT_TRUE(state.newFile);
    // Saving fills the file and ends its time as a new one, which is why the cancel that follows
    // keeps it.
    make()->OnOK();
    EXPECT_EQ(std::filesystem::file_size(state.file), kEnvSettingsSize);
    make()->OnCancel(); // the same run: the saved file is kept
    EXPECT_EQ(std::filesystem::file_size(state.file), kEnvSettingsSize);
}

TEST_F(OptionDlgTest, DefaultResetsAllButThePortAtOnceEvenIfCancelled)
{
    state.settings.bAutoStart = false;
    state.settings.nAwayMinutes = 3;
    state.settings.on(EnvSound::Telstop) = false;
    state.settings.path(EnvSound::Tcall) = u"/x/y.wav";
    state.settings.nPort = 40003;
    auto dlg = make();
    QSignalSpy changed(dlg.get(), &COptionDlg::settingsChanged);
    // Default writes to the run's settings directly and signals the change once, without waiting
    // for Save, so the cancel at the end has nothing to undo. The port alone keeps its value.
    control<QPushButton>(*dlg, OptionCtl::Default)->click();
    EnvSettings expected = DefaultEnvSettings(state.programFolder);
    expected.nPort = 40003;
    EXPECT_EQ(state.settings, expected);
    EXPECT_EQ(dlg->edited(), expected);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(control<QCheckBox>(*dlg, 1184)->isChecked());
    EXPECT_TRUE(control(*dlg, 11083)->isEnabled());
    // Back from the 3 set above to the default of 20 minutes.
    EXPECT_EQ(control<QSpinBox>(*dlg, OptionCtl::AwayMinutesEdit)->value(), 20);
    EXPECT_EQ(control<QLineEdit>(*dlg, OptionCtl::PortEdit)->text(), QStringLiteral("40003"));
    dlg->OnCancel();
    EXPECT_EQ(state.settings, expected);
}

TEST_F(OptionDlgTest, WhileASoundPlaysNoBrowseOrTestIsOffered)
{
    // Sound 4 starts switched off, so the end of playback must bring back only the buttons of the
    // sounds that are on.
    state.settings.on(EnvSound::Rtxt) = false;
    auto dlg = make();
    control<QPushButton>(*dlg, kTest[0])->click();
    // The speaker is opened some time after the click, so events are pumped until it has been;
    // from then on the held speaker keeps the sound playing.
    ASSERT_TRUE(test::pumpUntil([&] { return output->opened == 1; }, 5s));
    for (int i = 0; i < 6; ++i) {
        EXPECT_FALSE(control(*dlg, kBrowse[i])->isEnabled()) << i;
        EXPECT_FALSE(control(*dlg, kTest[i])->isEnabled()) << i;
    }
    // Switching a sound on meanwhile does not offer its buttons yet.
    control<QCheckBox>(*dlg, kChecks[4])->click();
    EXPECT_FALSE(control(*dlg, kTest[4])->isEnabled());
    control<QCheckBox>(*dlg, kChecks[4])->click();
    // Lets the blocked write return. The buttons come back only when the dialog has heard of the
    // end through its event loop, hence the wait.
    output->held = false; // the sound plays out
    ASSERT_TRUE(test::pumpUntil([&] { return control(*dlg, kTest[0])->isEnabled(); }, 5s));
    EXPECT_EQ(dlg->player().deviceId(), 0u);
    for (int i = 0; i < 6; ++i) {
        const bool on = i != 4;
        EXPECT_EQ(control(*dlg, kBrowse[i])->isEnabled(), on) << i;
        EXPECT_EQ(control(*dlg, kTest[i])->isEnabled(), on) << i;
        EXPECT_EQ(control(*dlg, kPaths[i])->isEnabled(), on) << i;
    }
}

TEST_F(OptionDlgTest, ASoundThatCannotPlayIsShownAndLeavesTheButtons)
{
    // Set before the dialog is made, so that its pages start from this path.
    state.settings.path(EnvSound::Fcall) = u"/nonexistent/norvelo/none.wav";
    auto dlg = make();
    {
        BoxWatcher boxes;
        // A missing file is reported before Play returns, with a nonzero result, and the speaker
        // is never opened.
        EXPECT_NE(dlg->player().Play(dlg.get(), QStringLiteral("/nonexistent/norvelo/none.wav")),
                  0);
        ASSERT_EQ(boxes.texts.size(), 1);
        EXPECT_TRUE(boxes.texts[0].contains(QStringLiteral("none.wav")));
        control<QPushButton>(*dlg, kTest[1])->click();
        EXPECT_EQ(boxes.texts.size(), 2);
        EXPECT_EQ(output->opened, 0);
        EXPECT_TRUE(control(*dlg, kTest[1])->isEnabled());
        EXPECT_TRUE(control(*dlg, kBrowse[0])->isEnabled());
    }
    // A speaker that cannot be opened: the box, and the buttons come back.
    output->failOpen = true;
    // A second watcher with an empty list; the first ended with its block, so the two never
    // compete for a box. This failure arrives only after the click has returned, so the test waits
    // for it.
    BoxWatcher boxes;
    control<QPushButton>(*dlg, kTest[3])->click();
    ASSERT_TRUE(test::pumpUntil([&] { return !boxes.texts.isEmpty(); }, 5s));
    EXPECT_EQ(boxes.texts[0], QStringLiteral("no speaker here"));
    ASSERT_TRUE(test::pumpUntil([&] { return control(*dlg, kTest[3])->isEnabled(); }, 5s));
    EXPECT_EQ(dlg->player().Close(), 0); // nothing open: nothing to do
}

TEST_F(OptionDlgTest, BrowseRefusesAPathTheFileCannotHold)
{
    auto dlg = make();
    // With the slash these are 128 and 127 characters, one on each side of the longest path that
    // is accepted.
    const QString tooLong = QStringLiteral("/") + QString(127, QLatin1Char('a'));
    const QString fits = QStringLiteral("/") + QString(126, QLatin1Char('b'));
    BoxWatcher boxes;
    dlg->setFileChooser([&](const QString&, const QString&) { return tooLong; });
    // A refused path leaves the edited settings at the earlier value, here still the default,
    // after one message.
    dlg->OnBrowse(2);
    EXPECT_EQ(boxes.texts.size(), 1);
    EXPECT_EQ(dlg->edited().path(EnvSound::Already),
              DefaultEnvSettings(state.programFolder).path(EnvSound::Already));
    dlg->setFileChooser([&](const QString&, const QString&) { return fits; });
    dlg->OnBrowse(2);
    EXPECT_EQ(dlg->edited().path(EnvSound::Already), fits.toStdU16String());
    dlg->setFileChooser([&](const QString&, const QString&) { return QString(); });
    dlg->OnBrowse(2); // the file dialog cancelled
    EXPECT_EQ(dlg->edited().path(EnvSound::Already), fits.toStdU16String());
}

TEST_F(OptionDlgTest, AFailedSaveChangesNothingAndKeepsTheDialogOpen)
{
    // The folder does not exist, so the file cannot be written there.
    state.file = state.file.parent_path() / "missing-folder" / kEnvSettingsFileName;
    auto dlg = make();
    // Shown first, so that isVisible below can tell a dialog that stayed open from one that was
    // never up.
    dlg->show();
    control<QCheckBox>(*dlg, OptionCtl::AutoAnswerCheck)->click();
    BoxWatcher boxes;
    dlg->OnOK();
    EXPECT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(dlg->isVisible());
    // The run's settings are changed only after the file was written, so the click on auto answer
    // has not reached them.
    EXPECT_FALSE(state.settings.bAutoAnswer);
    dlg->OnCancel();
}

TEST_F(OptionDlgTest, AFileThatCouldNotBeReadIsNeverSavedOver)
{
    const std::vector<std::uint8_t> odd(100, 7);
    // The temporary stream closes at the end of this statement, so the bytes are on file before
    // SetUp loads them.
    std::ofstream(state.file, std::ios::binary)
        .write(reinterpret_cast<const char*>(odd.data()), static_cast<std::streamsize>(odd.size()));
    SetUp(); // the start that finds it
    ASSERT_TRUE(state.unreadable);
    auto dlg = make();
    BoxWatcher boxes;
    dlg->OnOK();
    EXPECT_EQ(boxes.texts.size(), 1);
    EXPECT_EQ(fileBytes(state.file), odd);
    // The cancel that removes a first start's empty file must leave this one as it is.
    dlg->OnCancel();
    EXPECT_EQ(fileBytes(state.file), odd);
}

} // namespace
} // namespace norvelo
