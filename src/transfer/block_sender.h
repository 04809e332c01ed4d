// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One file to one friend as paced, acknowledged blocks: 256 KB windows read from the file,
// blocks of at most 1,024 bytes sent at an adapted spacing, a pause when too many are
// unacknowledged, re-sends of the blocks missing below the highest acknowledged one, and a
// give-up when acknowledgements stop for 15 seconds.
//
// Threads: the File Trans thread runs every operation but RecordAck, which the dispatcher runs
// on the interface thread. Both hold EngineLock (the link takes it again to send), so the
// sender keeps no lock of its own.

#include "platform/tick.h"
#include "protocol/peer_datagrams.h"
#include "transfer/sender_profile.h"
#include "transfer/source_file.h"
#include "transfer/transfer_datagrams.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace norvelo {

// Where the blocks go.
class BlockLink {
public:
    virtual ~BlockLink() = default;
    // Sends a block datagram to the friend `peer` by the engine's routing rule, with the own
    // number written into its sender field and, with `writeReceiver`, the friend's number into
    // its receiver field. False when the friend is not in the friend table: nothing went out.
    virtual bool sendToPeer(const UserIdBytes& peer, std::span<std::uint8_t> datagram,
                            bool writeReceiver) = 0;
};

class CBlockSender {
public:
    static constexpr std::uint32_t kPauseMs = 2000;
    static constexpr std::uint32_t kGiveUpMs = 15000;
    static constexpr std::uint32_t kMaxOutstanding = 6;
    static constexpr std::uint32_t kAdaptAfterSends = 12;
    static constexpr std::uint32_t kMinAckSamples = 8;
    // A stalled pipeline (no acknowledgement for this long) has its lowest unacknowledged
    // block sent again, so one lost last block or last acknowledgement is repaired.
    static constexpr std::uint32_t kTailResendMs = 250;
    // A pause doubles the interval up to this.
    static constexpr std::uint32_t kMaxIntervalMs = 256;

    CBlockSender(const SenderProfile& profile, BlockLink& link, const Clock& clock);

    // The give-up: acknowledgements stopped. Called once, from RetransmitScan.
    void setGiveUp(std::function<void()> giveUp) { m_giveUp = std::move(giveUp); }

    // The friend and the file; peerNumber is the receiver number written into blocks when the
    // profile does not look it up at every send.
    void SetTarget(const UserIdBytes& peerId, std::uint32_t peerNumber, std::filesystem::path path);
    const UserIdBytes& peerId() const { return m_peerId; }
    std::uint32_t peerNumber() const { return m_peerNumber; }
    const std::filesystem::path& path() const { return m_path; }

    // Bytes of the file that go out as zeros (a secret the receiver is not to have).
    void setMaskedRange(std::uint64_t offset, std::uint32_t length)
    {
        m_maskOffset = offset;
        m_maskLength = length;
    }

    int OpenSource();
    void ResetWindow();
    int ReadNextWindow();
    int SendNextBlock();
    int ResendBlock(std::uint64_t g);
    int PacedSend();
    int RetransmitScan();
    void RecordAck(std::uint16_t window, std::uint16_t block);
    void FreeBuffers();

    bool isOpen() const { return m_file.isOpen(); }
    // A read from the file failed (it became unreadable or shorter while being sent).
    bool readFailed() const { return m_readFailed; }
    bool allAcknowledged() const { return m_allAcknowledged; }
    std::uint64_t size() const { return m_size; }
    std::uint64_t blockCount() const { return m_ackBitmap.size(); }
    std::uint64_t bytesSent() const { return m_bytesSent; }
    std::uint64_t blocksSent() const { return m_blocksSent; }
    std::uint64_t blocksAcknowledged() const { return m_blocksAcknowledged; }
    std::uint64_t highestAcknowledged() const { return m_highestAcknowledged; }
    std::uint32_t sends() const { return m_sends; }
    std::uint32_t acknowledgements() const { return m_acknowledgements; }
    std::uint32_t sendInterval() const { return m_sendInterval; }
    void setSendInterval(std::uint32_t ms) { m_sendInterval = ms; }
    bool paused() const { return m_paused; }
    // The percentage PacedSend decided to show since the last call, to be shown once the lock
    // is left.
    std::optional<int> takeProgress();

private:
    std::uint64_t inFlight() const;
    std::uint64_t outstanding();
    int sendDatagram(std::uint16_t length, bool firstSend);
    // Zeroes the masked bytes in `bytes`, which hold the file from `offset` on.
    void mask(std::uint64_t offset, std::span<std::uint8_t> bytes) const;
    std::optional<std::uint64_t> lowestUnacknowledged(std::uint64_t from, std::uint64_t to) const;

    const SenderProfile& m_profile;
    BlockLink& m_link;
    const Clock& m_clock;
    std::function<void()> m_giveUp;

    UserIdBytes m_peerId{};
    std::uint32_t m_peerNumber = 0;
    std::filesystem::path m_path;

    SourceFile m_file;
    std::uint64_t m_size = 0;
    std::uint64_t m_bytesSent = 0;
    int m_shownPercent = 0;
    std::optional<int> m_progressToShow;
    std::vector<std::uint8_t> m_window;
    std::uint32_t m_windowsRead = 0;
    bool m_allAcknowledged = false;
    std::uint64_t m_blocksSent = 0;
    std::uint32_t m_sends = 0;
    std::uint32_t m_acknowledgements = 0;
    bool m_paused = false;
    std::uint32_t m_pauseTick = 0;
    std::uint32_t m_windowLength = 0;
    std::uint64_t m_nextWindowOffset = 0;
    std::uint32_t m_sendsSinceAdaptation = 0;
    bool m_ackSeen = false;
    std::uint64_t m_highestAcknowledged = 0;
    std::uint64_t m_blocksAcknowledged = 0;
    std::uint32_t m_lastBlockTick = 0;
    std::uint32_t m_sendSpacingSum = 0;
    std::uint32_t m_sendSamples = 0;
    std::uint32_t m_lastAckTick = 0; // the give-up clock
    std::uint32_t m_lastAckSpacingTick = 0;
    std::uint32_t m_ackSpacingSum = 0;
    std::uint32_t m_ackSamples = 0;
    std::uint64_t m_lowCursor = 0;
    std::uint64_t m_scanCursor = 0;
    std::vector<std::uint8_t> m_ackBitmap;
    std::uint32_t m_sendInterval = 1;
    std::uint32_t m_pacingTick = 0;
    std::uint32_t m_windowOffset = 0;
    std::array<std::uint8_t, block_layout::MaxSize> m_datagram{};
    // First sends still in flight when a pause ended, written off as lost: they no longer
    // hold the window shut.
    std::uint64_t m_writtenOff = 0;
    std::uint32_t m_lastTailResendTick = 0;
    bool m_readFailed = false;
    bool m_gaveUp = false;
    std::uint64_t m_maskOffset = 0;
    std::uint32_t m_maskLength = 0;
};

} // namespace norvelo
