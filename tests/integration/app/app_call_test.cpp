// SPDX-License-Identifier: GPL-3.0-or-later
// The client program offscreen in a call: it logs in with a remembered login, answers by
// itself as its settings file asks, and speaks and hears through WAV files while a whole client
// in this process calls it, speaks from a WAV file of its own and hangs up.
#include "devserver/devserver_harness.h"
#include "engine/server_addresses.h"
#include "engine/user_id.h"
#include "media/file_audio_backend.h"
#include "media/signal_tools.h"
#include "media/wav_file.h"
#include "shell/env_settings.h"
#include "shell/relay_channel.h"
#include "support/test_client.h"
#include "support/test_server.h"
#include "support/wait.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "integration/app/client_program.h"

namespace norvelo::test {
namespace {

namespace ds = devserver::testing;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using enum CallState;

QString q(const fs::path& p)
{
    return QString::fromStdString(p.string());
}

// Half a second of silence, 2.4 s of a tune and half a second of silence, said in a loop. The
// program says the tune backwards, so that each side's speech is told apart from the other's.
constexpr std::size_t kLead = 4000;
std::vector<std::int16_t> tune(bool backwards)
{
    auto t = melody(8000 * 24 / 10);
    if (backwards)
        std::reverse(t.begin(), t.end());
    return t;
}
std::vector<std::int16_t> said(bool backwards)
{
    const auto t = tune(backwards);
    std::vector<std::int16_t> s(kLead + t.size() + 4000, 0);
    std::copy(t.begin(), t.end(), s.begin() + kLead);
    return s;
}

// The program reaches the server's first UDP port at the fixed port on the command link's host.
// So that runs side by side (other trees, a development server) never share it, this server
// takes a loopback address of its own, one found free at random.
std::unique_ptr<ds::ServerRunner> serverOnItsOwnAddress()
{
    std::random_device random;
    std::uniform_int_distribution<std::uint32_t> pick(0x7F400001u, 0x7F7FFFFEu);
    for (int tries = 0; tries < 50; ++tries) {
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(pick(random));
        at.sin_port = htons(kServerUdpPort);
        const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const bool free =
            probe >= 0 && ::bind(probe, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0;
        if (probe >= 0)
            ::close(probe);
        if (!free)
            continue;
        devserver::DevServerConfig config = ds::TestConfig();
        config.udpFirst = at;
        at.sin_port = 0;
        config.tcp = at;
        config.udpChangePort = at;
        return std::make_unique<ds::ServerRunner>(config);
    }
    return nullptr;
}

std::size_t samplesIn(const fs::path& wav)
{
    auto samples = readVoiceWav(wav.string());
    return samples ? samples->size() : 0;
}

std::string textOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ClientProgram, AnswersACallByItselfAndCarriesSpeechFromAWavFileBothWays)
{
    const auto running = serverOnItsOwnAddress();
    ASSERT_TRUE(running) << "no free loopback address for the server";
    ds::ServerRunner& server = *running;
    ASSERT_TRUE(CreateAccounts(server, {"eve", "alice"}, "pw"));
    // Declared before the program and the client, so that both are gone before it is removed.
    TempFolder folder{"app_call"};
    ASSERT_FALSE(folder.path().empty());
    const fs::path root = folder.path();
    const fs::path run = root / "run", home = root / "home", config = root / "config";
    fs::create_directories(run);
    fs::permissions(run, fs::perms::owner_all, fs::perm_options::replace);
    fs::create_directories(home);
    const fs::path eveIn = root / "eve_in.wav", eveOut = root / "eve_out.wav";
    const fs::path aliceIn = root / "alice_in.wav", aliceOut = root / "alice_out.wav";
    ASSERT_TRUE(writeVoiceWav(eveIn.string(), said(/*backwards=*/true)));
    ASSERT_TRUE(writeVoiceWav(aliceIn.string(), said(/*backwards=*/false)));

    // The program answers by itself, as the user set it in the options before.
    {
        EnvSettings s = DefaultEnvSettings(fs::path(NORVELO_APP).parent_path());
        s.bAutoAnswer = true;
        ASSERT_TRUE(SaveEnvSettings(home / kEnvSettingsFileName, s).ok());
    }
    {
        QSettings settings(q(config / "QELTA_NORVELO/Norvelo.ini"), QSettings::IniFormat);
        settings.setValue(QStringLiteral("UserInfo/Info1"), QStringLiteral("pw"));
        settings.setValue(QStringLiteral("UserInfo/Info2"), QStringLiteral("eve"));
        settings.setValue(QStringLiteral("UserInfo/Info3"), 1);
    }

    const QProcessEnvironment env = ClientProgramEnvironment(
        q(run), q(config), q(home), server, QStringLiteral("file:%1,%2").arg(q(eveIn), q(eveOut)));

    // Its output goes to a file: a pipe that nobody reads while the test waits could fill up
    // and stop the program.
    const fs::path log = root / "norvelo.log";
    // A failed assertion leaves through here: QProcess kills the program when it goes.
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.setStandardOutputFile(q(log));
    program.start(QStringLiteral(NORVELO_APP), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    ASSERT_TRUE(waitUntil(
        [&] { return textOf(log).find("[accounts] logged in") != std::string::npos; }, 30s))
        << textOf(log);

    TestClient::Setup setup;
    setup.servers = AddressesOf(server);
    setup.id = "alice";
    setup.dataFolder = (root / "alice").string();
    fs::create_directories(setup.dataFolder);
    setup.audio = std::make_unique<FileAudioBackend>(aliceIn.string(), aliceOut.string());
    TestClient alice(std::move(setup));
    auto state = [&] {
        EngineLockGuard guard(alice.engine().lock());
        return alice.engine().localUser()->CallState;
    };
    alice.befriend("eve");
    alice.logIn("pw");
    ASSERT_TRUE(waitUntil([&] { return alice.linkedTo("eve"); }, 60s)) << textOf(log);

    {
        EngineLockGuard guard(alice.engine().lock());
        alice.engine().g_DialledUserId = MakeUserId("eve");
        alice.engine().localUser()->CallState = CallDial;
    }
    ASSERT_TRUE(waitUntil([&] { return state() == CallTalking; }, 30s)) << textOf(log);
    EXPECT_NE(textOf(log).find("[calls] answering"), std::string::npos) << textOf(log);

    // Each side hears two whole loops of the other's speech, the voice path's delay besides.
    const std::size_t enough = 2 * said(false).size() + 8000;
    ASSERT_TRUE(waitUntil(
        [&] { return samplesIn(aliceOut) >= enough && samplesIn(eveOut) >= enough; }, 30s))
        << "alice heard " << samplesIn(aliceOut) << ", the program heard " << samplesIn(eveOut)
        << "\n"
        << textOf(log);

    alice.client().calls().HangUpCall();
    ASSERT_TRUE(waitUntil([&] { return state() == CallIdle; }, 20s));
    ASSERT_TRUE(waitUntil(
        [&] { return alice.client().voice().state() == VoiceAudioEngine::Stopped; }, 10s));

    // The program ends through its relay, as a second start asks it to, and closes its files.
    EXPECT_TRUE(SendRelayCommand(q(run / "norvelo"), RelayCommand{RelayVerb::Exit, 0}));
    ASSERT_TRUE(program.waitForFinished(20000)) << textOf(log);
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << textOf(log);

    auto aliceHeard = readVoiceWav(aliceOut.string());
    auto eveHeard = readVoiceWav(eveOut.string());
    ASSERT_TRUE(aliceHeard && eveHeard);
    const LagScore heardByAlice = findAnywhere(tune(/*backwards=*/true), aliceHeard.value());
    const LagScore heardByEve = findAnywhere(tune(/*backwards=*/false), eveHeard.value());
    RecordProperty("alice_correlation_x1000", static_cast<int>(heardByAlice.score * 1000));
    RecordProperty("program_correlation_x1000", static_cast<int>(heardByEve.score * 1000));
    EXPECT_GT(heardByAlice.score, 0.8) << "lag " << heardByAlice.lag;
    EXPECT_GT(heardByEve.score, 0.8) << "lag " << heardByEve.lag;
    // Neither side hears its own speech come back.
    EXPECT_LT(findAnywhere(tune(/*backwards=*/false), aliceHeard.value()).score, 0.5);
    EXPECT_LT(findAnywhere(tune(/*backwards=*/true), eveHeard.value()).score, 0.5);
}

} // namespace
} // namespace norvelo::test
