// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The receiving side of a block transfer: which blocks of a file of a known size are in, kept
// apart from any window so that the file and the document receivers share it.

#include <cstdint>
#include <span>
#include <vector>

namespace norvelo {

class BlockReceiver {
public:
    enum class Take {
        New,       // the block is new: write it
        Duplicate, // already in: acknowledge it again, do not write it
        Rejected,  // outside the file, or a length that does not fit its place: ignore it
    };

    // Starts a receive of `size` bytes; nothing is in yet.
    void expect(std::uint64_t size);
    void clear();
    bool active() const { return m_active; }

    // Judges block g carrying `length` bytes; a new one is counted as in.
    Take take(std::uint64_t g, std::uint32_t length);

    std::uint64_t size() const { return m_size; }
    std::uint64_t blockCount() const { return m_received.size(); }
    std::uint64_t receivedBlocks() const { return m_receivedBlocks; }
    std::uint64_t receivedBytes() const { return m_receivedBytes; }
    bool complete() const { return m_active && m_receivedBlocks >= m_received.size(); }
    // Received bytes as a whole percentage of the size; 100 for an empty file.
    int percent() const;

private:
    bool m_active = false;
    std::uint64_t m_size = 0;
    std::vector<std::uint8_t> m_received; // one byte per block, 1 = in
    std::uint64_t m_receivedBlocks = 0;
    std::uint64_t m_receivedBytes = 0;
};

} // namespace norvelo
