// SPDX-License-Identifier: GPL-3.0-or-later
#include "transfer/block_sender.h"

#include <algorithm>

namespace norvelo {

// Sends one file as numbered blocks and repeats those that are not acknowledged. After SetTarget
// and OpenSource, ReadNextWindow loads a stretch of the file and PacedSend sends it block by
// block. RecordAck marks what arrived, and RetransmitScan uses those marks to re-send, to notice
// completion and to give up. First sends and re-sends share one datagram buffer and one pacing
// tick. The profile, link and clock are kept by reference and must outlive the sender.
CBlockSender::CBlockSender(const SenderProfile& profile, BlockLink& link, const Clock& clock)
    : m_profile(profile)
    , m_link(link)
    , m_clock(clock)
{}

// Call it before OpenSource, which opens the path set here. Clearing the flag keeps the previous
// file's completion from being taken for this one's.
void CBlockSender::SetTarget(const UserIdBytes& peerId, std::uint32_t peerNumber,
                             std::filesystem::path path)
{
    m_peerId = peerId;
    m_peerNumber = peerNumber;
    m_path = std::move(path);
    m_allAcknowledged = false;
}

// Resets the state of the previous run, but keeps the masked range and the give-up callback.
// Returns 0 when there is no path or the file does not open.
int CBlockSender::OpenSource()
{
    FreeBuffers();
    m_sendInterval = 1;
    m_bytesSent = 0;
    m_shownPercent = 0;
    m_progressToShow.reset();
    m_windowsRead = 0;
    m_nextWindowOffset = 0;
    m_paused = false;
    m_sendsSinceAdaptation = 0;
    m_ackSeen = false;
    m_highestAcknowledged = 0;
    m_blocksAcknowledged = 0;
    m_lastBlockTick = 0;
    m_sendSpacingSum = 0;
    m_sendSamples = 0;
    m_ackSpacingSum = 0;
    m_ackSamples = 0;
    m_allAcknowledged = false;
    m_blocksSent = 0;
    m_sends = 0;
    m_acknowledgements = 0;
    m_writtenOff = 0;
    m_readFailed = false;
    m_gaveUp = false;
    m_windowLength = 0;
    m_windowOffset = 0;
    // The give-up and tail clocks start now; left at an earlier file's ticks, they could run out
    // at once.
    m_lastAckTick = m_clock.tickMs();
    m_lastAckSpacingTick = m_lastAckTick;
    m_lastTailResendTick = m_lastAckTick;

    if (m_path.empty() || !m_file.open(m_path))
        return 0;
    m_size = m_file.size();
    m_lowCursor = 0;
    m_scanCursor = 0;
    m_ackBitmap.assign(BlockCount(m_size), 0);
    m_window.assign(kWindowBytes, 0);
    // Nothing to acknowledge: an empty file is sent as soon as it is open.
    m_allAcknowledged = m_ackBitmap.empty();
    return 1;
}

// Needed between windows: ReadNextWindow does not rewind the offset, so SendNextBlock would take
// the new window for one already sent.
void CBlockSender::ResetWindow()
{
    m_windowOffset = 0;
}

int CBlockSender::ReadNextWindow()
{
    if (!m_file.isOpen() || m_nextWindowOffset >= m_size)
        return 0;
    if (m_profile.variant == SenderVariant::Document && m_path.empty())
        return 0;
    // The last window is whatever remains: with 256 KB windows, 600,000 bytes are read as 262,144,
    // 262,144 and 75,712.
    const auto length = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(kWindowBytes, m_size - m_nextWindowOffset));
    ++m_windowsRead;
    if (!m_file.readAt(m_nextWindowOffset, std::span(m_window).first(length))) {
        m_readFailed = true;
        return 0;
    }
    // Masked before any block is cut from the window, so the real bytes never reach a datagram.
    mask(m_nextWindowOffset, std::span(m_window).first(length));
    m_windowLength = length;
    m_nextWindowOffset += length;
    m_pacingTick = m_clock.tickMs();
    return 1;
}

int CBlockSender::sendDatagram(std::uint16_t length, bool firstSend)
{
    // A datagram that did not go out leaves all counters and spacings untouched.
    if (!m_link.sendToPeer(m_peerId, std::span(m_datagram).first(block_layout::Data + length),
                           m_profile.numberAtEverySend))
        return 0;
    if (firstSend)
        ++m_blocksSent;
    ++m_sends;
    const std::uint32_t now = m_clock.tickMs();
    // Zero means there is no earlier send to measure from. The unsigned difference stays right
    // when the tick wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
    if (m_lastBlockTick != 0)
        m_sendSpacingSum += now - m_lastBlockTick;
    ++m_sendSamples;
    m_lastBlockTick = now;
    return 1;
}

