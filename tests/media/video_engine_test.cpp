// SPDX-License-Identifier: GPL-3.0-or-later
// Video beside a call in virtual time: one engine in a call with a partner played by a plain
// socket, its SB, RB and F threads stepped by hand.
#include "engine/call_fixture.h"
#include "media/fake_video_capture.h"
#include "media/jpeg_image.h"
#include "media/video_engine.h"
#include "media/video_reassembly.h"
#include "media/video_sender.h"

namespace norvelo::test {

namespace {

// Drives one VideoEngine beside a running call: the states of watching the partner, the answers to
// his requests and stops, the sending of camera pieces, the restart of a stopped camera, and last
// the cutting of frames by VideoSender alone. SetUp leaves the call talking and atPeer empty, so a
// fixture test starts in mid-call. runAll steps the thread ticks in virtual time, while deliver
// and deliverFrame put the partner's datagrams in directly. A datagram or a window call changes
// the state at once; the steps that follow from it wait for a tick. Results are read from the
// state, the engine's flags and sentToPeer.
class VideoFixture : public CallFixture {
protected:
    void SetUp() override
    {
        // The base comes first because VideoEngine is built on the engine and calls it provides.
        CallFixture::SetUp();
        video = std::make_unique<VideoEngine>(*engine, *calls, capture);
        video->install();
        video->InitVideoSettings();
        video->AllocVideoBuffer();
        video->CreateCaptureObject();
        video->ResetVideoSendState();
        talkAsCaller();
        // Forgets what was sent while the call was set up, so the tests count only their own
        // traffic.
        atPeer.clear();
    }

    // Virtual time with every thread: F every 30 ms, RB every 10, SB every 45.
    void runAll(std::uint32_t ms)
    {
        // 5 ms is the largest step that meets 10, 30 and 45 alike. The phase lives in elapsed and
        // carries over between calls, so with elapsed at a multiple of 5, runAll(10) crosses one
        // multiple of 10 and gives exactly one RB tick. Where periods meet, as at 90 ms, the order
        // is F, RB, SB and then the pump.
        for (std::uint32_t t = 0; t < ms; t += 5) {
            clock.advance(5);
            elapsed += 5;
            if (elapsed % 30 == 0)
                engine->FThreadTick();
            if (elapsed % 10 == 0)
                engine->RbThreadTick();
            if (elapsed % 45 == 0)
                engine->SbThreadTick();
            if (elapsed % 10 == 0)
                pump();
        }
    }
    bool runAllUntil(const std::function<bool()>& condition, std::uint32_t maxMs)
    {
        // The condition is tested before each 10 ms slice and once more after the last, so a
        // change in the final slice still counts and a maxMs of 0 is a single test.
        for (std::uint32_t t = 0; t < maxMs; t += 10) {
            if (condition())
                return true;
            runAll(10);
        }
        return condition();
    }
    VideoState state() { return video->videoState(); }
    // The default of 260 bytes is a full piece, the size needed for every piece but a frame's
    // last. The piece only views the local data, so it has to be serialized before this returns.
    Bytes piece(std::uint32_t serial, std::uint8_t count, std::uint8_t index, std::size_t n = 260)
    {
        const Bytes data(n, 7);
        VideoPiece p;
        p.serial = serial;
        p.count = count;
        p.index = index;
        p.data = data;
        return p.serialize();
    }
    // The partner's frame `bytes`, delivered piece by piece from `from`.
    void deliverFrame(const Bytes& bytes, std::uint32_t firstSerial, const UdpSocket& from)
    {
        // The sender counts up before it stamps a piece, so it is set one below: a firstSerial of
        // 1 starts from 0 and the first piece carries 1. Each call has its own sender, and the
        // caller must choose serials that do not run into an earlier frame's.
        VideoSender s;
        s.PieceSerial = firstSerial - 1;
        s.setFrame(bytes);
        while (s.pending())
            deliver(s.nextPiece(), from);
    }

