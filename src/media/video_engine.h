// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Video beside a call. Sending: the SB thread grabs a frame from the camera, compresses it and
// sends it one piece every 45 ms while the call is talking, the own camera window is open and
// the partner has asked for video. Receiving: pieces from the partner's path are gathered in
// three frame slots; the RB thread decodes a complete frame every 110 ms and hands it to the
// contact's video window. Asking for and stopping the partner's video is a small request
// protocol driven by VideoState and the retry scheduler.

#include "engine/machine_states.h"
#include "media/video_capture.h"
#include "media/video_reassembly.h"
#include "media/video_sender.h"
#include "media/video_views.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace norvelo {

class CallMachine;
class Engine;
class EngineLockGuard;
struct Received;

class VideoEngine final : public CameraView, public PartnerVideoView {
public:
    // libjpeg's quality for sent frames; a frame that does not fit into 100 pieces is tried
    // at half of it, then at half the size.
    static constexpr int kQuality = 50;

    VideoEngine(Engine& engine, CallMachine& calls, VideoCapture& capture);
    VideoEngine(const VideoEngine&) = delete;
    VideoEngine& operator=(const VideoEngine&) = delete;

    // Fills the engine's video steps, the receive cases of the video datagrams, the builders of
    // the request and the stop, and the actions of their retries. Must outlive the engine's
    // threads and socket.
    void install();

    // ---- Start-up and shut-down steps (interface thread).
    void InitVideoSettings();
    void AllocVideoBuffer();
    // Counts the cameras; the number found.
    int CreateCaptureObject();
    void ResetVideoSendState();
    void FreeVideoCapture();
    void ResetVideoSettings();

    // ---- The own camera (interface thread).
    int CaptureDeviceCount() const { return m_deviceCount.load(); }
    std::vector<std::string> cameraNames() override { return m_capture.deviceNames(); }
    int CameraIndex() const { return m_cameraIndex.load(); }
    void setCameraIndex(int index) { m_cameraIndex = index; }
    void SelectCaptureDevice();
    // CameraIndex := index, then the capture restarts on the camera it names.
    void chooseCamera(int index) override;
    // The own video window opened: the chosen camera is started at two thirds of its rate and
    // MyVideoOn set. False when no camera started (the window stays without a picture).
    bool StartMyVideo();
    // The own video window closed: the capture stops and nothing more is sent.
    void MyVideoClosed();
    bool StartCapture() { return m_capture.start(); }
    void StopCapture() { m_capture.stop(); }
    void stopCapture() override { StopCapture(); }
    CaptureState captureState() const { return m_capture.state(); }
    // The video poll: a capture that stopped by itself is started again.
    void RestartCaptureIfStopped();
    // The newest camera frame for the preview.
    std::shared_ptr<const RgbImage> preview() const override { return m_capture.latestFrame(); }
    // A still for the own snapshot window (150 ms at most), starting a stopped capture first.
    std::shared_ptr<const RgbImage> grabSnapshot() override;

    // ---- Watching the partner (interface thread; take EngineLock).
    // The contact's video window opened.
    void WatchPartnerVideo();
    // The contact's video window closed.
    void PartnerVideoClosed();
    VideoState videoState();

    // ---- Any thread.
    // The last decoded frame of the partner's video; an immutable picture the windows may
    // keep as long as they like. Nothing before the first.
    std::shared_ptr<const RgbImage> decodedFrame() const override;
    // Called on the RB thread after each newly decoded frame, without EngineLock. The
    // function must only hand the news to its own thread.
    void setFrameListener(std::function<void()> listener);

    // ---- The threads' steps, public so tests can drive them in virtual time.
    bool CaptureVideoFrame();     // SB thread
    void SendVideoPiece();        // SB thread
    int ShowReceivedVideoFrame(); // RB thread
    void StepVideo();             // RB thread

    // The receive case of VideoPiece: a piece from the partner's path while watching is stored.
    // Interface thread, EngineLock held.
    void StoreVideoPiece(const Received& r, EngineLockGuard& guard);

    // Counters for tests and the log.
    std::uint32_t framesDropped() const { return m_framesDropped.load(); }
    std::uint32_t badFrames() const { return m_badFrames.load(); }

private:
    std::optional<std::vector<std::uint8_t>> compress(const RgbImage& still);
    bool fromPartnerWhileTalking(const Received& r);
    void onRequest(const Received& r, EngineLockGuard& guard);
    void onStop(const Received& r, EngineLockGuard& guard);
    void onStopAck(const Received& r, EngineLockGuard& guard);
    void sendCallHeader(std::uint32_t code); // EngineLock held

    Engine& m_engine;
    CallMachine& m_calls;
    VideoCapture& m_capture;

    std::atomic<int> m_deviceCount{0};
    // The camera's own rate, read once: each opening asks for two thirds of it, not of what
    // the last opening left.
    double m_nominalRate = 0;
    std::atomic<int> m_cameraIndex{-1};

    // Guarded by EngineLock: the pending frame and the sender's place in it, and the slots.
    VideoSender m_sender;
    std::unique_ptr<VideoFrameSlots> m_slots;

    mutable std::mutex m_frameMutex; // the decoded frame and the listener
    std::shared_ptr<const RgbImage> m_decoded;
    std::function<void()> m_frameListener;

    std::atomic<std::uint32_t> m_framesDropped{0};
    std::atomic<std::uint32_t> m_badFrames{0};
};

} // namespace norvelo