// Returns 0 only when the window is used up, which tells the caller to read the next one.
int CBlockSender::SendNextBlock()
{
    if (m_windowOffset >= m_windowLength)
        return 0;
    const std::uint32_t length = std::min(kBlockBytes, m_windowLength - m_windowOffset);
    WriteBlockHeader(m_datagram, m_profile.blockCode, 0, m_peerNumber,
                     static_cast<std::uint16_t>(m_windowsRead - 1),
                     static_cast<std::uint16_t>(m_windowOffset / kBlockBytes),
                     static_cast<std::uint16_t>(length));
    std::copy_n(m_window.begin() + m_windowOffset, length, m_datagram.begin() + block_layout::Data);
    m_windowOffset += length;
    m_bytesSent += length;
    // A friend who left the table still has the block counted as taken; only nothing went out.
    sendDatagram(static_cast<std::uint16_t>(length), true);
    return 1;
}

// Reads the block from the file again, because the window may have moved on since its first send.
// With 256 blocks to a window, block 300 goes out as block 44 of window 1.
int CBlockSender::ResendBlock(std::uint64_t g)
{
    const std::uint32_t length = BlockLength(m_size, g);
    if (length == 0)
        return 0;
    WriteBlockHeader(m_datagram, m_profile.blockCode, 0, m_peerNumber,
                     static_cast<std::uint16_t>(g / kWindowBlocks),
                     static_cast<std::uint16_t>(g % kWindowBlocks),
                     static_cast<std::uint16_t>(length));
    if (!m_file.readAt(g * kBlockBytes,
                       std::span(m_datagram).subspan(block_layout::Data, length))) {
        m_readFailed = true;
        return 0;
    }
    // The file still holds the real bytes, so each re-send has to be masked again.
    mask(g * kBlockBytes, std::span(m_datagram).subspan(block_layout::Data, length));
    return sendDatagram(static_cast<std::uint16_t>(length), false);
}

// Zeroes the overlap of the two ranges. With 100 bytes masked from offset 1000, a block starting
// at 1024 has its first 76 bytes cleared; a mask of length 0 never overlaps.
void CBlockSender::mask(std::uint64_t offset, std::span<std::uint8_t> bytes) const
{
    const std::uint64_t from = std::max(offset, m_maskOffset);
    const std::uint64_t to = std::min(offset + bytes.size(), m_maskOffset + m_maskLength);
    if (from < to)
        std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(from - offset),
                  bytes.begin() + static_cast<std::ptrdiff_t>(to - offset), std::uint8_t{0});
}

void CBlockSender::RecordAck(std::uint16_t window, std::uint16_t block)
{
    const std::uint64_t g = BlockNumber(window, block);
    // Ignored before any clock is touched, so an acknowledgement for a block outside the file
    // cannot put off the give-up. After FreeBuffers the bitmap is empty and every one is ignored.
    if (g >= m_ackBitmap.size())
        return;
    if (m_ackBitmap[g] != 1) {
        m_ackBitmap[g] = 1;
        ++m_blocksAcknowledged;
        m_highestAcknowledged = std::max(m_highestAcknowledged, g);
    }
    // A repeated acknowledgement adds no block, but it still shows that the friend is answering,
    // so it restarts the give-up clock.
    const std::uint32_t now = m_clock.tickMs();
    ++m_acknowledgements;
    m_ackSeen = true;
    ++m_ackSamples;
    if (m_lastAckSpacingTick != 0)
        m_ackSpacingSum += now - m_lastAckSpacingTick;
    m_lastAckSpacingTick = now;
    m_lastAckTick = now;
}

// With blocks 0 to 9 sent and 6 the highest acknowledged, 3 are in flight, even if block 4 is
// missing.
std::uint64_t CBlockSender::inFlight() const
{
    // First sends go out in block order, so those above the highest acknowledged block are
    // the ones still on their way. An unacknowledged block below it is known to be lost and is
    // the re-send scan's business; neither it nor a duplicated acknowledgement moves the count.
    const std::uint64_t settled = m_blocksAcknowledged == 0 ? 0 : m_highestAcknowledged + 1;
    return m_blocksSent > settled ? m_blocksSent - settled : 0;
}

// The write-off shrinks with the flight, so it never hides later sends. With 6 written off and 7
// flying, 1 is outstanding; once only 2 are flying, the write-off drops to 2.
std::uint64_t CBlockSender::outstanding()
{
    const std::uint64_t flying = inFlight();
    m_writtenOff = std::min(m_writtenOff, flying);
    return flying - m_writtenOff;
}

