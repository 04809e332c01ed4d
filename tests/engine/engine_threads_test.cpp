// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/event.h"
#include "support/wait.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "engine_fixture.h"

using namespace std::chrono_literals;

namespace norvelo::test {

namespace {

// Records the order in which threads are created and finish, and can refuse to create one.
struct ThreadLog {
    std::mutex mutex;
    std::vector<std::string> started;
    std::vector<std::string> finished;
    std::string refuse;

    ThreadStarter starter()
    {
        return [this](const std::string& name, std::thread& out, std::function<void()> body) {
            if (name == refuse)
                return false;
            {
                std::lock_guard lock(mutex);
                started.push_back(name);
            }
            out = std::thread([this, name, body = std::move(body)] {
                body();
                std::lock_guard lock(mutex);
                finished.push_back(name);
            });
            return true;
        };
    }
};

class EngineThreadsTest : public ::testing::Test {
protected:
    std::unique_ptr<Engine> make(std::chrono::milliseconds stopWait = 5000ms)
    {
        EngineConfig c;
        c.servers = loopbackServers();
        c.stopWait = stopWait;
        c.threadStarter = log.starter();
        return std::make_unique<Engine>(c, reactor, ui, clock);
    }

    SystemClock clock;
    RecordingUiSink ui;
    PollReactor reactor;
    ThreadLog log;
};

} // namespace

TEST_F(EngineThreadsTest, StartInOrderAndStopInReverseOrder)
{
    auto engine = make();
    engine->StartEngineThreads();
    EXPECT_EQ(log.started,
              (std::vector<std::string>{"SB", "F", "RB", "File Trans", "CP", "playback"}));
    engine->StopEngineThreads();
    EXPECT_EQ(log.finished,
              (std::vector<std::string>{"CP", "File Trans", "RB", "F", "SB", "playback"}));
}

TEST_F(EngineThreadsTest, AThreadThatCannotBeCreatedStopsTheLaterOnes)
{
    log.refuse = "RB";
    auto engine = make();
    std::string shown;
    engine->hooks.ShowError = [&](std::string_view m) { shown = m; };
    engine->StartEngineThreads();
    EXPECT_EQ(shown, "Can't create RB thread");
    const auto running = engine->runningThreads();
    EXPECT_EQ(running, (std::array<bool, 6>{true, true, false, false, false, false}));
    engine->StopEngineThreads();
    EXPECT_EQ(log.finished, (std::vector<std::string>{"F", "SB"}));
}

TEST_F(EngineThreadsTest, AStuckStepDelaysTheStopOnlyByItsBound)
{
    auto engine = make(200ms);
    Event release;
    std::atomic<bool> inside{false};
    engine->hooks.StepCall = [&] {
        inside = true;
        release.wait(10s);
    };
    engine->StartNetwork(); // the F thread works only once the own record exists
    engine->StartEngineThreads();
    for (int i = 0; i < 500 && !inside; ++i)
        std::this_thread::sleep_for(2ms);
    ASSERT_TRUE(inside);

    const auto before = std::chrono::steady_clock::now();
    engine->StopEngineThreads();
    const auto took = std::chrono::steady_clock::now() - before;
    EXPECT_LT(took, 2s);
    {
        std::lock_guard lock(log.mutex);
        // Every other thread was still stopped, in order.
        EXPECT_EQ(log.finished,
                  (std::vector<std::string>{"CP", "File Trans", "RB", "SB", "playback"}));
    }
    release.set();
    engine.reset(); // joins the F thread once its step returns
    EXPECT_EQ(log.finished.back(), "F");
}

TEST_F(EngineThreadsTest, AWakeDuringTheEventWorkIsNotLost)
{
    auto engine = make();
    engine->StartNetwork();
    Event secondDone;
    int calls = 0;
    // The block-list query runs inside the F thread's event work: a second request arriving
    // there must still be served.
    engine->hooks.IsBlocked = [&](const UserIdBytes& id) {
        if (++calls == 1) {
            EXPECT_TRUE(engine->FriendAddRequest.put(MakeUserId("second")));
            engine->wakeF();
        }
        if (UserIdText(id) == "second")
            secondDone.set();
        return false;
    };
    engine->StartEngineThreads();
    ASSERT_TRUE(engine->FriendAddRequest.put(MakeUserId("first")));
    engine->wakeF();
    ASSERT_TRUE(secondDone.wait(5s));
    engine->StopEngineThreads();
    EngineLockGuard guard(engine->lock());
    EXPECT_EQ(engine->friends().FriendCount(), 2u);
}

// Threads: SB, F, RB, File Trans, CP, playback.
TEST_F(EngineThreadsTest, VideoThreadsWaitUntilTheCameraOrThePartnersVideoIsOn)
{
    auto engine = make();
    engine->StartNetwork();
    std::atomic<int> captures{0};
    std::atomic<int> videoSteps{0};
    engine->hooks.CaptureVideoFrame = [&] {
        ++captures;
        return false;
    };
    engine->hooks.StepVideo = [&] { ++videoSteps; };
    {
        EngineLockGuard guard(engine->lock());
        engine->localUser()->CallState = CallState::CallTalking;
    }
    engine->StartEngineThreads();
    engine->PartnerWantsVideo = 1;
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto waiting = engine->waitingForWork();
            return waiting[0] && waiting[2] && waiting[5];
        },
        5s));
    // F, File Trans and CP keep their own rules: the first and the last always have work.
    EXPECT_FALSE(engine->waitingForWork()[1]);
    EXPECT_FALSE(engine->waitingForWork()[4]);
    EXPECT_EQ(captures, 0);
    EXPECT_EQ(videoSteps, 0);

    engine->MyVideoOn = 1;
    engine->videoWorkArrived();
    EXPECT_TRUE(waitUntil([&] { return captures >= 3; }, 5s));
    engine->VideoActive = 1;
    engine->videoWorkArrived();
    EXPECT_TRUE(waitUntil([&] { return videoSteps >= 3; }, 5s));

    // Off again, both go back to waiting.
    engine->MyVideoOn = 0;
    engine->VideoActive = 0;
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto waiting = engine->waitingForWork();
            return waiting[0] && waiting[2];
        },
        5s));
    engine->StopEngineThreads();
}

