// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The voice engine: the sound devices, the codec and the voice datagrams of one call, and the
// output side that the voice-message player shares.
//
// Sending: the device's capture callback only copies samples into a ring; the engine's
// capture thread takes each 120 ms block, encodes it as four codec frames and, while the
// call's voice audio is active, sends one VoicePacket to the partner.
// Receiving: onVoiceDatagram() runs the acceptance gates, the reorder store, the decoder and
// the output queue.

#include "media/audio_backend.h"
#include "media/capture_ring.h"
#include "media/voice_codec.h"
#include "media/voice_link.h"
#include "media/voice_packet.h"
#include "media/voice_reorder_buffer.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <span>
#include <string>
#include <thread>

namespace norvelo {

inline constexpr int kOutputRingBlocks = 128;
// At most this many blocks (1.2 s) may wait in the output ring.
inline constexpr int kMaxLeadBlocks = 10;

// Whether a datagram may still be queued, given the next write index and the index of the
// block now playing (both 0..127). A distance of 118 or more is a short distance across the
// wrap of the ring.
bool withinLeadLimit(int writeIndex, int playedIndex);

class VoiceAudioEngine {
public:
    enum : int { Stopped = 0, Starting = 1, Running = 2 };

    VoiceAudioEngine(AudioBackend& audio, VoiceCodec& codec, VoiceLink& link);
    ~VoiceAudioEngine();
    VoiceAudioEngine(const VoiceAudioEngine&) = delete;
    VoiceAudioEngine& operator=(const VoiceAudioEngine&) = delete;

    // Any thread; calls are serialised.
    // 1 when running afterwards (also when it was running already). 0 when the output could
    // not be opened: everything opened is released and a later start may try again.
    // A microphone that does not open leaves playback running and calls the input-failure
    // handler after the start.
    int StartVoiceAudio();
    // 0 when the engine was not running, else 1 after stopping. No packet leaves after it.
    int StopVoiceAudio();
    int state() const { return m_state.load(); }
    // Why the last start failed or ran without input; empty when it did not.
    std::string lastError() const;

    // Called on the starting thread, outside the engine's lock, when the microphone did not
    // open. The handler must not wait for the interface thread; it posts the message box.
    void setInputFailureHandler(std::function<void(const std::string&)> handler);
    // Called for every codec frame the receive path plays, on the interface thread, under the
    // engine's lock: it must only copy (the call recorder).
    void setRecordingTap(std::function<void(std::span<const std::uint8_t, kCodecFrameBytes>)> tap);

    // Interface thread: the voice receive case for a datagram with code 0x2009.
    void onVoiceDatagram(std::span<const std::uint8_t> datagram, const sockaddr_in& from);

    // The output side, for the voice-message player while no call audio runs.
    int outputWriteIndex() const;
    void setOutputWriteIndex(int index);
    // Writes one block at the output write index and advances it; false when not running or
    // the device queue is full.
    bool writeOutputBlock(std::span<const std::int16_t, kBlockSamples> block);
    // Blocks played since the start or the last output reset.
    std::uint64_t PlayedBlocks() const;
    void resetOutput();
    void setOutputVolume(std::uint32_t levelWord);
    // Decodes four frames with the shared decoder.
    void decodeFrames(std::span<const std::uint8_t, kVoiceFramesBytes> frames, PcmBlock& pcm);
    // Starts the shared decoder afresh: a voice message played from a new place must not be
    // coloured by what was decoded before it.
    void resetDecoder();

private:
    void captureLoop();
    void stopCapture();
    // Decodes and queues four frames; the caller holds m_mutex.
    void playFrames(std::span<const std::uint8_t, kVoiceFramesBytes> frames);

    AudioBackend& m_audio;
    VoiceCodec& m_codec;
    VoiceLink& m_link;

    mutable std::mutex m_mutex;          // start, stop, the output side and the decoder
    std::atomic<int> m_state{Stopped};   // `State`
    std::atomic<bool> m_stopping{false}; // `Stopping`
    std::uint32_t m_nextSequence = 1;    // `NextSequence`, capture thread
    int m_outputWriteIndex = 0;          // `OutputWriteIndex`
    bool m_outputOpen = false;
    std::string m_lastError;

    CaptureRing m_ring;
    std::thread m_capture;
    std::atomic<bool> m_captureStop{false};

    VoiceReorderBuffer m_reorder;
    PcmBlock m_pcm{};
    VoiceReorderBuffer::Playable m_playable{};

    std::function<void(const std::string&)> m_inputFailure;
    std::function<void(std::span<const std::uint8_t, kCodecFrameBytes>)> m_recordingTap;
};

} // namespace norvelo