// Sends at most one block per call and returns 1 while it merely waits, so 1 does not mean that a
// block went out. 0 means the window is used up.
int CBlockSender::PacedSend()
{
    const std::uint32_t now = m_clock.tickMs();
    if (m_paused) {
        if (now - m_pauseTick < kPauseMs)
            return 1;
        m_paused = false;
        m_acknowledgements = m_sends;
        m_writtenOff = inFlight();
        // The pause is no spacing of the flow: the gaps across it are not counted.
        m_lastBlockTick = 0;
        m_lastAckSpacingTick = 0;
    }
    if (m_sendsSinceAdaptation > kAdaptAfterSends) {
        // The sample checks also keep the divisions below from dividing by zero.
        if (!m_ackSeen || m_ackSamples < kMinAckSamples || m_sendSamples == 0)
            return 1; // wait for acknowledgements before sending on
        m_sendInterval = AdaptInterval(m_profile, m_sendInterval, m_sendSpacingSum / m_sendSamples,
                                       m_ackSpacingSum / m_ackSamples);
        m_ackSeen = false;
        m_sendsSinceAdaptation = 0;
        m_sendSpacingSum = 0;
        m_ackSpacingSum = 0;
        m_sendSamples = 0;
        m_ackSamples = 0;
    }
    if (m_sends > m_highestAcknowledged && outstanding() >= kMaxOutstanding) {
        m_paused = true;
        m_pauseTick = now;
        // Six blocks were out before the first came back: the path's round trip is longer
        // than six intervals, which the spacings alone never show. Sending more slowly after
        // the pause keeps the next blocks from running into it again.
        m_sendInterval = std::min(m_sendInterval * 2, kMaxIntervalMs);
        return 1;
    }
    if (now - m_pacingTick < m_sendInterval)
        return 1;
    const int taken = SendNextBlock();
    ++m_sendsSinceAdaptation;
    m_pacingTick = now;
    if (m_profile.variant == SenderVariant::File && m_size != 0) {
        const int percent = static_cast<int>(m_bytesSent * 100 / m_size);
        // Shown in steps of at least three: after 10, the next value is 13 or more.
        if (percent - m_shownPercent > 2) {
            m_shownPercent = percent;
            m_progressToShow = percent;
        }
    }
    return taken;
}

// Searches from `from` up to but not including `to`, cut to the size of the bitmap.
std::optional<std::uint64_t> CBlockSender::lowestUnacknowledged(std::uint64_t from,
                                                                std::uint64_t to) const
{
    to = std::min<std::uint64_t>(to, m_ackBitmap.size());
    for (std::uint64_t g = from; g < to; ++g) {
        if (m_ackBitmap[g] != 1)
            return g;
    }
    return std::nullopt;
}

// Re-sends at most one block per call and returns 1 when it tried one.
int CBlockSender::RetransmitScan()
{
    // The scan does not end a pause itself; PacedSend has to be called for that. The give-up is
    // not checked during a pause either.
    if (m_paused)
        return 0;
    const std::uint32_t now = m_clock.tickMs();
    if (now - m_lastAckTick > kGiveUpMs) {
        if (!m_gaveUp && m_giveUp) {
            m_gaveUp = true;
            m_giveUp();
        }
        return 0;
    }
    if (now - m_pacingTick < m_sendInterval)
        return 0;
    if (m_blocksAcknowledged != 0) {
        // Each missing block gets its turn before any is repeated: with 3 and 6 missing below 9,
        // the order is 3, 6, 3, 6.
        while (m_scanCursor < m_highestAcknowledged) {
            const std::uint64_t g = m_scanCursor++;
            if (m_ackBitmap[g] != 1) {
                ResendBlock(g);
                m_pacingTick = now;
                return 1;
            }
        }
        if (const auto g = lowestUnacknowledged(m_lowCursor, m_highestAcknowledged)) {
            m_lowCursor = *g;
            ResendBlock(*g);
            m_scanCursor = *g + 1;
            m_pacingTick = now;
            return 1;
        }
        // Everything below the highest acknowledged block is in: later scans start there.
        m_lowCursor = m_highestAcknowledged;
        m_scanCursor = m_lowCursor;
    }
    // For a file with blocks, completion is noticed only here, so the scan must still run after
    // the last acknowledgement.
    if (m_blocksAcknowledged >= m_ackBitmap.size()) {
        m_allAcknowledged = true;
        return 0;
    }
    // Blocks above the highest acknowledged one are not scanned; when the acknowledgements
    // stall, the lowest unacknowledged block is sent again at a slow pace.
    if (now - m_lastAckTick >= kTailResendMs && now - m_lastTailResendTick >= kTailResendMs) {
        // Bounded by the blocks already sent, so the repair does not run ahead of PacedSend.
        if (const auto g = lowestUnacknowledged(m_lowCursor, m_blocksSent)) {
            m_lastTailResendTick = now;
            ResendBlock(*g);
            m_pacingTick = now;
            return 1;
        }
    }
    return 0;
}

// Also closes the file. The counters stay readable until the next OpenSource, but blockCount()
// drops to 0 with the bitmap.
void CBlockSender::FreeBuffers()
{
    m_window.clear();
    m_window.shrink_to_fit();
    m_ackBitmap.clear();
    m_ackBitmap.shrink_to_fit();
    m_file.close();
}

// Hands out each value once; one not fetched in time is replaced by the next.
std::optional<int> CBlockSender::takeProgress()
{
    auto p = m_progressToShow;
    m_progressToShow.reset();
    return p;
}

} // namespace norvelo
