// SPDX-License-Identifier: GPL-3.0-or-later
// The call state machine in virtual time, against a friend played by a plain socket.
#include "call_fixture.h"

namespace norvelo::test {

namespace {

using enum CallState;

// The caller's normal path, which later tests rely on: dial() leaves the machine in CallDial, its
// own steps take it to CallRingOut, the pal's acceptance sets CallAccepted, and further steps
// reach CallTalking. Each stage is checked before the next datagram goes in, because the state,
// the sounds and the window requests move on together.
TEST_F(CallFixture, CallerRingsWithTenRequestsAndTalksOnAcceptance)
{
    dial("pal");
    ASSERT_TRUE(runUntil([&] { return callState() == CallRingOut; }, 500));
    locked([&] {
        EXPECT_EQ(partner().UserNumber, kPal);
        EXPECT_EQ(partner().OnLan, 1u);
        EXPECT_TRUE(SameUserId(engine->g_CalleeUserId, MakeUserId("pal")));
        EXPECT_TRUE(SameAddress(engine->PartnerAddr,
                                MakeAddress(inet_addr("127.0.0.1"), peer.localPort())));
    });
    EXPECT_EQ(engine->g_bCallInProgress.load(), 1);
    EXPECT_EQ(sounds, std::vector<Sound>{Sound::Ringing});
    EXPECT_EQ(engine->uiRequests.StatusTextRequest.take(), status_text::Dialling);

    // Ten requests, then the caller keeps ringing with keep-alives every 3 s.
    run(10000);
    const auto requests = sentToPeer(MsgCode::CallRequest);
    ASSERT_EQ(requests.size(), 10u);
    // The caller's 16-byte user id starts at offset 12 and so fills the request to its end: 12 +
    // 16 = 28.
    EXPECT_EQ(requests[0].data.size(), 28u);
    EXPECT_TRUE(SameUserId(wire::Reader(requests[0].data).bytes<16>(12), MakeUserId("me")));
    // The bound is one-sided: a later resend passes, an earlier one fails. Ten requests have nine
    // gaps, so at the shortest spacing they take 900 ms of the 10 s.
    EXPECT_GE(requests[1].at - requests[0].at, 100u);
    const auto keepAlives = sentToPeer(MsgCode::CallKeepAlive);
    // At 3 s spacing a fourth keep-alive would come 9 s after the first, so exactly three in 10 s
    // also means that the first does not go out as soon as the ringing starts.
    ASSERT_EQ(keepAlives.size(), 3u);
    EXPECT_GE(keepAlives[1].at - keepAlives[0].at, 3000u);
    EXPECT_EQ(callState(), CallRingOut);

    // The last two arguments are the sender's and the receiver's user number, so this acceptance
    // goes from the pal to us.
    deliver(BuildPeerHeader(MsgCode::CallAccept, {}, kPal, kOwn));
    // Receiving the acceptance only sets CallAccepted; talking starts in a later step. This check
    // must therefore come before the machine runs on.
    EXPECT_EQ(callState(), CallAccepted);
    ASSERT_TRUE(runUntil([&] { return callState() == CallTalking; }, 500));
    // Reaching CallTalking is not taken as proof that the audio runs already, so the machine gets
    // 30 ms more before the audio checks.
    run(30);
    EXPECT_EQ(engine->IsCallAudioActive(), 1);
    EXPECT_EQ(audioStarts, 1);
    EXPECT_GE(soundStops, 1);
    EXPECT_EQ(calls->speakerState(), 1);
    EXPECT_EQ(engine->uiRequests.SpeakerButtonRequest.take(), 1);
    EXPECT_EQ(engine->uiRequests.RecordingRequest.take(), 1);
    EXPECT_EQ(engine->uiRequests.StatusTextRequest.take(), status_text::Talking);
    // A fatal check, because the next line indexes the first log message, whose payload must begin
    // with the pal's user id.
    ASSERT_EQ(logCalls(), std::vector<std::uintptr_t>{call_log::OutgoingAnswered});
    EXPECT_TRUE(SameUserId(wire::Reader(ui.of(UiMsg::WM_LOG_CALL)[0].payload).bytes<16>(0),
                           MakeUserId("pal")));
}

// The acceptance arrives in the middle of the request burst, right after the first of the ten, so
// this fails if the remaining resends are left running when the call is taken.
TEST_F(CallFixture, AnAcceptedCallSendsNoMoreRequests)
{
    dial("pal");
    ASSERT_TRUE(runUntil([&] { return !sentToPeer(MsgCode::CallRequest).empty(); }, 1000));
    deliver(BuildPeerHeader(MsgCode::CallAccept, {}, kPal, kOwn));
    ASSERT_TRUE(runUntil([&] { return callState() == CallTalking; }, 500));
    // A request sent up to this moment still passes. Nine leftover resends at 100 ms spacing would
    // take 900 ms, so the 2000 ms that follow are long enough for them to show.
    const std::uint32_t talkingAt = elapsed;
    run(2000);
    for (const auto& r : sentToPeer(MsgCode::CallRequest))
        EXPECT_LE(r.at, talkingAt);
}

// The callee's path: ringing produces one incoming-call message and no automatic answer, setting
// CallAnswer stands for the user's click, and the steps go on to CallTalking. The acceptances and
// keep-alives are counted at the end, once the call has run for a while.
TEST_F(CallFixture, CalleeRingsAnswersWithTenAcceptancesAndTalks)
{
    ringAsCallee();
    EXPECT_EQ(engine->g_bCallInProgress.load(), 1);
    EXPECT_EQ(sounds, std::vector<Sound>{Sound::Incoming});
    EXPECT_EQ(windowShows, 1);
    EXPECT_EQ(ui.of(UiMsg::WM_INCOMING_CALL).size(), 1u);
    EXPECT_TRUE(ui.of(UiMsg::WM_AUTO_ANSWER).empty());
    EXPECT_EQ(engine->uiRequests.StatusTextRequest.take(), status_text::IncomingCall);
    locked([&] { EXPECT_EQ(partner().UserNumber, kPal); });

    // The user answers.
    setCallState(CallAnswer);
    ASSERT_TRUE(runUntil([&] { return callState() == CallTalking; }, 500));
    EXPECT_EQ(logCalls(), std::vector<std::uintptr_t>{call_log::IncomingAnswered});
    run(30);
    EXPECT_EQ(audioStarts, 1);
    EXPECT_EQ(engine->IsCallAudioActive(), 1);
    EXPECT_EQ(calls->speakerState(), 1);

    // The pal keeps the call alive; we accept ten times and keep-alive every 5 s.
    for (int i = 0; i < 4; ++i) {
        // Four rounds of 4000 ms make 16 s, which holds keep-alives at about 5, 10 and 15 s but
        // not a fourth at 20 s.
        run(4000);
        // The 2 is the presence the pal reports about himself; it must end up in the partner
        // record, as the last check of this test shows.
        deliver(BuildCallKeepAlive({}, kPal, 2, kOwn));
    }
    EXPECT_EQ(sentToPeer(MsgCode::CallAccept).size(), 10u);
    const auto keepAlives = sentToPeer(MsgCode::CallKeepAlive);
    ASSERT_EQ(keepAlives.size(), 3u);
    EXPECT_GE(keepAlives[1].at - keepAlives[0].at, 5000u);
    EXPECT_EQ(callState(), CallTalking);
    locked([&] { EXPECT_EQ(partner().Presence, 2u); });
}

TEST_F(CallFixture, AutoAnswerAsksTheWindowRightAfterTheIncomingCall)
{
    autoAnswer = true;
    ringAsCallee();
    // The search and the look at the neighbouring message both use this one copy of the list, so
    // "right after" is judged on a single snapshot.
    const auto m = ui.messages();
    const auto incoming = std::find_if(
        m.begin(), m.end(), [](const auto& x) { return x.msg == UiMsg::WM_INCOMING_CALL; });
    ASSERT_NE(incoming, m.end());
    // Guards the two reads below: if the incoming call were the last message, incoming + 1 would
    // be the end iterator and could not be dereferenced.
    ASSERT_NE(incoming + 1, m.end());
    EXPECT_EQ((incoming + 1)->msg, UiMsg::WM_AUTO_ANSWER);
    EXPECT_TRUE((incoming + 1)->sent);
}

// Each case breaks one condition for taking a call request and expects the state to stay as it
// was. The extra friends are set up on the same peer socket that sends their requests, so their
// refusal cannot come from a wrong address.
TEST_F(CallFixture, CallRequestIsTakenOnlyFromALinkedUnblockedFriendsPath)
{
    addLinkedFriend("enemy", 303, peer).Blocked = 1;
    addLinkedFriend("listed", 304, peer);
    blockList.insert("listed");
    addLinkedFriend("unlinked", 305, peer).LinkStateA = PeerLinkStateA::Reset;
    struct Case {
        const char* name;
        const char* caller;
        const UdpSocket* from;
        CallState state;
    };
    // The last two cases use the properly linked pal: one changes only the sending socket, the
    // other only our own state, which must stay CallRingOut and not turn into an incoming call.
    const Case cases[] = {
        {"an unknown caller", "nobody", &peer, CallIdle},
        {"a blocked friend", "enemy", &peer, CallIdle},
        {"a caller on the block list", "listed", &peer, CallIdle},
        {"a friend without a link", "unlinked", &peer, CallIdle},
        {"another address than the friend's", "pal", &stranger, CallIdle},
        {"a call already under way", "pal", &peer, CallRingOut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setCallState(c.state);
        deliver(BuildCallRequest({}, MakeUserId(c.caller)), *c.from);
        EXPECT_EQ(callState(), c.state);
        // This holds for the CallRingOut case too, since the state is set directly there and not
        // reached by dialling, which would set the flag.
        EXPECT_EQ(engine->g_bCallInProgress.load(), 0);
    }
    EXPECT_TRUE(sounds.empty());
}

// HangUpCall has three outcomes. Before ringing it goes straight to CallReset, in a running call
// it goes to CallLocalHangUp, and in CallIdle or CallRemoteHangUp it changes nothing. A missed
// call is logged only from the ringing states and CallAccepted; the sound is stopped in those and
// in CallStart.
TEST_F(CallFixture, HangUpCallByState)
{
    struct Case {
        CallState state;
        CallState after;
        bool logsMissed;
        bool stopsSound;
    };
    const Case cases[] = {
        {CallDial, CallReset, false, false},
        {CallWaitLink, CallReset, false, false},
        {CallRingOut, CallLocalHangUp, true, true},
        {CallAccepted, CallLocalHangUp, true, true},
        {CallIncoming, CallLocalHangUp, true, true},
        {CallRingIn, CallLocalHangUp, true, true},
        {CallTalking, CallLocalHangUp, false, false},
        {CallAnswer, CallLocalHangUp, false, false},
        {CallAnswering, CallLocalHangUp, false, false},
        {CallStart, CallLocalHangUp, false, true},
        {CallIdle, CallIdle, false, false},
        {CallRemoteHangUp, CallRemoteHangUp, false, false},
    };
    // The states below are forced without dialling or ringing, so the partner's id has to be
    // filled in by hand.
    locked([&] { partner().UserId = MakeUserId("pal"); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        // Messages and the counter are emptied in each round, so the checks see only what this one
        // hang-up caused.
        ui.clear();
        soundStops = 0;
        setCallState(c.state);
        // No step runs between this call and the checks, so the new state, the log entry and the
        // stopped sound are the work of HangUpCall itself.
        calls->HangUpCall();
        EXPECT_EQ(callState(), c.after);
        EXPECT_EQ(logCalls(), c.logsMissed ? std::vector<std::uintptr_t>{call_log::Missed}
                                           : std::vector<std::uintptr_t>{});
        EXPECT_EQ(soundStops, c.stopsSound ? 1 : 0);
    }
}

TEST_F(CallFixture, LocalHangUpSendsThreeHangUpsAndResets)
{
    talkAsCaller();
    calls->HangUpCall();
    ASSERT_TRUE(runUntil([&] { return callState() == CallIdle; }, 500));
    // The machine may be idle before the last hang-up has gone out, so the run goes on before they
    // are counted.
    run(2000);
    const auto hangUps = sentToPeer(MsgCode::CallHangUp);
    ASSERT_EQ(hangUps.size(), 3u);
    EXPECT_GE(hangUps[1].at - hangUps[0].at, 200u);
    EXPECT_EQ(engine->IsCallAudioActive(), 0);
    EXPECT_EQ(audioStops, 1);
    EXPECT_EQ(calls->speakerState(), 0);
    EXPECT_EQ(engine->g_bCallInProgress.load(), 0);
    EXPECT_EQ(ui.of(UiMsg::WM_CALL_RESET).size(), 1u);
    // The call's resends are gone: nothing more reaches the pal.
    const auto before = atPeer.size();
    // The caller's keep-alives go out every 3 s, so one left running would show up within these 10
    // s.
    run(10000);
    EXPECT_EQ(atPeer.size(), before);
}

// Hang-ups are resent for a while after the machine is idle. If they went on into the next call,
// they could end it at the pal's side, so both ways of starting a call, dialling and being rung,
// must stop them.
TEST_F(CallFixture, ANewCallEndsTheLastCallsHangUpResends)
{
    for (const bool incoming : {false, true}) {
        SCOPED_TRACE(incoming ? "called" : "calling");
        talkAsCaller();
        calls->HangUpCall();
        ASSERT_TRUE(runUntil([&] { return callState() == CallIdle; }, 500));
        // Forgets what the last call sent, so that the hang-ups found below were sent after the
        // machine became idle.
        atPeer.clear();
        if (incoming)
            ringAsCallee();
        else
            dial("pal");
        // Taken after the new call has begun: a resend up to this moment is allowed, a later one
        // is not.
        const std::uint32_t newCallAt = elapsed;
        run(2000);
        for (const auto& h : sentToPeer(MsgCode::CallHangUp))
            EXPECT_LE(h.at, newCallAt);
        EXPECT_NE(callState(), CallIdle);
        // Ends the new call and lets its own hang-ups go out, so the second round starts from an
        // idle machine.
        calls->HangUpCall();
        ASSERT_TRUE(runUntil([&] { return callState() == CallIdle; }, 500));
        run(1000);
    }
}

// The pal's hang-up only sets CallRemoteHangUp. The steps after it tell the window once that he
// hung up and once that the call was reset, and stop the audio.
TEST_F(CallFixture, RemoteHangUpEndsTheCall)
{
    talkAsCaller();
    deliver(BuildPeerHeader(MsgCode::CallHangUp, {}, kPal, kOwn));
    EXPECT_EQ(callState(), CallRemoteHangUp);
    ASSERT_TRUE(runUntil([&] { return callState() == CallIdle; }, 500));
    EXPECT_EQ(ui.of(UiMsg::WM_HANG_UP).size(), 1u);
    EXPECT_EQ(ui.of(UiMsg::WM_CALL_RESET).size(), 1u);
    EXPECT_EQ(engine->IsCallAudioActive(), 0);
}

// Each kind of call control is sent twice with the same content, first by the stranger and then by
// the pal. The first must change nothing, and the second shows that the datagram was good and only
// its source was wrong.
TEST_F(CallFixture, CallControlIsTakenOnlyFromThePartnersPath)
{
    // The numbers in these datagrams are known to anyone who looked the partner up.
    dial("pal");
    ASSERT_TRUE(runUntil([&] { return callState() == CallRingOut; }, 1000));
    deliver(BuildPeerHeader(MsgCode::CallAccept, {}, kPal, kOwn), stranger);
    // Lets the machine step on, so that an acceptance taken by mistake would have time to show in
    // the state or the audio.
    run(100);
    EXPECT_EQ(callState(), CallRingOut);
    EXPECT_EQ(engine->IsCallAudioActive(), 0);
    deliver(BuildPeerHeader(MsgCode::CallAccept, {}, kPal, kOwn));
    ASSERT_TRUE(runUntil([&] { return callState() == CallTalking; }, 1000));

    run(9000); // three keep-alives of ours went unanswered
    // Takes the engine lock for each read and drops it on return, so it is not held while the
    // datagrams are delivered.
    auto missed = [&] {
        EngineLockGuard guard(engine->lock());
        return engine->callPartner()->MissedKeepAlives;
    };
    const auto before = missed();
    // Without a count above zero the next two checks would prove nothing, as a keep-alive that
    // resets it and one that is ignored would look the same.
    ASSERT_GT(before, 0u);
    deliver(BuildCallKeepAlive({}, kPal, 1, kOwn), stranger);
    EXPECT_EQ(missed(), before);
    deliver(BuildCallKeepAlive({}, kPal, 1, kOwn));
    EXPECT_EQ(missed(), 0u);

    deliver(BuildPeerHeader(MsgCode::CallHangUp, {}, kPal, kOwn), stranger);
    run(100);
    EXPECT_EQ(callState(), CallTalking);
    deliver(BuildPeerHeader(MsgCode::CallHangUp, {}, kPal, kOwn));
    EXPECT_TRUE(runUntil([&] { return callState() == CallIdle; }, 500));
}

TEST_F(CallFixture, ACallerWhoGivesUpWhileRingingIsAMissedCall)
{
    ringAsCallee();
    deliver(BuildPeerHeader(MsgCode::CallHangUp, {}, kPal, kOwn));
    ASSERT_TRUE(runUntil([&] { return callState() == CallIdle; }, 500));
    EXPECT_EQ(logCalls(), std::vector<std::uintptr_t>{call_log::Missed});
    EXPECT_GE(soundStops, 1);
    // A hang-up of a call that was answered is no missed call.
    ui.clear();
    // The second call is answered before the same hang-up arrives, so its log must hold the
    // answered entry alone.
    ringAsCallee();
    setCallState(CallAnswer);
    ASSERT_TRUE(runUntil([&] { return callState() == CallTalking; }, 500));
    deliver(BuildPeerHeader(MsgCode::CallHangUp, {}, kPal, kOwn));
    ASSERT_TRUE(runUntil([&] { return callState() == CallIdle; }, 500));
    EXPECT_EQ(logCalls(), std::vector<std::uintptr_t>{call_log::IncomingAnswered});
}

TEST_F(CallFixture, EightMissedKeepAlivesEndATalkingCall)
{
    talkAsCaller();
    // The caller sends every 3 s: the eighth unanswered one ends the call, about 24 s in.
    run(20000);
    // At 20 s about six keep-alives have gone out, the last near 18 s, which is still below the
    // limit of eight.
    EXPECT_EQ(callState(), CallTalking);
    // The wait reaches to 28 s, past the 8 x 3 s = 24 s at which the call should end.
    ASSERT_TRUE(runUntil([&] { return callState() == CallIdle; }, 8000));
    EXPECT_GE(sentToPeer(MsgCode::CallKeepAlive).size(), 8u);
    EXPECT_EQ(ui.of(UiMsg::WM_HANG_UP).size(), 1u);
    EXPECT_EQ(engine->IsCallAudioActive(), 0);
}

TEST_F(CallFixture, AnsweredKeepAlivesHoldTheCall)
{
    talkAsCaller();
    // Twelve rounds of 3 s make 36 s, well past the 24 s at which a silent pal loses the call.
    // Each answer sets the missed count back to zero, so it never gets near eight.
    for (int i = 0; i < 12; ++i) {
        run(3000);
        deliver(BuildCallKeepAlive({}, kPal, 1, kOwn));
    }
    EXPECT_EQ(callState(), CallTalking);
}

TEST_F(CallFixture, CalleeWhoIsNotAFriendIsAddedAndRungOnceLinked)
{
    // The partner record still holds the last call's pal; none of it may reach the new record.
    talkAsCaller();
    calls->HangUpCall();
    ASSERT_TRUE(runUntil([&] { return callState() == CallIdle; }, 500));

    dial("stranger");
    ASSERT_TRUE(runUntil([&] { return callState() == CallWaitLink; }, 500));
    // The pointer is kept over later steps and written through below, so the test also relies on
    // the record staying in place.
    FriendRecord* f = friendRecord("stranger");
    ASSERT_NE(f, nullptr);
    locked([&] {
        EXPECT_EQ(f->IsFriend, 0u);
        EXPECT_EQ(f->ContactedMe, 1u);
        // The last pal had a user number and a port; zeros here show that the new record was not
        // filled from the old partner.
        EXPECT_EQ(f->UserNumber, 0u);
        EXPECT_EQ(f->LanPort, 0u);
        EXPECT_EQ(partner().UserNumber, 0u);
        EXPECT_TRUE(SameUserId(partner().UserId, MakeUserId("stranger")));
    });
    EXPECT_EQ(engine->g_bCallInProgress.load(), 1);
    // Waiting for the link has no short time limit: after another second the call is neither
    // dropped nor ringing.
    run(1000);
    EXPECT_EQ(callState(), CallWaitLink);

    // His link comes up: the call rings.
    locked([&] {
        // Number, address and link state are all set between two steps, so the machine never meets
        // a link without a place to send to.
        f->UserNumber = 404;
        f->OnLan = 1;
        f->LanIp = inet_addr("127.0.0.1");
        f->LanPort = portWord(MakeAddress(0, peer.localPort()));
        f->LinkStateA = PeerLinkStateA::LinkADirect;
    });
    ASSERT_TRUE(runUntil([&] { return callState() == CallRingOut; }, 500));
    // The partner's number was 0 while waiting, so it must be taken from the friend record again
    // when the call starts to ring.
    locked([&] { EXPECT_EQ(partner().UserNumber, 404u); });
}

// Our own id gets no friend record, and AddCalledFriend returns 0 for it. As no record means no
// link, the call stays in CallWaitLink.
TEST_F(CallFixture, CallingOneselfWaitsForALinkThatNeverComes)
{
    dial("me");
    ASSERT_TRUE(runUntil([&] { return callState() == CallWaitLink; }, 500));
    EXPECT_EQ(friendRecord("me"), nullptr);
    EXPECT_EQ(calls->AddCalledFriend(MakeUserId("me")), 0);
}

// A callee can be blocked by the flag in his friend record or by the block list alone. Both end in
// CallIdle with the in-progress flag cleared and no request sent.
TEST_F(CallFixture, BlockedCalleeEndsTheAttempt)
{
    addLinkedFriend("enemy", 303, peer).Blocked = 1;
    blockList.insert("listed");
    for (const char* id : {"enemy", "listed"}) {
        SCOPED_TRACE(id);
        dial(id);
        ASSERT_TRUE(runUntil([&] { return callState() == CallIdle; }, 500));
        // The unknown callee on the block list must be refused before the step that would add a
        // record for him.
        EXPECT_EQ(friendRecord("listed"), nullptr);
        EXPECT_EQ(engine->g_bCallInProgress.load(), 0);
    }
    EXPECT_TRUE(sentToPeer(MsgCode::CallRequest).empty());
}

TEST_F(CallFixture, LosingTheServerResetsACallButLeavesAnIdleMachineAlone)
{
    talkAsCaller();
    engine->setServerLinkState(ServerLinkState::ServerLost);
    ASSERT_TRUE(runUntil([&] { return callState() == CallIdle; }, 500));
    EXPECT_EQ(engine->IsCallAudioActive(), 0);

    // Idle while the link is down: no reset at every step.
    ui.clear();
    soundStops = 0;
    // The server link is still lost here, so a reset that did not check for an idle call would
    // repeat its message and stop the sound over and over.
    run(2000);
    EXPECT_TRUE(ui.of(UiMsg::WM_CALL_RESET).empty());
    EXPECT_EQ(soundStops, 0);

    // A connect that failed for good leaves even a call as it is.
    setCallState(CallTalking);
    // Unlike ServerLost, which ended the call above within 500 ms, this state leaves it talking
    // for a full second.
    engine->setServerLinkState(ServerLinkState::ServerConnectFailed);
    run(1000);
    EXPECT_EQ(callState(), CallTalking);
}

TEST_F(CallFixture, NothingMovesBeforeTheNatTestHasFinished)
{
    locked([&] { me().NatTestState = NatTestState::PortTestRunning; });
    dial("pal");
    // Twice the 500 ms in which other tests expect a dialled call to ring, so staying in CallDial
    // is due to the unfinished test.
    run(1000);
    EXPECT_EQ(callState(), CallDial);
}

// The route snapshot holds where voice is sent and the address it is expected from. They are the
// same in both cases: the pal himself on the LAN, the second server for a relayed friend.
TEST_F(CallFixture, TheVoiceRouteFollowsThePartner)
{
    EXPECT_FALSE(calls->routeSnapshot().valid);
    dial("pal");
    ASSERT_TRUE(runUntil([&] { return callState() == CallRingOut; }, 500));
    const auto lan = calls->routeSnapshot();
    ASSERT_TRUE(lan.valid);
    const sockaddr_in palAt = MakeAddress(inet_addr("127.0.0.1"), peer.localPort());
    EXPECT_TRUE(SameAddress(lan.route.to, palAt));
    EXPECT_TRUE(SameAddress(lan.expectedSource, palAt));
    EXPECT_EQ(lan.route.relay, RelayWords{});
    calls->HangUpCall();
    ASSERT_TRUE(runUntil([&] { return callState() == CallIdle; }, 500));

    // A relayed friend's call goes through the second server with his relay target.
    FriendRecord& far = addLinkedFriend("far", 505, peer);
    // The friend was added as directly reachable, so the LAN and direct flags must be cleared as
    // well, or the relayed link would not be the only way left.
    locked([&] {
        far.OnLan = 0;
        far.DirectAllowed = 0;
        far.LinkStateA = PeerLinkStateA::LinkARelayed;
        far.RelayTargetA = RelayWords{inet_addr("198.51.100.7"), 0x1234};
    });
    dial("far");
    ASSERT_TRUE(runUntil([&] { return callState() == CallRingOut; }, 500));
    const auto relayed = calls->routeSnapshot();
    EXPECT_TRUE(SameAddress(relayed.route.to, engine->secondaryServer()));
    EXPECT_TRUE(SameAddress(relayed.expectedSource, engine->secondaryServer()));
    EXPECT_EQ(relayed.route.relay, (RelayWords{inet_addr("198.51.100.7"), 0x1234}));
}

} // namespace

} // namespace norvelo::test