    FakeVideoCapture capture;
    std::unique_ptr<VideoEngine> video;
};

// Walks the whole path of a watched video, from WindowOpened to Finished. Window calls and
// arriving datagrams make some of the steps, and the runAll(10) after them gives the one RB tick
// that makes the next.
TEST_F(VideoFixture, WatchingRequestsUntilTheFirstPieceAndStopsUntilAcknowledged)
{
    video->WatchPartnerVideo();
    EXPECT_EQ(state(), VideoState::WindowOpened);
    EXPECT_EQ(engine->VideoActive.load(), 1);
    runAll(10);
    EXPECT_EQ(state(), VideoState::Requesting);
    runAll(2000);
    const auto requests = sentToPeer(MsgCode::VideoRequest);
    // Three requests are the fewest that give two gaps to compare.
    ASSERT_GE(requests.size(), 3u);
    // The header names the sender first and the receiver second, so the partner's own messages
    // below are built with kPal before kOwn.
    EXPECT_EQ(requests[0].data, BuildPeerHeader(MsgCode::VideoRequest, {}, kOwn, kPal));
    // Each resend waits longer than the one before.
    EXPECT_GE(requests[2].at - requests[1].at, requests[1].at - requests[0].at);
    // Fewer than 40 in two seconds means more than 50 ms between requests on average, so they are
    // not sent on every RB tick.
    EXPECT_LT(requests.size(), 40u);

    const auto frame = encodeJpeg(RenderTestPattern(9), 50);
    ASSERT_TRUE(frame);
    deliverFrame(*frame, 1, peer);
    EXPECT_EQ(state(), VideoState::FirstPiece);
    runAll(10);
    EXPECT_EQ(state(), VideoState::Arriving);
    atPeer.clear();
    runAll(3000);
    EXPECT_TRUE(sentToPeer(MsgCode::VideoRequest).empty());

    // The pieces after the first arrived in FirstPiece and were dropped: no frame is whole.
    EXPECT_FALSE(video->decodedFrame());
    // The same picture again under new serials. The state is now Arriving, so its pieces are kept.
    deliverFrame(*frame, 1000, peer);
    // Storing the last piece does not decode the frame; a later tick does, hence the wait.
    ASSERT_TRUE(runAllUntil([&] { return video->decodedFrame() != nullptr; }, 500));
    EXPECT_EQ(ReadTestPatternNumber(*video->decodedFrame()), 9u);

    video->PartnerVideoClosed();
    EXPECT_EQ(state(), VideoState::ClosedWhileArriving);
    runAll(10);
    EXPECT_EQ(state(), VideoState::Stopping);
    // No acknowledgement comes during this second, so the engine stays in Stopping and sends its
    // stop.
    runAll(1000);
    ASSERT_FALSE(sentToPeer(MsgCode::VideoStop).empty());
    deliver(BuildPeerHeader(MsgCode::VideoStopAck, {}, kPal, kOwn));
    EXPECT_EQ(state(), VideoState::StopConfirmed);
    runAll(10);
    EXPECT_EQ(state(), VideoState::Finished);
    EXPECT_EQ(engine->VideoActive.load(), 0);
    // Three quiet seconds after Finished show that neither message is still being repeated.
    atPeer.clear();
    runAll(3000);
    EXPECT_TRUE(sentToPeer(MsgCode::VideoStop).empty());
    EXPECT_TRUE(sentToPeer(MsgCode::VideoRequest).empty());
}

// With no piece received there is nothing to stop: closing goes from Requesting straight to
// StopConfirmed, leaving out Stopping and its VideoStop message.
TEST_F(VideoFixture, ClosingBeforeAnyPieceEndsWithoutAStop)
{
    video->WatchPartnerVideo();
    runAll(200);
    ASSERT_EQ(state(), VideoState::Requesting);
    video->PartnerVideoClosed();
    EXPECT_EQ(state(), VideoState::StopConfirmed);
    runAll(10);
    EXPECT_EQ(state(), VideoState::Finished);
    atPeer.clear();
    runAll(2000);
    EXPECT_TRUE(sentToPeer(MsgCode::VideoRequest).empty());
    EXPECT_TRUE(sentToPeer(MsgCode::VideoStop).empty());
}

TEST_F(VideoFixture, TheMachineWaitsForTheNatTest)
{
    // The member's state is shared with the engine's threads, so it is changed under the lock.
    // Elsewhere one RB tick is enough to leave WindowOpened; in this state 500 ms are not.
    locked([&] { me().NatTestState = NatTestState::EchoMatches; });
    video->WatchPartnerVideo();
    runAll(500);
    EXPECT_EQ(state(), VideoState::WindowOpened);
    EXPECT_TRUE(sentToPeer(MsgCode::VideoRequest).empty());
}

// Each refused piece differs from an acceptable one in a single respect: the time, the sender's
// address or the size. The malformed one is the first of two pieces but holds 100 bytes, where
// only a last piece may be short of 260.
TEST_F(VideoFixture, PiecesCountOnlyFromThePartnersPathWhileWatching)
{
    // Not watching: dropped.
    deliver(piece(1, 1, 0, 10));
    EXPECT_EQ(state(), VideoState::None);
    video->WatchPartnerVideo();
    runAll(10);
    ASSERT_EQ(state(), VideoState::Requesting);
    // From someone else's address: dropped.
    deliver(piece(2, 1, 0, 10), stranger);
    EXPECT_EQ(state(), VideoState::Requesting);
    // Malformed: dropped.
    deliver(piece(3, 2, 0, 100));
    EXPECT_EQ(state(), VideoState::Requesting);
    // The counterpart to the refusals: right time, right address and well formed, so the state
    // moves.
    deliver(piece(4, 1, 0, 10));
    EXPECT_EQ(state(), VideoState::FirstPiece);
}

TEST_F(VideoFixture, AFrameThatDoesNotDecodeKeepsTheLastGoodOne)
{
    video->WatchPartnerVideo();
    runAll(10);
    const auto good = encodeJpeg(RenderTestPattern(5), 50);
    ASSERT_TRUE(good);
    deliver(piece(1, 1, 0, 10)); // first piece: to FirstPiece
    runAll(10);
    ASSERT_EQ(state(), VideoState::Arriving);
    // Serials from 100, and from 300 for the damaged frame, keep the frames apart, since one frame
    // takes at most 100 serials.
    deliverFrame(*good, 100, peer);
    ASSERT_TRUE(runAllUntil([&] { return video->decodedFrame() != nullptr; }, 500));
    const auto shown = video->decodedFrame();
    Bytes damaged = *good;
    // The cut is made before the frame is split, so every piece is valid and the frame completes;
    // only the decoder can notice.
    damaged.resize(damaged.size() / 2);
    deliverFrame(damaged, 300, peer);
    ASSERT_TRUE(runAllUntil([&] { return video->badFrames() >= 1; }, 500));
    // Compares pointers: the very picture shown before is still in place, not an equal copy.
    EXPECT_EQ(video->decodedFrame(), shown);
}

// A request is granted only if it comes from the partner's address, during the call and with the
// own camera on. The test lifts one obstacle at a time and reads PartnerWantsVideo after each.
TEST_F(VideoFixture, RequestsAndStopsCountOnlyFromThePartnerWhileTalking)
{
    const Bytes request = BuildPeerHeader(MsgCode::VideoRequest, {}, kPal, kOwn);
    // The own camera is off: the wish is not granted.
    deliver(request);
    EXPECT_EQ(engine->PartnerWantsVideo.load(), 0);
    EXPECT_TRUE(video->StartMyVideo());
    EXPECT_EQ(engine->MyVideoOn.load(), 1);
    deliver(request, stranger);
    EXPECT_EQ(engine->PartnerWantsVideo.load(), 0);
    deliver(request);
    EXPECT_EQ(engine->PartnerWantsVideo.load(), 1);

    deliver(BuildPeerHeader(MsgCode::VideoStop, {}, kPal, kOwn));
    EXPECT_EQ(engine->PartnerWantsVideo.load(), 0);
    const auto acks = sentToPeer(MsgCode::VideoStopAck);
    // One stop brings exactly one acknowledgement.
    ASSERT_EQ(acks.size(), 1u);
    EXPECT_EQ(acks[0].data, BuildPeerHeader(MsgCode::VideoStopAck, {}, kOwn, kPal));

    // After the call, a request is not taken, and the wish does not carry into the next call.
    deliver(request);
    ASSERT_EQ(engine->PartnerWantsVideo.load(), 1);
    calls->HangUpCall();
    // The wish is read only once the call is idle, because hanging up takes effect over later
    // ticks.
    ASSERT_TRUE(runUntil([&] { return callState() == CallState::CallIdle; }, 2000));
    EXPECT_EQ(engine->PartnerWantsVideo.load(), 0);
    deliver(request);
    EXPECT_EQ(engine->PartnerWantsVideo.load(), 0);
}

TEST_F(VideoFixture, TheCameraIsSentOnePiecePer45MsOnlyWhenAskedFor)
{
    EXPECT_TRUE(video->StartMyVideo());
    EXPECT_EQ(capture.selected.load(), -1);
    EXPECT_DOUBLE_EQ(capture.fps.load(), 20.0);
    // Opening the window again asks for the same rate, not two thirds of the last one.
    video->MyVideoClosed();
    EXPECT_TRUE(video->StartMyVideo());
    EXPECT_DOUBLE_EQ(capture.fps.load(), 20.0);
    runAll(1000);
    EXPECT_TRUE(sentToPeer(MsgCode::VideoPiece).empty()); // nobody asked

    deliver(BuildPeerHeader(MsgCode::VideoRequest, {}, kPal, kOwn));
    // 4500 ms hold 100 SB ticks of 45 ms, hence the upper bound of 101. The lower bound of 40
    // leaves room for ticks that have no piece ready.
    runAll(4500);
    const auto pieces = sentToPeer(MsgCode::VideoPiece);
    ASSERT_GE(pieces.size(), 40u);
    EXPECT_LE(pieces.size(), 101u);
    // Reassembled as the partner would, the frames are the camera's.
    VideoFrameSlots slots;
    std::uint32_t serial = 0;
    int frames = 0;
    for (const auto& p : pieces) {
        const auto parsed = VideoPiece::parse(p.data);
        ASSERT_TRUE(parsed);
        // Serials start at 1 after the reset in SetUp and run without a gap, so no piece was lost
        // before it got here.
        EXPECT_EQ(parsed->serial, ++serial);
        slots.store(*parsed);
        while (const auto bytes = slots.takeReady()) {
            const auto image = decodeJpeg(*bytes);
            ASSERT_TRUE(image);
            // The fake camera numbers its pictures from 0, so equality shows that none was
            // skipped, repeated or reordered.
            EXPECT_EQ(ReadTestPatternNumber(*image), static_cast<std::uint32_t>(frames));
            ++frames;
        }
    }
    EXPECT_GE(frames, 2);
    // The bound is 40 and not 45 because the pump runs on multiples of 10: pieces sent at 45 and
    // 90 are pumped at 50 and 90.
    for (std::size_t i = 1; i < pieces.size(); ++i)
        EXPECT_GE(pieces[i].at - pieces[i - 1].at, 40u);

    // The own window closes: the camera stops and nothing more goes out.
    video->MyVideoClosed();
    EXPECT_GE(capture.stops.load(), 1);
    EXPECT_EQ(engine->MyVideoOn.load(), 0);
    EXPECT_EQ(engine->PartnerWantsVideo.load(), 0);
    // A frame partly sent is given up as well, or its remaining pieces would still go out.
    EXPECT_EQ(engine->FramePending.load(), 0);
    atPeer.clear();
    runAll(1000);
    EXPECT_TRUE(sentToPeer(MsgCode::VideoPiece).empty());
}

TEST_F(VideoFixture, AStoppedCameraIsStartedAgainBeforeTheNextGrab)
{
    EXPECT_TRUE(video->StartMyVideo());
    deliver(BuildPeerHeader(MsgCode::VideoRequest, {}, kPal, kOwn));
    capture.fail();
    // Counted after the failure, so the start made by StartMyVideo is not mistaken for the
    // restart.
    const int starts = capture.starts;
    EXPECT_TRUE(video->CaptureVideoFrame());
    EXPECT_EQ(capture.starts.load(), starts + 1);
    EXPECT_EQ(capture.state(), CaptureState::Running);

    capture.fail();
    // Now the restart fails too, and the grab reports it by returning false.
    capture.failStart = true;
    EXPECT_FALSE(video->CaptureVideoFrame());
}

TEST(VideoSender, CutsA1000ByteFrameInto260260260And220)
{
    Bytes frame(1000);
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<std::uint8_t>(i);
    VideoSender s;
    s.ResetVideoSendState();
    s.setFrame(frame);
    const std::size_t sizes[] = {260, 260, 260, 220};
    for (std::uint8_t i = 0; i < 4; ++i) {
        ASSERT_TRUE(s.pending());
        const Bytes d = s.nextPiece();
        // 24 bytes of header come before the data.
        ASSERT_EQ(d.size(), 24 + sizes[i]);
        const auto p = VideoPiece::parse(d);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->serial, i + 1u);
        EXPECT_EQ(p->count, 4);
        EXPECT_EQ(p->index, i);
        // Frame byte k holds k mod 256, so the pieces must begin with 0, 4, 8 and 12; for the
        // last, 780 mod 256 is 12.
        EXPECT_EQ(p->data[0], static_cast<std::uint8_t>(i * 260));
    }
    EXPECT_FALSE(s.pending());
    // With nothing pending, nextPiece gives an empty datagram and uses up no serial: the next
    // frame starts at 5.
    EXPECT_TRUE(s.nextPiece().empty());

    // A frame of exactly 260 bytes is one piece, and serials go on across frames.
    s.setFrame(Bytes(260, 1));
    const auto one = VideoPiece::parse(s.nextPiece());
    ASSERT_TRUE(one);
    EXPECT_EQ(one->serial, 5u);
    EXPECT_EQ(one->count, 1);
    EXPECT_EQ(one->data.size(), 260u);
    EXPECT_FALSE(s.pending());
}

} // namespace

} // namespace norvelo::test
