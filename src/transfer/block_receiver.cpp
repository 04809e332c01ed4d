// SPDX-License-Identifier: GPL-3.0-or-later
#include "transfer/block_receiver.h"

#include "transfer/transfer_datagrams.h"

namespace norvelo {

// Tracks which blocks of a file have arrived: expect() lays out one flag per block, and take()
// checks each block against them, so that a repeated block never counts twice.
void BlockReceiver::expect(std::uint64_t size)
{
    m_active = true;
    m_size = size;
    m_received.assign(BlockCount(size), 0);
    m_receivedBlocks = 0;
    m_receivedBytes = 0;
}

void BlockReceiver::clear()
{
    m_active = false;
    m_size = 0;
    m_received.clear();
    m_received.shrink_to_fit();
    m_receivedBlocks = 0;
    m_receivedBytes = 0;
}

BlockReceiver::Take BlockReceiver::take(std::uint64_t g, std::uint32_t length)
{
    if (!m_active || g >= m_received.size() || length != BlockLength(m_size, g))
        return Take::Rejected;
    if (m_received[g] == 1)
        return Take::Duplicate;
    m_received[g] = 1;
    ++m_receivedBlocks;
    m_receivedBytes += length;
    return Take::New;
}

// Rounds down: 999 of 1000 bytes gives 99, so 100 appears only when every byte is in.
int BlockReceiver::percent() const
{
    if (m_size == 0)
        return m_active ? 100 : 0;
    return static_cast<int>(m_receivedBytes * 100 / m_size);
}

} // namespace norvelo
