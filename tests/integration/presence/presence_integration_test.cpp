// SPDX-License-Identifier: GPL-3.0-or-later
// The presence commands of a running main window, as a friend's engine sees them: Away and
// Online reach him with the keep-alives, Offline during a call hangs the call up at once and
// closes the command link, and Online brings the user back.
#include "client/client.h"
#include "controls/command_action.h"
#include "controls/control_ids.h"
#include "devserver/devserver_harness.h"
#include "engine/user_id.h"
#include "media/audio_backend.h"
#include "platform/qt/qt_reactor.h"
#include "shell/call_controls.h"
#include "shell/norvelo_dlg.h"
#include "support/test_client.h"
#include "support/wait.h"

#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace norvelo::test {
namespace {

namespace ds = devserver::testing;
using namespace std::chrono_literals;

struct PresenceIntegrationTest : ::testing::Test {
    ds::ServerRunner server;
    QTemporaryDir data;
    QtReactor reactor;
    UiBus bus;
    SystemClock clock;
    std::unique_ptr<Client> amy;
    std::unique_ptr<CNorveloDlg> dlg;
    std::unique_ptr<CallControls> calls;
    std::unique_ptr<TestClient> bob;

    void SetUp() override
    {
        {
            ds::TestConnection maker(server.tcp());
            for (const char* id : {"amy", "bob"}) {
                maker.send(ds::AccountRequest(id, "pw"));
                ASSERT_TRUE(maker.waitFor(ServerCommand::CmdCreateAccountReply));
            }
        }
        ServerAddresses servers;
        servers.commandLink = server.tcp();
        servers.primaryUdp = server.udpFirst();
        servers.secondaryUdp = server.udpSecond();

        ClientOptions options;
        options.config.servers = servers;
        options.config.nPort = 0;
        options.dataFolder = data.filePath(QStringLiteral("amy")).toStdString();
        std::filesystem::create_directories(options.dataFolder);
        options.audio = std::move(makeAudioBackend("null").value());
        options.soundOutput = makeNullSoundOutput();
        amy = std::make_unique<Client>(std::move(options), reactor, bus, clock);
        dlg = std::make_unique<CNorveloDlg>(*amy, bus, clock);
        calls = std::make_unique<CallControls>(*dlg, *amy);
        ASSERT_TRUE(dlg->registerFeature(*calls));
        dlg->setTrayAvailable(true);
        dlg->OnInitDialog();
        {
            EngineLockGuard guard(amy->engine().lock());
            amy->engine().friends().AddFriendRecord(MakeUserId("bob"), {});
        }
        dlg->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
        ASSERT_NO_FATAL_FAILURE(logInAmy());

        TestClient::Setup setup;
        setup.servers = servers;
        setup.id = "bob";
        setup.dataFolder = data.filePath(QStringLiteral("bob")).toStdString();
        std::filesystem::create_directories(setup.dataFolder);
        bob = std::make_unique<TestClient>(std::move(setup));
        bob->befriend("amy");
        ASSERT_NO_FATAL_FAILURE(bob->logIn("pw"));
        ASSERT_TRUE(pumpUntil([&] { return bob->linkedTo("amy") && amyLinked(); }, 60s));
    }
    void TearDown() override
    {
        if (bob)
            bob->stop();
        if (dlg) {
            dlg->ShutdownApplication();
            dlg->clearFeatures();
        }
        calls.reset();
        dlg.reset();
        amy.reset();
    }

    // The login dialog's part: the link is up, the id and password go out.
    void logInAmy()
    {
        ASSERT_TRUE(pumpUntil(
            [&] { return amy->engine().serverLinkState() >= ServerLinkState::ServerUp; }, 20s));
        amy->serverLink().SetLoginUserId(u"amy");
        amy->serverLink().SendLogin(u"amy", u"pw");
        ASSERT_TRUE(pumpUntil(
            [&] { return amy->engine().serverLinkState() == ServerLinkState::ServerLoggedIn; },
            10s));
    }
    bool amyLinked()
    {
        EngineLockGuard guard(amy->engine().lock());
        const FriendRecord* f = amy->engine().friends().find(MakeUserId("bob"));
        return f && amy->engine().localUser()->NatTestState == NatTestState::Finished &&
               (HasDirectPath(*f) || HasRelayPath(*f));
    }
    // Amy's presence as Bob's engine has it.
    std::uint32_t amySeenByBob() { return bob->view("amy").Presence; }
    bool bobSees(std::uint32_t presence, std::chrono::milliseconds timeout = 30s)
    {
        return pumpUntil([&] { return amySeenByBob() == presence; }, timeout);
    }
    CallState bobCallState()
    {
        EngineLockGuard guard(bob->engine().lock());
        return bob->engine().localUser()->CallState;
    }
    bool checked(CommandId id)
    {
        const QAction* a = findCommandAction(dlg->menuBar(), toInt(id));
        return a && a->isChecked();
    }
};

TEST_F(PresenceIntegrationTest, AFriendSeesAwayOnlineAndOfflineAndAnOfflineCallEndsAtOnce)
{
    ASSERT_TRUE(bobSees(1));

    dlg->SetPresenceAway();
    EXPECT_TRUE(checked(CommandId::PresenceAway));
    EXPECT_TRUE(bobSees(2));

    // Online from Away, while logged in: the friend sees it, and the link is not touched.
    dlg->SetPresenceOnline();
    EXPECT_TRUE(checked(CommandId::PresenceOnline));
    EXPECT_FALSE(checked(CommandId::PresenceAway));
    EXPECT_TRUE(bobSees(1));
    EXPECT_EQ(amy->engine().serverLinkState(), ServerLinkState::ServerLoggedIn);

    // Bob calls, Amy answers.
    {
        EngineLockGuard guard(bob->engine().lock());
        bob->engine().g_DialledUserId = MakeUserId("amy");
        bob->engine().localUser()->CallState = CallState::CallDial;
    }
    ASSERT_TRUE(pumpUntil([&] { return amy->callState() == CallState::CallRingIn; }, 20s));
    amy->setCallState(CallState::CallAnswer);
    ASSERT_TRUE(pumpUntil(
        [&] {
            return amy->callState() == CallState::CallTalking &&
                   bobCallState() == CallState::CallTalking;
        },
        20s));

    // Offline hangs up: Bob's call ends well before his keep-alive checks would notice
    // (eight of them go unanswered first, more than 20 s).
    dlg->SetPresenceOffline();
    EXPECT_TRUE(checked(CommandId::PresenceOffline));
    EXPECT_EQ(amy->presenceChoice(), 0);
    EXPECT_TRUE(pumpUntil([&] { return bobCallState() == CallState::CallIdle; }, 8s));
    EXPECT_TRUE(pumpUntil([&] { return amy->callState() == CallState::CallIdle; }, 5s));
    EXPECT_TRUE(
        pumpUntil([&] { return amy->engine().serverLinkState() < ServerLinkState::ServerUp; }, 5s));
    EXPECT_TRUE(bobSees(0, 60s));

    // Online asks the link to come back; the login follows as the login dialog sends it.
    dlg->SetPresenceOnline();
    EXPECT_TRUE(checked(CommandId::PresenceOnline));
    ASSERT_NO_FATAL_FAILURE(logInAmy());
    EXPECT_TRUE(bobSees(1, 60s));
}

} // namespace
} // namespace norvelo::test
