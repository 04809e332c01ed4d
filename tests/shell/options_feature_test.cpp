// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/client.h"
#include "controls/control_ids.h"
#include "engine/server_addresses.h"
#include "fakes/fake_clock.h"
#include "platform/data_folder.h"
#include "platform/qt/qt_reactor.h"
#include "shell/norvelo_dlg.h"
#include "shell/options_feature.h"
#include "support/main_window_setup.h"
#include "support/wait.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>

namespace norvelo {
namespace {

using namespace std::chrono_literals;

// Counts the sounds that reached the speaker.
class CountingOutput final : public SoundOutput {
public:
    // Keeps a reference to the fixture's counter, which is declared before the client there and so
    // outlives the client that owns this output.
    explicit CountingOutput(std::atomic<int>& opened)
        : m_opened(opened)
    {}
    // Counts openings and not writes, so a sound adds one however many blocks it is written in.
    AudioStatus open(std::uint32_t, std::uint16_t) override
    {
        ++m_opened;
        return AudioOk{};
    }
    bool write(std::span<const std::int16_t>) override
    {
        // Slows the writer down a little; a looping sound would otherwise spin here without a
        // pause until it is stopped.
        std::this_thread::sleep_for(1ms);
        return true;
    }
    void close(bool) override {}

private:
    // Atomic, because the test polls the count while playback may be opening the output on another
    // thread.
    std::atomic<int>& m_opened;
};

// The main window over a client whose server is a closed port, with the options on it; the
// window's clock is virtual.
struct OptionsFeatureTest : ::testing::Test {
    QTemporaryDir data;
    QtReactor reactor;
    UiBus bus;
    // The client runs on real time and only the window on the virtual clock, so advancing `clock`
    // ages the user's idle time without disturbing the client's own timing.
    SystemClock engineClock;
    test::FakeClock clock{5'000'000};
    std::atomic<int> sounds{0};
    // Declared in building order: the window is made from the client and the options from both, so
    // destruction in reverse order takes down the dependants first.
    std::unique_ptr<Client> client;
    std::unique_ptr<CNorveloDlg> window;
    std::unique_ptr<OptionsFeature> options;

