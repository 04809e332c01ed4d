// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/null_audio_backend.h"

#include <utility>

namespace norvelo {

namespace {
// Gives tests an audio device whose time moves only through advance(), which turns milliseconds
// into samples for the simulated clock. What is played gathers in m_output until takePlayed()
// fetches it.
constexpr std::size_t kSamplesPerMs = 8;
}

void NullAudioBackend::setFailOutputOpen(bool fail)
{
    m_failOutput = fail;
}

void NullAudioBackend::setFailInputOpen(bool fail)
{
    m_failInput = fail;
}

void NullAudioBackend::advance(unsigned ms)
{
    // 120 ms becomes 960 samples, exactly one block.
    advanceClock(static_cast<std::size_t>(ms) * kSamplesPerMs);
}

std::vector<std::int16_t> NullAudioBackend::takePlayed()
{
    std::lock_guard lock(m_mutex);
    // Leaves the buffer empty, so each played sample is returned once.
    return std::exchange(m_output, {});
}

AudioStatus NullAudioBackend::outputOpening()
{
    // Read at each opening, so a test can let one fail and the next succeed.
    if (m_failOutput)
        return Error{0, "no output device"};
    return AudioOk{};
}

AudioStatus NullAudioBackend::inputOpening()
{
    if (m_failInput)
        return Error{0, "no input device"};
    return AudioOk{};
}

void NullAudioBackend::outputPlayed(std::span<const std::int16_t> samples)
{
    m_output.insert(m_output.end(), samples.begin(), samples.end());
}

} // namespace norvelo
