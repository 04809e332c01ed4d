// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/video_engine.h"

#include "engine/call_machine.h"
#include "engine/engine.h"
#include "media/jpeg_image.h"
#include "platform/log.h"
#include "platform/udp_socket.h"

namespace norvelo {

namespace {

// Runs a call's video as a set of short steps that install() hands to the engine. Outgoing,
// CaptureVideoFrame fills m_sender and raises FramePending, and SendVideoPiece drains it and
// lowers the flag. Incoming, StoreVideoPiece fills m_slots and ShowReceivedVideoFrame empties them
// into m_decoded. The partner's window, received pieces and acknowledgements move VideoState, and
// StepVideo turns those moves into scheduled or ended resends. EngineLock guards the sender and
// the slots, m_frameMutex the decoded picture and the listener; camera and JPEG work is done
// holding neither.
constexpr std::uint32_t kRetryInterval = 50;
constexpr std::uint32_t kRetrySends = 65520;
constexpr auto kGrabTimeout = std::chrono::milliseconds(100);
constexpr auto kSnapshotTimeout = std::chrono::milliseconds(150);

VideoState stateOf(const LocalUserRecord& me)
{
    return me.VideoState;
}

void setState(LocalUserRecord& me, VideoState s)
{
    me.VideoState = s;
}

} // namespace

VideoEngine::VideoEngine(Engine& engine, CallMachine& calls, VideoCapture& capture)
    : m_engine(engine)
    , m_calls(calls)
    , m_capture(capture)
{}

void VideoEngine::install()
{
    EngineHooks& h = m_engine.hooks;
    h.CaptureVideoFrame = [this] { return CaptureVideoFrame(); };
    h.SendVideoPiece = [this] { SendVideoPiece(); };
    h.ShowNextVideoFrame = [this] { ShowReceivedVideoFrame(); };
    h.StepVideo = [this] { StepVideo(); };

    using M = MsgCode;
    m_engine.registerReceiveCase(
        M::VideoPiece, [this](const Received& r, EngineLockGuard& g) { StoreVideoPiece(r, g); });
    m_engine.registerReceiveCase(
        M::VideoRequest, [this](const Received& r, EngineLockGuard& g) { onRequest(r, g); });
    m_engine.registerReceiveCase(M::VideoStop,
                                 [this](const Received& r, EngineLockGuard& g) { onStop(r, g); });
    m_engine.registerReceiveCase(
        M::VideoStopAck, [this](const Received& r, EngineLockGuard& g) { onStopAck(r, g); });

    // The scheduler's due sends run on the F thread; the datagrams go out from the interface
    // thread, built for whoever is the partner then.
    for (const M code : {M::VideoRequest, M::VideoStop}) {
        // `code` is captured by value because the builder runs after this loop has ended. It takes
        // EngineLock itself, which sendCallHeader needs held.
        m_engine.registerBuilder(code, [this, code] {
            EngineLockGuard guard(m_engine.lock());
            sendCallHeader(static_cast<std::uint32_t>(code));
        });
    }
    m_engine.registerRetryAction(
        RetryKind::RetryVideoRequest,
        [this](RetryEntry&, EngineLockGuard&) { m_engine.askInterfaceThread(M::VideoRequest); });
    m_engine.registerRetryAction(RetryKind::RetryVideoStop, [this](RetryEntry&, EngineLockGuard&) {
        m_engine.askInterfaceThread(M::VideoStop);
    });
}

// ---- Start-up and shut-down.

void VideoEngine::InitVideoSettings()
{
    m_deviceCount = 0;
    m_cameraIndex = -1;
}

void VideoEngine::AllocVideoBuffer()
{
    EngineLockGuard guard(m_engine.lock());
    m_sender.clear();
    // The slots are made once and survive FreeVideoCapture, so a second call keeps what they hold.
    // Before the first call StoreVideoPiece drops every piece.
    if (!m_slots)
        m_slots = std::make_unique<VideoFrameSlots>();
    m_engine.FramePending = 0;
}

int VideoEngine::CreateCaptureObject()
{
    m_deviceCount = static_cast<int>(m_capture.deviceNames().size());
    // Must be read before StartMyVideo lowers the rate: 30 becomes 20, and taking that 20 as the
    // nominal rate would make the next opening ask for 13.3.
    m_nominalRate = m_capture.frameRate();
    return m_deviceCount;
}

void VideoEngine::ResetVideoSendState()
{
    EngineLockGuard guard(m_engine.lock());
    m_sender.ResetVideoSendState();
}

void VideoEngine::FreeVideoCapture()
{
    {
        std::lock_guard lock(m_frameMutex);
        m_decoded.reset();
    }
    // Stopped before EngineLock is taken, because stopping waits for the device's reader.
    m_capture.stop();
    EngineLockGuard guard(m_engine.lock());
    m_sender.clear();
    m_engine.FramePending = 0;
}

void VideoEngine::ResetVideoSettings()
{
    m_deviceCount = 0;
    m_cameraIndex = 0;
}

// ---- The own camera.

void VideoEngine::SelectCaptureDevice()
{
    if (!m_capture.deviceNames().empty())
        m_capture.select(m_cameraIndex);
}

void VideoEngine::chooseCamera(int index)
{
    m_cameraIndex = index;
    m_capture.stop();
    SelectCaptureDevice();
    m_capture.start();
}

bool VideoEngine::StartMyVideo()
{
    SelectCaptureDevice();
    bool started = false;
    if (!m_capture.deviceNames().empty()) {
        const double rate = m_nominalRate > 0 ? m_nominalRate : m_capture.frameRate();
        m_capture.setFrameRate(rate * 2 / 3);
        started = m_capture.start();
    }
    // Set even when no camera started, because the flag stands for the open window; onRequest and
    // CaptureVideoFrame test it.
    m_engine.MyVideoOn = 1;
    m_engine.videoWorkArrived();
    return started;
}

void VideoEngine::MyVideoClosed()
{
    // The camera goes off with its window whichever way the window was closed.
    m_capture.stop();
    EngineLockGuard guard(m_engine.lock());
    if (!m_engine.localUser())
        return;
    // The flags and the sender are cleared under one lock, so a frame still being compressed finds
    // MyVideoOn at 0 and is thrown away instead of being queued after the clear.
    m_engine.MyVideoOn = 0;
    m_engine.PartnerWantsVideo = 0;
    m_engine.FramePending = 0;
    m_sender.clear();
}

void VideoEngine::RestartCaptureIfStopped()
{
    // Idle is left alone, so this does not switch on a camera that was never started.
    if (m_capture.state() == CaptureState::Stopped)
        m_capture.start();
}

std::shared_ptr<const RgbImage> VideoEngine::grabSnapshot()
{
    if (m_capture.state() == CaptureState::Stopped && !m_capture.start())
        return nullptr;
    return m_capture.grabStill(kSnapshotTimeout);
}

// ---- Watching the partner.

void VideoEngine::WatchPartnerVideo()
{
    EngineLockGuard guard(m_engine.lock());
    LocalUserRecord* me = m_engine.localUser();
    if (!me)
        return;
    setState(*me, VideoState::WindowOpened);
    m_engine.VideoActive = 1;
    m_engine.videoWorkArrived();
}

void VideoEngine::PartnerVideoClosed()
{
    EngineLockGuard guard(m_engine.lock());
    LocalUserRecord* me = m_engine.localUser();
    if (!me || m_engine.VideoActive != 1)
        return;
    switch (stateOf(*me)) {
    case VideoState::WindowOpened:
    case VideoState::Requesting:
        // No piece has been accepted yet, so the VideoStop exchange is skipped: StepVideo goes
        // straight to Finished and ends the request's resends.
        setState(*me, VideoState::StopConfirmed);
        break;
    case VideoState::FirstPiece:
    case VideoState::Arriving:
        // Pieces have been arriving, so the partner has to be told: StepVideo schedules VideoStop,
        // and its acknowledgement leads to StopConfirmed.
        setState(*me, VideoState::ClosedWhileArriving);
        break;
    default:
        break;
    }
}

VideoState VideoEngine::videoState()
{
    EngineLockGuard guard(m_engine.lock());
    const LocalUserRecord* me = m_engine.localUser();
    return me ? stateOf(*me) : VideoState::None;
}

std::shared_ptr<const RgbImage> VideoEngine::decodedFrame() const
{
    std::lock_guard lock(m_frameMutex);
    return m_decoded;
}

void VideoEngine::setFrameListener(std::function<void()> listener)
{
    std::lock_guard lock(m_frameMutex);
    m_frameListener = std::move(listener);
}

// ---- Sending (SB thread).

std::optional<std::vector<std::uint8_t>> VideoEngine::compress(const RgbImage& still)
{
    // A frame must fit into the receiver's 100 pieces; a busy picture is tried at lower
    // quality, then at half the size, and dropped when even that is too long.
    struct Attempt {
        int quality;
        int width;
        int height;
    };
    // The limit is 100 * 260 = 26000 bytes. The tries are 320 x 240 at quality 50, the same size
    // at 25, then 160 x 120 at 25; a first result of 30000 bytes moves on to the second.
    static constexpr Attempt kAttempts[] = {
        {kQuality, kVideoWidth, kVideoHeight},
        {kQuality / 2, kVideoWidth, kVideoHeight},
        {kQuality / 2, kVideoWidth / 2, kVideoHeight / 2},
    };
    for (const Attempt& a : kAttempts) {
        const RgbImage* source = &still;
        RgbImage scaled;
        if (still.width != a.width || still.height != a.height) {
            scaled = ScaleImage(still, a.width, a.height);
            source = &scaled;
        }
        auto bytes = encodeJpeg(*source, a.quality);
        // An encoder failure ends the tries at once and is not counted in m_framesDropped, which
        // counts only pictures too long at all three attempts.
        if (!bytes)
            return std::nullopt;
        if (bytes->size() <= kVideoFrameBytesMax)
            return bytes;
    }
    ++m_framesDropped;
    return std::nullopt;
}

bool VideoEngine::CaptureVideoFrame()
{
    if (m_capture.state() == CaptureState::Stopped && !m_capture.start())
        return false;
    const auto still = m_capture.grabStill(kGrabTimeout);
    if (!still)
        return false;
    auto bytes = compress(*still);
    if (!bytes)
        return false;
    // Taken only now, so the wait of up to 100 ms for a frame and the compression do not hold up
    // other users of EngineLock.
    EngineLockGuard guard(m_engine.lock());
    // The window may have closed while the frame was being compressed.
    if (m_engine.MyVideoOn != 1)
        return false;
    m_sender.setFrame(std::move(*bytes));
    m_engine.FramePending = 1;
    return true;
}

void VideoEngine::SendVideoPiece()
{
    EngineLockGuard guard(m_engine.lock());
    // The flag is cleared as it is used, so the rewind to piece 0 happens once each time it is
    // raised and later calls carry on within the frame.
    if (m_engine.NewFrameStarted == 1) {
        m_sender.PieceIndex = 0;
        m_sender.FrameOffset = 0;
        m_engine.NewFrameStarted = 0;
    }
    auto datagram = m_sender.nextPiece();
    if (!datagram.empty())
        m_engine.sendToPartner(datagram);
    if (!m_sender.pending())
        m_engine.FramePending = 0;
}

// ---- Receiving.

bool VideoEngine::fromPartnerWhileTalking(const Received& r)
{
    const LocalUserRecord* me = m_engine.localUser();
    if (!me || me->CallState != CallState::CallTalking)
        return false;
    const CallRouteSnapshot route = m_calls.routeSnapshot();
    return route.valid && SameAddress(r.from, route.expectedSource);
}

void VideoEngine::StoreVideoPiece(const Received& r, EngineLockGuard&)
{
    // A piece names no sender, so only its path tells that the partner sent it.
    if (!fromPartnerWhileTalking(r) || !m_slots)
        return;
    LocalUserRecord& me = *m_engine.localUser();
    const VideoState s = stateOf(me);
    // A piece in any other state is dropped, which covers those still in flight after the window
    // closed.
    if (s != VideoState::Requesting && s != VideoState::Arriving)
        return;
    const auto piece = VideoPiece::parse(r.data);
    if (!piece)
        return;
    if (s == VideoState::Requesting)
        setState(me, VideoState::FirstPiece);
    m_slots->store(*piece);
}

void VideoEngine::onRequest(const Received& r, EngineLockGuard&)
{
    if (!fromPartnerWhileTalking(r))
        return;
    // A request that comes while the own window is closed stores 0. Since requests are resent, one
    // arriving after the window opens turns the sending on.
    m_engine.PartnerWantsVideo = m_engine.MyVideoOn == 1 ? 1 : 0;
}

void VideoEngine::onStop(const Received& r, EngineLockGuard&)
{
    if (!fromPartnerWhileTalking(r))
        return;
    // A repeated stop is acknowledged again even when video is already off, because the earlier
    // acknowledgement may have been lost.
    sendCallHeader(static_cast<std::uint32_t>(MsgCode::VideoStopAck));
    m_engine.PartnerWantsVideo = 0;
}

void VideoEngine::onStopAck(const Received&, EngineLockGuard&)
{
    // The dispatcher took it from the call partner only; a late acknowledgement after the
    // call still ends the stop's resends.
    LocalUserRecord& me = *m_engine.localUser();
    // A duplicate finds another state and changes nothing, so it cannot end a request begun since.
    if (stateOf(me) == VideoState::Stopping)
        setState(me, VideoState::StopConfirmed);
}

void VideoEngine::sendCallHeader(std::uint32_t code)
{
    const LocalUserRecord* me = m_engine.localUser();
    const CallPartnerRecord* partner = m_engine.callPartner();
    if (!me || !partner)
        return;
    auto datagram =
        BuildPeerHeader(static_cast<MsgCode>(code), {}, me->UserNumber, partner->UserNumber);
    m_engine.sendToPartner(datagram);
}

// ---- RB thread.

int VideoEngine::ShowReceivedVideoFrame()
{
    std::optional<std::vector<std::uint8_t>> bytes;
    {
        EngineLockGuard guard(m_engine.lock());
        // Taken under the lock because StoreVideoPiece writes the same slots; the decoding follows
        // after its release, so pieces can be stored meanwhile.
        if (m_slots)
            bytes = m_slots->takeReady();
    }
    if (!bytes)
        return 0;
    auto image = decodeJpeg(*bytes, JpegLimits{640, 480});
    if (!image) {
        ++m_badFrames; // the window keeps the last good frame
        return 0;
    }
    std::function<void()> listener;
    {
        std::lock_guard lock(m_frameMutex);
        m_decoded = std::make_shared<const RgbImage>(std::move(*image));
        // Copied under the mutex and called after its release, so a listener may call decodedFrame
        // or setFrameListener without locking m_frameMutex twice.
        listener = m_frameListener;
    }
    if (listener)
        listener();
    return 1;
}

void VideoEngine::StepVideo()
{
    EngineLockGuard guard(m_engine.lock());
    LocalUserRecord* me = m_engine.localUser();
    // Until the NAT test is Finished no state advances here: a window opened early stays at
    // WindowOpened and its request starts on a later step.
    if (!me || me->NatTestState != NatTestState::Finished)
        return;
    switch (stateOf(*me)) {
    case VideoState::WindowOpened:
        setState(*me, VideoState::Requesting);
        m_engine.ScheduleRetry(RetryKind::RetryVideoRequest, kRetryInterval, kRetrySends, true);
        break;
    case VideoState::FirstPiece:
        setState(*me, VideoState::Arriving);
        m_engine.ScheduleRetry(RetryKind::RetryVideoRequest, 0, 0, false);
        break;
    case VideoState::ClosedWhileArriving:
        setState(*me, VideoState::Stopping);
        m_engine.ScheduleRetry(RetryKind::RetryVideoStop, kRetryInterval, kRetrySends, true);
        break;
    case VideoState::StopConfirmed:
        setState(*me, VideoState::Finished);
        m_engine.VideoActive = 0;
        // Both are ended because the close can come from Requesting, with the request still being
        // resent, or from Stopping, with the stop still being resent.
        m_engine.ScheduleRetry(RetryKind::RetryVideoRequest, 0, 0, false);
        m_engine.ScheduleRetry(RetryKind::RetryVideoStop, 0, 0, false);
        break;
    default:
        break;
    }
}

} // namespace norvelo