    std::filesystem::path settingsFile() const
    {
        return std::filesystem::path(data.path().toStdString()) / kEnvSettingsFileName;
    }
    // The settings of an earlier run.
    void writeSettings(EnvSettings s) { ASSERT_TRUE(SaveEnvSettings(settingsFile(), s)); }
    // A test that needs stored settings calls writeSettings() before this, since the feature made
    // here takes them from the file. Without that call the run begins on the defaults.
    void start()
    {
        // The client gets the same temporary folder that settingsFile() points into, so nothing is
        // shared between tests.
        ClientOptions o = test::ClosedServerClientOptions(data.path().toStdString());
        o.audio = std::move(makeAudioBackend("null").value());
        // The client's own sounds go to the counter. The feature below gets a separate factory for
        // null outputs, so what it plays through that factory does not disturb the count.
        o.soundOutput = std::make_unique<CountingOutput>(sounds);
        client = std::make_unique<Client>(std::move(o), reactor, bus, engineClock);
        window = std::make_unique<CNorveloDlg>(*client, bus, clock);
        options = std::make_unique<OptionsFeature>(*window, *client,
                                                   [] { return makeNullSoundOutput(); });
        ASSERT_TRUE(window->registerFeature(*options));
        ASSERT_TRUE(test::OpenMainWindow(*window));
    }
    void TearDown() override
    {
        // Only start() makes the window, so it is still null when a test stops before that.
        if (!window)
            return;
        // The window is closed while the feature and the client still exist; after that each
        // object goes before the ones it was built from.
        test::CloseMainWindow(*window);
        options.reset();
        window.reset();
        client.reset();
    }
    // Runs `act` on the options dialog once the menu command has opened it.
    void withDialog(const std::function<void(COptionDlg&)>& act)
    {
        // The function holds a shared pointer to itself so that it can put itself back on the
        // timer. That is a cycle, and the assignment of null after the command breaks it; without
        // it the function and its captures would leak.
        auto poke = std::make_shared<std::function<void()>>();
        *poke = [this, act, poke] {
            // Visibility is checked as well as existence, so `act` does not run on a dialog that
            // is still being set up. Until then it tries again every 5 ms.
            if (COptionDlg* dlg = options->dialog(); dlg && dlg->isVisible())
                return act(*dlg);
            QTimer::singleShot(5, *poke);
        };
        // Queued before the command is given, because the command returns only when the dialog has
        // ended; `act` gets in through the dialog's event loop. So `act` has to close the dialog,
        // or the call does not come back.
        QTimer::singleShot(0, *poke);
        options->handleCommand(toInt(CommandId::Options));
        *poke = nullptr;
    }
    template <class T = QWidget> static T* control(COptionDlg& dlg, int id)
    {
        // The lookup gives null unless both the object name and the type T fit, so the caller must
        // name the control's real class or a base of it.
        return dlg.findChild<T*>(controlObjectName(id));
    }
    void type()
    {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        // sendEvent delivers the key before it returns, so the window has seen the input by the
        // next line of the test.
        QApplication::sendEvent(window.get(), &key);
    }
};

TEST_F(OptionsFeatureTest, TheMenusOptionsAreSavedAndHoldAtOnce)
{
    start();
    // Fixes the starting language, so the later switch to Chinese is a real change whatever the
    // default is.
    window->switchLanguage(UiLanguage::English);
    withDialog([&](COptionDlg& dlg) {
        EXPECT_EQ(dlg.language(), UiLanguage::English);
        EXPECT_EQ(control<QPushButton>(dlg, 1)->text(), QStringLiteral("Save"));
        // The language switch reaches the open dialog.
        window->switchLanguage(UiLanguage::Chinese);
        EXPECT_EQ(control<QPushButton>(dlg, 1)->text(), QStringLiteral("确定"));
        // click() toggles, so the results below rest on the starting values: the ended sound on,
        // auto-answer and auto-away off.
        control<QCheckBox>(dlg, 1184)->click(); // call ended: off
        control<QCheckBox>(dlg, 1180)->click(); // auto-answer
        control<QCheckBox>(dlg, 1176)->click(); // auto-away
        control<QSpinBox>(dlg, 1174)->setValue(2);
        control<QPushButton>(dlg, 1)->click();
    });
    EXPECT_EQ(options->dialog(), nullptr);
    // The running client is checked first, without a restart. Entry 3 is the ended sound; entry 0
    // was not touched and shows that the switch changed only its own sound.
    EXPECT_FALSE(client->notificationSounds()[3].on);
    EXPECT_TRUE(client->notificationSounds()[0].on);
    EXPECT_TRUE(client->autoAnswer());
    // Read back from the disk, so these checks do not depend on what the client holds in memory.
    const auto saved = LoadEnvSettings(settingsFile(), ExecutableFolder());
    EXPECT_FALSE(saved.settings.on(EnvSound::Telstop));
    EXPECT_TRUE(saved.settings.bAutoAnswer);
    EXPECT_TRUE(saved.settings.bAwayEnabled);
    EXPECT_EQ(saved.settings.nAwayMinutes, 2u);
}

// Each round turns one switch off and plays all six sounds: the one with the same index must stay
// silent and the other five must be heard.
TEST_F(OptionsFeatureTest, EachSoundFollowsItsOwnSwitch)
{
    // Which of the program's sounds each switch governs, in the file's order.
    const std::function<void(Engine&)> sound[kEnvSoundCount] = {
        [](Engine& e) { e.hooks.PlaySound(EngineHooks::SoundKind::Ringing); },
        [](Engine& e) { e.hooks.PlaySound(EngineHooks::SoundKind::Incoming); },
        [](Engine& e) { e.hooks.PlaySound(EngineHooks::SoundKind::Away); },
        [](Engine& e) { e.hooks.PlaySound(EngineHooks::SoundKind::Ended); },
        [](Engine& e) { e.hooks.PlayChatSound(EngineHooks::ChatSound::Text); },
        [](Engine& e) { e.hooks.PlayChatSound(EngineHooks::ChatSound::Urgent); },
    };
    EnvSettings s = DefaultEnvSettings(NORVELO_SOUNDS_DIR);
    // Every round starts from a copy with all sounds on, so a silent sound can only be due to the
    // one switch turned off.
    s.soundOn.fill(true);
    writeSettings(s);
    start();
    for (std::size_t off = 0; off < kEnvSoundCount; ++off) {
        EnvSettings one = s;
        one.soundOn[off] = false;
        writeSettings(one);
        OptionsFeature fresh(*window, *client); // reads the file as a new run would
        // Carries the file's switches over to the running client, so one client serves all the
        // rounds.
        fresh.applySettings();
        for (std::size_t i = 0; i < kEnvSoundCount; ++i) {
            const int before = sounds;
            sound[i](client->engine());
            if (i == off) {
                // Checked straight after the request, with no wait: a muted sound must not even
                // make the player busy.
                EXPECT_FALSE(client->sounds().busy()) << off << " " << i;
                EXPECT_EQ(sounds, before) << off << " " << i;
                continue;
            }
            // The output opens some time after the request, so the count is polled for up to 5 s.
            ASSERT_TRUE(test::waitUntil([&] { return sounds == before + 1; }, 5s))
                << off << " " << i;
            client->engine().hooks.StopSound(); // the rings loop until stopped
            // The player must be idle before the next sound, or the leftover would make the busy()
            // check of a muted one fail.
            ASSERT_TRUE(test::waitUntil([&] { return !client->sounds().busy(); }, 5s));
        }
    }
}

TEST_F(OptionsFeatureTest, AutoAwayComesAfterTheIdleTimeCountedFromTheLastInput)
{
    EnvSettings s = DefaultEnvSettings(NORVELO_SOUNDS_DIR);
    s.bAwayEnabled = true;
    s.nAwayMinutes = 1;
    writeSettings(s);
    start();
    // The presence choice is empty at first and appears only while events run; the idle checks
    // need it set to 1, online.
    ASSERT_TRUE(test::pumpUntil([&] { return client->presenceChoice().has_value(); }, 10s));
    ASSERT_EQ(client->presenceChoice(), 1);
    type();
    const std::uint32_t typed = clock.tickMs();
    EXPECT_EQ(window->poller().lastActivityTick(), typed);

    clock.advance(30'000);
    type(); // still there: the count starts again
    // The second key came 30,000 ms after the first. Now 89,999 ms have passed since the first but
    // 59,999 since the second, so the client stays online; one more millisecond makes the full
    // minute, and the choice becomes 2, away.
    clock.advance(59'999);
    // Polled by hand, so that the check falls exactly on this virtual instant.
    window->poller().poll(IDT_POLL);
    EXPECT_EQ(client->presenceChoice(), 1);
    clock.advance(1);
    window->poller().poll(IDT_POLL);
    EXPECT_EQ(client->presenceChoice(), 2);

    // Back online by the user's choice: the idle time counts from his input again.
    client->setPresenceChoice(1);
    // By the first poll below 64,999 ms have passed since the choice but only 59,999 since the
    // key. Staying online there shows that the key restarts the count.
    clock.advance(5'000);
    type();
    clock.advance(59'999);
    window->poller().poll(IDT_POLL);
    EXPECT_EQ(client->presenceChoice(), 1);
    clock.advance(1);
    window->poller().poll(IDT_POLL);
    EXPECT_EQ(client->presenceChoice(), 2);
}

TEST_F(OptionsFeatureTest, AutoAwayWaitsWhileTheOptionIsOff)
{
    start();
    ASSERT_TRUE(test::pumpUntil([&] { return client->presenceChoice().has_value(); }, 10s));
    type();
    // A whole hour without input, sixty times the limit used in the test above.
    clock.advance(3'600'000);
    window->poller().poll(IDT_POLL);
    EXPECT_EQ(client->presenceChoice(), 1);
}

} // namespace
} // namespace norvelo
