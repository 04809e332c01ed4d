// SPDX-License-Identifier: GPL-3.0-or-later
#include "fakes/fake_clock.h"
#include "res/resource_ids.h"
#include "shell/main_poller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace norvelo {
namespace {

// Drives MainPoller by hand: each test leaves work in UiRequests or on the poller, moves a fake
// clock, calls poll with a timer id and reads what reached the ports. RecordingPorts stands in for
// the window and logs named calls in order, while icon ids, text codes and restart signals go to
// their own records. The fixture hands the same ports, requests and clock to the poller, so a
// change to one of them is seen at the next poll. Time moves only when a test moves the clock,
// which makes the millisecond boundaries exact.
class RecordingPorts final : public PollPorts {
public:
    std::optional<int> presence;
    std::vector<std::string> calls;
    std::vector<int> icons;
    std::vector<int> texts;

    std::optional<int> presenceChoice() override { return presence; }
    void importPrintedDocument() override { calls.push_back("import"); }
    void setPresenceAway() override
    {
        calls.push_back("away");
        // Takes effect like a real presence change, so a later poll reads 2 and meets a user who
        // is already away.
        presence = 2;
    }
    void restartStalledCamera() override { calls.push_back("camera"); }
    void updateCallClock() override { calls.push_back("clock"); }
    void hideCallStatus() override { calls.push_back("hide"); }
    void queueLogin() override { calls.push_back("login"); }
    void showStatusText(int code) override
    {
        calls.push_back("text");
        texts.push_back(code);
    }
    // Icons stay out of the call log, so a test that compares the order of calls is not disturbed
    // by a blink.
    void showStatusIcon(int id) override { icons.push_back(id); }
    void recordingRequest(int state) override { calls.push_back("record" + std::to_string(state)); }
    void speakerButtonRequest(int state) override
    {
        calls.push_back("speaker" + std::to_string(state));
    }
    void pollingNeeded() override { ++restarts; }
    int restarts = 0;
};

struct PollerFixture : ::testing::Test {
    RecordingPorts ports;
    UiRequests requests;
    test::FakeClock clock{100000};
    MainPoller poller{ports, requests, clock};
};

TEST_F(PollerFixture, AutoAwayFollowsTheInactivityBoundary)
{
    struct Case {
        const char* name;
        std::optional<int> presence;
        std::uint32_t last; // 0: no activation change yet
        std::uint32_t now;
        bool away;
    };
    // Twenty minutes are 20 * 60 * 1000 = 1200000 ms. In the wrap case the unsigned difference
    // 0x00114F80 - 0xFFFF0000 is 0x00124F80, again 1200000, so elapsed time has to be computed by
    // subtraction and not by comparing the two ticks.
    const std::uint32_t t = 5000000;
    const Case cases[] = {
        {"no activation yet", 1, 0, t, false},
        {"one ms short", 1, t, t + 1199999, false},
        {"exactly twenty minutes", 1, t, t + 1200000, true},
        {"offline is left alone", 0, t, t + 3000000, false},
        {"away is left alone", 2, t, t + 3000000, false},
        {"before the network started", std::nullopt, t, t + 3000000, false},
        {"across the tick wrap", 1, 0xFFFF0000u, 0x00114F80u, true},
    };
    for (const Case& c : cases) {
        RecordingPorts p;
        UiRequests r;
        test::FakeClock k{c.last};
        MainPoller m{p, r, k};
        m.setAwaySettings(true, 20);
        // The activity is noted with some presence in place, even in the case without one; the
        // case's own value is set afterwards, so an empty presence is met by the poll alone.
        p.presence = c.presence.value_or(1);
        if (c.last != 0)
            m.noteActivity();
        p.presence = c.presence;
        k.set(c.now);
        m.poll(IDT_POLL);
        EXPECT_EQ(p.calls == std::vector<std::string>{"away"}, c.away) << c.name;
    }
}

TEST_F(PollerFixture, AutoAwayIsOffUnlessTheOptionIsOn)
{
    ports.presence = 1;
    poller.noteActivity();
    // 3000000 ms are 50 minutes, well past the 20 used elsewhere, so only the option that was
    // never switched on holds the change back.
    clock.advance(3000000);
    poller.poll(IDT_POLL);
    EXPECT_TRUE(ports.calls.empty());
}

TEST_F(PollerFixture, OnlyTheLatestStatusTextBetweenTwoPollsIsShown)
{
    requests.StatusTextRequest.put(1);
    requests.StatusTextRequest.put(3);
    // The second put replaced the first, so this poll shows 3 and the next one finds nothing left
    // to take.
    poller.poll(IDT_POLL);
    poller.poll(IDT_POLL);
    EXPECT_EQ(ports.texts, std::vector<int>{3});
}

TEST_F(PollerFixture, BlinkAlternatesEvery800MsUntilASteadyRequest)
{
    // From the clock's 100000 the icon goes at once, holds at 100800, returns at 100801 and goes
    // again at 101602. Each change needs more than 800 ms since the last one, and the steady
    // request then adds a fourth entry that no later poll follows.
    requests.StatusIconRequest.put(1);
    poller.poll(IDT_POLL); // starts the blink: the icon goes at once
    EXPECT_EQ(ports.icons, std::vector<int>{0});
    clock.advance(800);
    poller.poll(IDT_POLL); // exactly 800 ms: no change yet
    EXPECT_EQ(ports.icons.size(), 1u);
    clock.advance(1);
    poller.poll(IDT_POLL);
    clock.advance(801);
    poller.poll(IDT_POLL);
    EXPECT_EQ(ports.icons, (std::vector<int>{0, toInt(IconId::StatusRinging), 0}));
    requests.StatusIconRequest.put(0);
    poller.poll(IDT_POLL);
    clock.advance(5000);
    poller.poll(IDT_POLL);
    EXPECT_EQ(ports.icons.back(), toInt(IconId::StatusIdle));
    EXPECT_EQ(ports.icons.size(), 4u);
}

TEST_F(PollerFixture, StepsRunInTheirOrderAndTimerWorkOnlyOnItsOwnTimer)
{
    // The work is set up in a different order from the one expected below, so the log shows the
    // poller's own sequence and not the order of arrival.
    poller.PrintImportDone = 1;
    poller.setLoginPending();
    requests.StatusTextRequest.put(0);
    requests.RecordingRequest.put(3);
    requests.SpeakerButtonRequest.put(1);
    poller.poll(IDT_CALL_CLOCK);
    EXPECT_EQ(ports.calls, (std::vector<std::string>{"import", "clock", "login", "text", "record3",
                                                     "speaker1"}));
    ports.calls.clear();
    poller.poll(IDT_POLL);
    EXPECT_TRUE(ports.calls.empty()); // every request was taken once
    poller.poll(IDT_CALL_STATUS_HIDE);
    poller.poll(IDT_VIDEO_POLL);
    EXPECT_EQ(ports.calls, (std::vector<std::string>{"hide", "camera"}));
}

TEST_F(PollerFixture, RecordingStatesOtherThanStartAndStopDoNothing)
{
    // Polled before the next put, which would otherwise overwrite it. State 0 is taken without a
    // port call, while 2 is passed on here and 3 in the test of the order.
    requests.RecordingRequest.put(0);
    poller.poll(IDT_POLL);
    requests.RecordingRequest.put(2);
    poller.poll(IDT_POLL);
    EXPECT_EQ(ports.calls, std::vector<std::string>{"record2"});
}

// The poll timer stops when this says no, so each reason to poll must keep it running until it
// has been dealt with, and a reason that appears while it is stopped must start it again.
TEST_F(PollerFixture, PollingIsNeededOnlyWhileThereIsSomethingToPoll)
{
    EXPECT_FALSE(poller.needsPolling());

    struct Listener final : UiRequestListener {
        int heard = 0;
        void requestArrived() override { ++heard; }
    } listener;
    requests.setListener(&listener);
    requests.RecordingRequest.put(2);
    EXPECT_EQ(listener.heard, 1);
    EXPECT_TRUE(poller.needsPolling());
    poller.poll(IDT_POLL);
    EXPECT_FALSE(poller.needsPolling());
    // The requests belong to the fixture and outlive this local listener, so the pointer is taken
    // back before it can dangle.
    requests.setListener(nullptr);

    poller.setLoginPending();
    EXPECT_EQ(ports.restarts, 1);
    EXPECT_TRUE(poller.needsPolling());
    poller.poll(IDT_POLL);
    EXPECT_FALSE(poller.needsPolling());

    // A blink runs on the poll's clock until a steady icon ends it.
    requests.StatusIconRequest.put(1);
    poller.poll(IDT_POLL);
    EXPECT_TRUE(poller.needsPolling());
    requests.StatusIconRequest.put(0);
    poller.poll(IDT_POLL);
    EXPECT_FALSE(poller.needsPolling());

    // Auto-away counts from the first activation change on.
    ports.presence = 1;
    poller.setAwaySettings(true, 20);
    EXPECT_FALSE(poller.needsPolling());
    poller.noteActivity();
    EXPECT_TRUE(poller.needsPolling());
    // Just one more restart since the login's, although icon requests, polls and the away settings
    // came in between.
    EXPECT_EQ(ports.restarts, 2);
    poller.setAwaySettings(false, 20);
    EXPECT_FALSE(poller.needsPolling());

    poller.PrintImportDone = 1;
    EXPECT_TRUE(poller.needsPolling());
    poller.poll(IDT_POLL);
    EXPECT_FALSE(poller.needsPolling());
}

} // namespace
} // namespace norvelo
