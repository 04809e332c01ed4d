// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/test_client.h"

#include "devserver/devserver_harness.h"
#include "engine/routing.h"
#include "engine/user_id.h"
#include "media/audio_backend.h"
#include "support/wait.h"

#include <gtest/gtest.h>

namespace norvelo::test {

using namespace std::chrono_literals;

// Runs a whole client for the multi-party tests. The constructor builds it, starts the reactor and
// then the components; start brings up the network, logIn and createAccount talk to the server
// over the command link, and stop takes it all down. Calls into the client are handed to the
// reactor's thread through onLoop, while the friend table is reached from the test's thread under
// the engine lock. Progress with the server is followed by polling the link state.
TestClient::TestClient(Setup setup)
    : m_id(setup.id)
{
    ClientOptions options;
    options.config.servers = setup.servers;
    options.config.bindIp = setup.bindIp;
    options.config.nPort = setup.port ? setup.port : freeUdpPort(setup.bindIp);
    options.dataFolder = setup.dataFolder;
    options.audio =
        setup.audio ? std::move(setup.audio) : std::move(makeAudioBackend("null").value());
    options.soundOutput = makeNullSoundOutput();
    options.capture =
        setup.capture ? std::move(setup.capture) : std::move(makeVideoCapture("null").value());
    options.commandLink = setup.commandLink;
    m_client =
        std::make_unique<Client>(std::move(options), m_reactor, setup.ui ? *setup.ui : ui, m_clock);
    m_reactor.start();
    // As the main window's initialisation does: the friend database is read before the test
    // adds to the table.
    onLoop([&] { m_client->startComponents(); });
}

void TestClient::stop()
{
    // A second stop finds no client and does nothing, so the destructor may follow a test's own
    // call.
    if (!m_client)
        return;
    // The engine's threads end first, while the client they use still exists; the reactor ends
    // last because the client is destroyed on it.
    m_client->engine().StopEngineThreads();
    // The command link and the socket belong to the reactor's thread.
    m_reactor.invoke([&] { m_client.reset(); });
    m_reactor.stop();
}

void TestClient::start()
{
    if (m_started)
        return;
    // Set before the attempt, so a start that failed is not tried again.
    m_started = true;
    ASSERT_EQ(onLoop([&] { return m_client->startNetwork(); }), 1);
    if (m_client->hasServerLink()) {
        // Later states count too, since the link may move past ServerUp between two polls.
        ASSERT_TRUE(waitUntil(
            [&] { return engine().serverLinkState() >= ServerLinkState::ServerUp; }, 10s));
    }
}

void TestClient::logIn(const std::string& password)
{
    // A fatal assertion inside start only leaves start; this check also ends logIn, so no login is
    // sent without a link.
    ASSERT_NO_FATAL_FAILURE(start());
    const std::u16string wide = wideId();
    // Each char becomes one UTF-16 unit, which is right for ASCII only.
    const std::u16string widePassword(password.begin(), password.end());
    onLoop([&] {
        link().SetLoginUserId(wide);
        link().SendLogin(wide, widePassword);
    });
    ASSERT_TRUE(waitUntil(
        [&] { return engine().serverLinkState() == ServerLinkState::ServerLoggedIn; }, 10s));
}

void TestClient::createAccount(const std::string& password)
{
    // Unlike logIn, this does not call start itself.
    onLoop([&] {
        link().SendCreateAccount(devserver::testing::AccountRequest(m_id.c_str(), password));
    });
    ASSERT_TRUE(waitUntil(
        [&] { return engine().serverLinkState() == ServerLinkState::ServerAccountReplied; }, 10s));
}

void TestClient::befriend(const std::string& other, bool blocked)
{
    EngineLockGuard guard(engine().lock());
    engine().friends().AddFriendRecord(MakeUserId(other), {});
    engine().friends().find(MakeUserId(other))->Blocked = blocked ? 1 : 0;
}

FriendRecord TestClient::view(const std::string& other)
{
    EngineLockGuard guard(engine().lock());
    const FriendRecord* f = engine().friends().find(MakeUserId(other));
    // The record is copied under the lock, so the caller can read it afterwards without; an
    // unknown friend gives a default record.
    return f ? *f : FriendRecord{};
}

bool TestClient::linkedTo(const std::string& other)
{
    EngineLockGuard guard(engine().lock());
    const FriendRecord* f = engine().friends().find(MakeUserId(other));
    return f && (HasDirectPath(*f) || HasRelayPath(*f));
}

} // namespace norvelo::test
