// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/voice_audio_engine.h"

#include "protocol/wire.h"

#include <chrono>
#include <cstdlib>

namespace norvelo {

namespace {
// Runs voice in both directions over one audio backend. Captured blocks go through the ring to a
// worker thread, which encodes them and hands packets to the link; received datagrams pass the
// gates, the reorder store and the decoder before they reach the device. The voice-message player
// shares that output and decoder through the public methods. m_mutex guards start, stop, playback
// and the decoder, while the capture thread works without it, because StopVoiceAudio() joins that
// thread with the mutex held.
constexpr std::uint32_t kFullVolume = 0xFFFFFFFFu;
constexpr auto kCaptureWait = std::chrono::milliseconds(100);
} // namespace

// With write index 3 and block 125 playing, d is 122, really a lead of 6 across the wrap, so it
// passes. Distances 11 to 117 are refused. The test is symmetric and does not tell which index is
// ahead.
bool withinLeadLimit(int writeIndex, int playedIndex)
{
    const int d = std::abs(writeIndex - playedIndex);
    return !(d > kMaxLeadBlocks && d < kOutputRingBlocks - kMaxLeadBlocks);
}

VoiceAudioEngine::VoiceAudioEngine(AudioBackend& audio, VoiceCodec& codec, VoiceLink& link)
    : m_audio(audio)
    , m_codec(codec)
    , m_link(link)
{}

VoiceAudioEngine::~VoiceAudioEngine()
{
    // Joins the capture thread; destroying a std::thread that is still joinable would end the
    // process.
    StopVoiceAudio();
}

int VoiceAudioEngine::StartVoiceAudio()
{
    std::string inputFailure;
    {
        std::lock_guard lock(m_mutex);
        if (m_state != Stopped)
            return 1;
        if (m_stopping)
            return 0;
        m_state = Starting;
        m_outputWriteIndex = 0;
        m_nextSequence = 1;
        m_lastError.clear();
        // Every stream starts clean: nothing of an earlier call is held or colours the decoder.
        m_reorder.clear();
        m_codec.resetDecoder();
        m_ring.clear();

        if (auto out = m_audio.openOutput(); !out) {
            m_audio.close();
            m_lastError = out.error().message;
            m_state = Stopped;
            return 0;
        }
        m_outputOpen = true;
        // The level belongs to the stream: a quiet voice message must not make the call quiet.
        m_audio.setVolume(kFullVolume);

        auto in = m_audio.openInput(m_ring);
        if (in)
            in = m_audio.startInput();
        // The capture thread is started only when the input runs. Without it the state still
        // becomes Running, and stopCapture() finds nothing to join.
        if (in) {
            m_captureStop = false;
            m_capture = std::thread([this] { captureLoop(); });
        } else {
            inputFailure = in.error().message;
            m_lastError = inputFailure;
        }
        m_state = Running;
    }
    // The mutex is released by now, so the handler can call lastError() or another locking method
    // without a deadlock.
    if (!inputFailure.empty() && m_inputFailure)
        m_inputFailure(inputFailure);
    return 1;
}

int VoiceAudioEngine::StopVoiceAudio()
{
    std::lock_guard lock(m_mutex);
    if (m_state != Running)
        return 0;
    m_stopping = true; // blocks still on their way produce no packets
    // The capture thread is joined before close(), so it no longer runs when the devices are
    // released. The join happens under m_mutex, so neither captureLoop() nor the link's
    // sendToPartner() may take that lock.
    stopCapture();
    m_audio.close();
    m_outputOpen = false;
    m_ring.clear();
    m_outputWriteIndex = 0;
    m_state = Stopped;
    m_stopping = false;
    return 1;
}

std::string VoiceAudioEngine::lastError() const
{
    std::lock_guard lock(m_mutex);
    return m_lastError;
}

void VoiceAudioEngine::setInputFailureHandler(std::function<void(const std::string&)> handler)
{
    std::lock_guard lock(m_mutex);
    m_inputFailure = std::move(handler);
}

void VoiceAudioEngine::setRecordingTap(
    std::function<void(std::span<const std::uint8_t, kCodecFrameBytes>)> tap)
{
    std::lock_guard lock(m_mutex);
    m_recordingTap = std::move(tap);
}

void VoiceAudioEngine::stopCapture()
{
    if (!m_capture.joinable())
        return;
    m_captureStop = true;
    m_ring.wake();
    m_capture.join();
}

void VoiceAudioEngine::captureLoop()
{
    PcmBlock block{};
    VoicePacket packet;
    while (!m_captureStop) {
        // A pop that brings no block leads back to the loop condition, so a stop is noticed even
        // when the device delivers nothing.
        if (!m_ring.pop(block, kCaptureWait))
            continue;
        if (m_stopping || m_captureStop)
            break;
        if (!m_codec.isLoaded())
            continue; // no voice without the codec module
        const std::span<const std::int16_t, kBlockSamples> pcm(block);
        const std::span<std::uint8_t, kVoiceFramesBytes> frames(packet.frames);
        for (std::size_t k = 0; k < 4; ++k)
            m_codec.encode(pcm.subspan(k * kCodecFrameSamples).first<kCodecFrameSamples>(),
                           frames.subspan(k * kCodecFrameBytes).first<kCodecFrameBytes>());
        // The number is used up even when the block is not sent: after ten blocks captured before
        // the call's audio is active, the first packet sent carries 11.
        packet.sequence = m_nextSequence++;
        // Voice-message playback runs the engine too; only a call's audio goes out.
        if (!m_link.isCallAudioActive())
            continue;
        VoicePacketBytes bytes = packet.serialize();
        m_link.sendToPartner(bytes);
    }
}

void VoiceAudioEngine::onVoiceDatagram(std::span<const std::uint8_t> datagram,
                                       const sockaddr_in& from)
{
    if (datagram.size() < 4 || wire::loadU32(datagram.data()) != kVoicePacketCode)
        return;
    // Voice is taken only from the partner's path and only during the call's audio; the
    // packet itself names nobody. The link is asked before our lock is taken, so that the
    // engine lock and ours are never waited for in the opposite order.
    if (!m_link.isCallAudioActive() || !m_link.isFromPartner(from))
        return;
    if (m_link.speakerState() != 1)
        return;

    std::lock_guard lock(m_mutex);
    if (m_state != Running || !m_outputOpen)
        return;
    // The sample counter is reduced to whole blocks and wrapped like the write index, so 129
    // played blocks give 1.
    const int played =
        static_cast<int>(m_audio.playedSamples() / kBlockSamples % kOutputRingBlocks);
    if (!withinLeadLimit(m_outputWriteIndex, played))
        return;

    if (datagram.size() != kVoicePacketSize) {
        // A datagram that holds the frames but not the sequence is played at once.
        if (datagram.size() >= kVoiceMinFramesSize)
            playFrames(datagram.subspan(kVoiceFramesOffset).first<kVoiceFramesBytes>());
        return;
    }
    const auto packet = VoicePacket::parse(datagram);
    if (!packet)
        return;
    m_reorder.push(packet->sequence, packet->frames, m_playable);
    for (std::size_t i = 0; i < m_playable.count; ++i)
        playFrames(m_playable.frames[i]);
}

void VoiceAudioEngine::playFrames(std::span<const std::uint8_t, kVoiceFramesBytes> frames)
{
    const std::span<std::int16_t, kBlockSamples> pcm(m_pcm);
    for (std::size_t k = 0; k < 4; ++k) {
        const auto frame = frames.subspan(k * kCodecFrameBytes).first<kCodecFrameBytes>();
        // The tap gets the received codec bytes, not the decoded samples. It runs under m_mutex,
        // so it must not call an engine method that locks it again.
        if (m_recordingTap)
            m_recordingTap(frame);
        m_codec.decode(frame, pcm.subspan(k * kCodecFrameSamples).first<kCodecFrameSamples>());
    }
    m_audio.writeBlock(m_pcm);
    m_outputWriteIndex = (m_outputWriteIndex + 1) % kOutputRingBlocks;
}

int VoiceAudioEngine::outputWriteIndex() const
{
    std::lock_guard lock(m_mutex);
    return m_outputWriteIndex;
}

void VoiceAudioEngine::setOutputWriteIndex(int index)
{
    std::lock_guard lock(m_mutex);
    // The remainder of a negative index is negative, so the ring size is added once more: -1
    // becomes 127, and 130 becomes 2.
    m_outputWriteIndex = ((index % kOutputRingBlocks) + kOutputRingBlocks) % kOutputRingBlocks;
}

bool VoiceAudioEngine::writeOutputBlock(std::span<const std::int16_t, kBlockSamples> block)
{
    std::lock_guard lock(m_mutex);
    if (m_state != Running || !m_outputOpen)
        return false;
    // The index moves only after a successful write, so the caller can offer the same block again
    // later.
    if (!m_audio.writeBlock(block))
        return false;
    m_outputWriteIndex = (m_outputWriteIndex + 1) % kOutputRingBlocks;
    return true;
}

std::uint64_t VoiceAudioEngine::PlayedBlocks() const
{
    return m_audio.playedSamples() / kBlockSamples;
}

void VoiceAudioEngine::resetOutput()
{
    std::lock_guard lock(m_mutex);
    if (m_outputOpen)
        m_audio.resetOutput();
}

void VoiceAudioEngine::setOutputVolume(std::uint32_t levelWord)
{
    std::lock_guard lock(m_mutex);
    if (m_outputOpen)
        m_audio.setVolume(levelWord);
}

void VoiceAudioEngine::decodeFrames(std::span<const std::uint8_t, kVoiceFramesBytes> frames,
                                    PcmBlock& pcm)
{
    // playFrames() feeds the same decoder state from received voice, so both decode under this
    // lock. The recording tap is not called here.
    std::lock_guard lock(m_mutex);
    const std::span<std::int16_t, kBlockSamples> out(pcm);
    for (std::size_t k = 0; k < 4; ++k)
        m_codec.decode(frames.subspan(k * kCodecFrameBytes).first<kCodecFrameBytes>(),
                       out.subspan(k * kCodecFrameSamples).first<kCodecFrameSamples>());
}

void VoiceAudioEngine::resetDecoder()
{
    std::lock_guard lock(m_mutex);
    m_codec.resetDecoder();
}

} // namespace norvelo
