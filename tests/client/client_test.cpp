// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/client.h"
#include "engine/friend_db.h"
#include "engine/server_addresses.h"
#include "engine/user_id.h"
#include "fakes/recording_ui_sink.h"
#include "media/audio_backend.h"
#include "platform/poll_reactor.h"
#include "platform/tick.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

namespace norvelo::test {
namespace {

using namespace std::chrono_literals;

// A worker whose step overruns the stop's bound still reaches the NAT test when it wakes:
// the client must not free what its steps use before the thread has ended.
TEST(Client, AThreadThatOverrunsTheStopIsWaitedForBeforeItsStepsGo)
{
    const auto folder = std::filesystem::path(::testing::TempDir()) / "client_overrun";
    std::filesystem::create_directories(folder);
    PollReactor reactor;
    RecordingUiSink ui;
    SystemClock clock;
    ClientOptions options;
    // Both addresses are port 1 on this machine, so the test needs no real server.
    options.config.servers = *LoadServerAddresses("127.0.0.1:1", "127.0.0.1:1");
    // Far shorter than the 300 ms sleep in the step below, so the stop is sure to run out of time
    // first.
    options.config.stopWait = 20ms;
    options.dataFolder = folder;
    options.audio = std::move(makeAudioBackend("null").value());
    options.soundOutput = makeNullSoundOutput();
    auto client = std::make_unique<Client>(std::move(options), reactor, ui, clock);

    std::atomic<bool> inStep{false};
    std::atomic<bool> stepEnded{false};
    // The original step is kept so that the replacement can still run it. The hook is replaced
    // before the threads start, so no worker can be calling it meanwhile.
    auto step = client->engine().hooks.StepNatTest;
    client->engine().hooks.StepNatTest = [&, step] {
        // The exchange lets just the first call through; later calls return at once and do not run
        // the original step.
        if (!inStep.exchange(true)) {
            std::this_thread::sleep_for(300ms);
            step(); // into the NAT test, after the stop has given up on us
            stepEnded = true;
        }
    };
    client->engine().StartEngineThreads();
    // Without this wait the stop could come before the worker has entered the step, and there
    // would be nothing to overrun.
    ASSERT_TRUE(waitUntil([&] { return inStep.load(); }, 5s));
    client->engine().StopEngineThreads();
    EXPECT_FALSE(stepEnded.load()); // the stop's bound ran out first
    // Reset by hand while both flags still exist: they are declared after the client, so at the
    // end of the scope they would go first, though the hook writes to them.
    client.reset();
    // The flag is set after the original step returns, so it is true here only if destroying the
    // client waited for the thread.
    EXPECT_TRUE(stepEnded.load());
    std::filesystem::remove_all(folder);
}

TEST(Client, AFriendAddedOrRemovedIsOnDiskWithoutWaitingForTheEnd)
{
    const auto folder = std::filesystem::path(::testing::TempDir()) / "client_friends";
    // A friend file left by an earlier run could otherwise be taken for one this client saved.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    PollReactor reactor;
    RecordingUiSink ui;
    SystemClock clock;
    ClientOptions options;
    options.config.servers = *LoadServerAddresses("127.0.0.1:1", "127.0.0.1:1");
    options.dataFolder = folder;
    options.audio = std::move(makeAudioBackend("null").value());
    options.soundOutput = makeNullSoundOutput();
    auto client = std::make_unique<Client>(std::move(options), reactor, ui, clock);
    reactor.start();

    // Each call loads the file into a new table, so it sees just what has been saved and nothing
    // from the client's memory.
    auto onDisk = [&] {
        FriendTable table;
        FriendDb(folder / "fdb.dat").LoadFriendDb(table);
        std::vector<std::string> ids;
        for (const FriendRecord& r : table.snapshot())
            ids.push_back(UserIdText(r.UserId));
        return ids;
    };
    // The engine lock covers the edit alone and is free again before the test starts to wait for
    // the file.
    auto change = [&](auto&& edit) {
        EngineLockGuard guard(client->engine().lock());
        edit(client->engine().friends());
    };
    change([](FriendTable& t) {
        t.AddFriendRecord(MakeUserId("bob"), {});
        t.AddFriendRecord(MakeUserId("carol"), {});
    });
    // The whole list is compared, in order, so a file that holds only bob so far just means
    // another try. The client is still alive here, so a save made at its end could not satisfy the
    // wait.
    EXPECT_TRUE(waitUntil(
        [&] {
            return onDisk() == std::vector<std::string>{"bob", "carol"};
        },
        10s));
    change([](FriendTable& t) { t.DeleteFriendRecord(MakeUserId("bob")); });
    EXPECT_TRUE(waitUntil([&] { return onDisk() == std::vector<std::string>{"carol"}; }, 10s));

    // The client goes on the running reactor, so the reactor is stopped only afterwards, and the
    // folder is removed once nothing uses it.
    reactor.invoke([&] { client.reset(); });
    reactor.stop();
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace norvelo::test
