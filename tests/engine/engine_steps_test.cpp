// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine_fixture.h"

namespace norvelo::test {

namespace {

using enum CallState;

// Sets the engine's inputs directly and calls its step functions by hand, so no thread or socket
// takes part. The hooks stand in for the work each step would start, and the tests count how often
// they are called.
class EngineStepsTest : public EngineFixture {
protected:
    // Writes both inputs under the engine lock without running a step, so nothing changes for the
    // buttons until the test calls the update itself.
    void setState(std::uint32_t presenceChoice, CallState callState)
    {
        EngineLockGuard guard(engine->lock());
        me().PresenceChoice = presenceChoice;
        me().CallState = callState;
    }
    // The Call and Stop states the window was last told about.
    std::pair<int, int> buttons() const
    {
        return {engine->CallButtonEnabled.load(), engine->StopButtonEnabled.load()};
    }
};

} // namespace

// One engine goes through all rows, so each row starts with the buttons the last one left. The
// states used here set both buttons; one that the update ignores would only show the previous
// row's values.
TEST_F(EngineStepsTest, CallButtonsFollowTheCallStateAndTheCallBox)
{
    struct Case {
        std::uint32_t presenceChoice;
        CallState callState;
        const char16_t* comboText;
        int targetSource;
        std::pair<int, int> expected;
    };
    // In CallIdle the Call button needs a target: typed text, or target source 1 even with an
    // empty box. The Japanese prompt to enter a user name counts as empty. An incoming call turns
    // on both buttons whatever the box holds, but not with presence choice 0.
    const Case cases[] = {
        {1, CallIdle, u"bob", 0, {1, 0}},
        {1, CallIdle, u"", 0, {0, 0}},
        {1, CallIdle, u"相手のユーザー名を入力", 0, {0, 0}},
        {1, CallIdle, u"", 1, {1, 0}},
        {1, CallRingOut, u"bob", 0, {0, 1}},
        {1, CallIncoming, u"", 0, {1, 1}},
        {0, CallIncoming, u"bob", 0, {0, 0}},
        {1, CallReset, u"bob", 0, {0, 0}},
        {1, CallTalking, u"bob", 0, {0, 1}},
    };
    for (const auto& c : cases) {
        setState(c.presenceChoice, c.callState);
        engine->SetCallComboText(c.comboText);
        engine->SetCallTargetSource(c.targetSource);
        engine->UpdateCallButtons();
        EXPECT_EQ(buttons(), c.expected)
            << "choice " << c.presenceChoice << " state " << c.callState;
    }
}

// Stop goes from off to on once, so three updates give one message. Call starts off and stays off,
// so it gives none.
TEST_F(EngineStepsTest, CallButtonMessagesGoOutOnlyOnAChange)
{
    setState(1, CallTalking);
    engine->UpdateCallButtons();
    engine->UpdateCallButtons();
    setState(1, CallStart); // a state the buttons ignore
    engine->UpdateCallButtons();
    EXPECT_EQ(ui.of(UiMsg::WM_ENABLE_STOP_BUTTON).size(), 1u);
    EXPECT_TRUE(ui.of(UiMsg::WM_ENABLE_CALL_BUTTON).empty()) << "Call was already off";
    EXPECT_TRUE(ui.of(UiMsg::WM_ENABLE_STOP_BUTTON)[0].sent);
}

TEST_F(EngineStepsTest, PresenceWordShowsTheCamera)
{
    // With the camera on, choices 1 and 2 become 3 and 4, two higher than without it, while choice
    // 0 stays 0 either way.
    const std::uint32_t expected[2][3] = {{0, 1, 2}, {0, 3, 4}};
    for (int video = 0; video < 2; ++video) {
        engine->MyVideoOn = video;
        for (std::uint32_t choice = 0; choice < 3; ++choice) {
            setState(choice, CallIdle);
            engine->UpdatePresenceWord();
            EXPECT_EQ(me().Presence, expected[video][choice]);
        }
    }
}

TEST_F(EngineStepsTest, RotationsGiveEachStepItsShare)
{
    int calls = 0, linkA = 0, linkB = 0, nat = 0, frames = 0;
    engine->hooks.StepCall = [&] { ++calls; };
    engine->hooks.StepPeerLinkA = [&] { ++linkA; };
    engine->hooks.StepPeerLinkB = [&] { ++linkB; };
    engine->hooks.StepNatTest = [&] { ++nat; };
    engine->hooks.ShowNextVideoFrame = [&] { ++frames; };
    // The tick numbers are picked to give whole shares: after 33, 8 and 44 ticks the call step and
    // both link steps have run 11 times each, the NAT step twice, and four frames were shown. A
    // step skipped or run twice in a round changes one of these totals.
    for (int i = 0; i < 33; ++i)
        engine->FThreadTick();
    for (int i = 0; i < 8; ++i)
        engine->CpThreadTick();
    for (int i = 0; i < 44; ++i)
        engine->RbThreadTick();
    EXPECT_EQ(calls, 11);
    EXPECT_EQ(linkA, 11);
    EXPECT_EQ(linkB, 11);
    EXPECT_EQ(nat, 2);
    EXPECT_EQ(frames, 4);
    EXPECT_EQ(ui.of(UiMsg::WM_REFRESH_FRIEND_LIST).size(), 2u);
}

// The same tick is run with the busy flag off and then on, so the flag alone decides whether the
// send step is called.
TEST_F(EngineStepsTest, FileTransPollsOnlyWhileATransferIsBusy)
{
    int sends = 0;
    engine->hooks.StepFileSend = [&] { ++sends; };
    engine->FileTransTick();
    EXPECT_EQ(sends, 0);
    engine->FileSendBusy = 1;
    engine->FileTransTick();
    EXPECT_EQ(sends, 1);
}

TEST_F(EngineStepsTest, TheListIsRebuiltOnceAndCutOnlyWhenNotEmpty)
{
    int rebuilt = 0, cut = 0;
    bool hasList = false;
    // The return value tells the engine whether the rebuilt list has entries, and the cut hook
    // must follow only on true.
    engine->hooks.RebuildDocList = [&] {
        ++rebuilt;
        return hasList;
    };
    engine->hooks.CutDocList = [&] { ++cut; };
    {
        EngineLockGuard guard(engine->lock());
        me().ListChanged = 1;
    }
    engine->FileTransOnEvent();
    // The first event uses up ListChanged, so this second one finds no change and must not
    // rebuild.
    engine->FileTransOnEvent();
    EXPECT_EQ(rebuilt, 1);
    EXPECT_EQ(cut, 0);
    hasList = true;
    {
        EngineLockGuard guard(engine->lock());
        // The flag has to be set again, or the next event would do nothing and the cut could not
        // be seen.
        me().ListChanged = 1;
    }
    engine->FileTransOnEvent();
    EXPECT_EQ(cut, 1);
}

TEST_F(EngineStepsTest, StartNetworkSetsUpTheRecords)
{
    EngineLockGuard guard(engine->lock());
    EXPECT_EQ(me().CallState, CallState::CallReset);
    EXPECT_EQ(me().PresenceChoice, 1u);
    EXPECT_EQ(me().Presence, 1u);
    EXPECT_EQ(engine->serverLinkState(), ServerLinkState::ServerInit);
    // The token is the port minus one, so port 0 wraps round to the highest 32-bit value until a
    // socket is bound.
    EXPECT_EQ(engine->NatToken, 0xFFFFFFFFu) << "port 0 in this fixture";
    EXPECT_NE(me().LocalIp, 0u);
    ASSERT_NE(engine->retryTable(), nullptr);
    EXPECT_EQ(engine->retryTable()->count(), 0);
}

} // namespace norvelo::test