TEST_F(EngineThreadsTest, PlaybackThreadPumpsOnlyWhileAMessagePlays)
{
    auto engine = make();
    std::atomic<bool> playing{false};
    std::atomic<int> pumps{0};
    engine->hooks.PlaybackPlaying = [&] { return playing.load(); };
    engine->hooks.PlaybackPump = [&] { ++pumps; };
    engine->StartEngineThreads();
    ASSERT_TRUE(waitUntil([&] { return engine->waitingForWork()[5]; }, 5s));
    EXPECT_EQ(pumps, 0);

    playing = true;
    engine->playbackStarted();
    EXPECT_TRUE(waitUntil([&] { return pumps >= 2; }, 5s));
    playing = false;
    EXPECT_TRUE(waitUntil([&] { return engine->waitingForWork()[5]; }, 5s));
    engine->StopEngineThreads();
}

// Wakes for the event work must not hold the periodic step back: a thread woken more often than
// its period still steps on its period.
TEST(EngineWorker, KeepsItsPaceWhileWokenOftenerThanItsPeriod)
{
    std::atomic<int> steps{0};
    std::atomic<int> events{0};
    EngineWorker worker(
        EngineWorker::Spec{"paced", 20ms, 0, [&] { ++steps; }, [&] { ++events; }, nullptr});
    ASSERT_TRUE(worker.start(1s, {}));
    const bool paced = waitUntil([&] { return steps >= 5; }, 5s, [&] { worker.wake(); });
    EXPECT_TRUE(paced) << steps << " steps for " << events << " wakes";
    worker.stop(1s);
}

// Work handed over while the worker is deciding to wait is never left behind: every piece is
// taken, however the two threads interleave.
TEST(EngineWorker, WorkThatArrivesAsItGoesToSleepIsTaken)
{
    std::atomic<bool> work{false};
    std::atomic<int> taken{0};
    EngineWorker worker(EngineWorker::Spec{"worker", 1ms, 0,
                                           [&] {
                                               if (work.exchange(false))
                                                   ++taken;
                                           },
                                           nullptr, [&] { return work.load(); }});
    ASSERT_TRUE(worker.start(1s, {}));
    for (int i = 1; i <= 200; ++i) {
        work = true;
        worker.workArrived();
        ASSERT_TRUE(waitUntil([&] { return taken == i; }, 2s)) << "piece " << i << " left behind";
    }
    worker.stop(1s);
}

} // namespace norvelo::test
