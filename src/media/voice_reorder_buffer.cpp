// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/voice_reorder_buffer.h"

namespace norvelo {

void VoiceReorderBuffer::clear()
{
    for (auto& s : m_slots)
        s.used = false;
    m_havePlayed = false;
    m_lastPlayed = 0;
}

std::size_t VoiceReorderBuffer::held() const
{
    std::size_t n = 0;
    for (const auto& s : m_slots)
        n += s.used ? 1 : 0;
    return n;
}

void VoiceReorderBuffer::push(std::uint32_t sequence, const VoiceFrames& frames, Playable& out)
{
    out.count = 0;
    if (m_havePlayed && sequence <= m_lastPlayed) {
        if (m_lastPlayed - sequence < kLateWindow)
            return; // a duplicate, or too late to play in order
        // Far behind: the sender has started a new stream. What is held of the old one
        // still plays, in order, before the new stream begins.
        for (;;) {
            Slot* oldest = nullptr;
            for (auto& s : m_slots)
                if (s.used && (!oldest || s.sequence < oldest->sequence))
                    oldest = &s;
            if (!oldest)
                break;
            take(*oldest, out);
        }
        clear();
    }
    Slot* free = nullptr;
    for (auto& s : m_slots) {
        if (s.used && s.sequence == sequence)
            return; // already held
        if (!s.used && !free)
            free = &s;
    }
    // At most two packets stay held after each push, so one slot is always free here.
    free->used = true;
    free->sequence = sequence;
    free->frames = frames;

    std::uint64_t newest = 0;
    for (const auto& s : m_slots)
        if (s.used && s.sequence > newest)
            newest = s.sequence;

    // Play, oldest first, every held packet that has a packet two or more places after it.
    for (;;) {
        Slot* oldest = nullptr;
        for (auto& s : m_slots)
            if (s.used && std::uint64_t{s.sequence} + 2 <= newest &&
                (!oldest || s.sequence < oldest->sequence))
                oldest = &s;
        if (!oldest)
            break;
        take(*oldest, out);
    }
}

void VoiceReorderBuffer::take(Slot& slot, Playable& out)
{
    out.frames[out.count] = slot.frames;
    out.sequence[out.count] = slot.sequence;
    ++out.count;
    m_lastPlayed = slot.sequence;
    m_havePlayed = true;
    slot.used = false;
}

} // namespace norvelo
