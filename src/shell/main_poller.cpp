// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/main_poller.h"

#include "res/resource_ids.h"

namespace norvelo {

void MainPoller::noteActivity()
{
    // Tests whether a choice exists, not its value, so offline (0) counts too.
    if (m_ports.presenceChoice()) {
        m_lastActivityTick = m_clock.tickMs();
        if (m_awayEnabled)
            m_ports.pollingNeeded();
    }
}

void MainPoller::poll(int timerId)
{
    // Reading and clearing in one atomic step keeps a flag set meanwhile by another thread for the
    // next poll.
    if (PrintImportDone.exchange(0) != 0)
        m_ports.importPrintedDocument();

    // A tick of 0 means no activity has been noted yet.
    if (m_awayEnabled && m_lastActivityTick != 0) {
        const auto choice = m_ports.presenceChoice();
        const std::uint32_t now = m_clock.tickMs();
        // The unsigned difference stays right when the counter wraps: from 4294967000 to 704 gives
        // 1000 ms. Twenty minutes are 1,200,000 ms.
        if (choice && *choice != 0 && *choice != 2 &&
            now - m_lastActivityTick >= m_awayMinutes * 60000u) {
            // Restarts the count, so the port is not called again on every following poll.
            m_lastActivityTick = now;
            m_ports.setPresenceAway();
        }
    }

    switch (timerId) {
    case IDT_VIDEO_POLL:
        m_ports.restartStalledCamera();
        break;
    case IDT_CALL_CLOCK:
        m_ports.updateCallClock();
        break;
    case IDT_CALL_STATUS_HIDE:
        m_ports.hideCallStatus();
        break;
    default:
        break;
    }

    if (m_loginPending) {
        // Cleared first, so a login requested during queueLogin is kept.
        m_loginPending = false;
        m_ports.queueLogin();
    }

    // take() comes before the range check, so a code outside 0 to 4 is dropped.
    if (const auto code = m_requests.StatusTextRequest.take(); code && *code >= 0 && *code <= 4)
        m_ports.showStatusText(*code);

    pollStatusIcon();

    if (const auto state = m_requests.RecordingRequest.take();
        state && (*state == 2 || *state == 3))
        m_ports.recordingRequest(*state);

    if (const auto state = m_requests.SpeakerButtonRequest.take();
        state && *state >= 0 && *state <= 2)
        m_ports.speakerButtonRequest(*state);
}

bool MainPoller::needsPolling() const
{
    return m_requests.anyPending() || m_loginPending || PrintImportDone.load() != 0 || m_blinking ||
           (m_awayEnabled && m_lastActivityTick != 0);
}

// Applies a new mode first, then toggles the icon once more than kBlinkMs has passed.
void MainPoller::pollStatusIcon()
{
    if (const auto mode = m_requests.StatusIconRequest.take()) {
        switch (*mode) {
        case 0:
            m_blinking = false;
            m_ports.showStatusIcon(toInt(IconId::StatusIdle));
            break;
        case 1:
            // A new blink starts with the icon removed at the next change.
            m_blinking = true;
            // Zero makes the first change due at once when the clock reads above 800.
            m_blinkTick = 0;
            m_blinkPhase = 1;
            break;
        case 2:
            m_blinking = false;
            m_blinkPhase = 3;
            m_ports.showStatusIcon(toInt(IconId::StatusTalking));
            break;
        default:
            break;
        }
    }
    if (!m_blinking)
        return;
    const std::uint32_t now = m_clock.tickMs();
    if (now - m_blinkTick <= kBlinkMs)
        return;
    m_blinkTick = now;
    if (m_blinkPhase == 1) {
        m_blinkPhase = 2;
        m_ports.showStatusIcon(0);
    } else {
        m_blinkPhase = 1;
        m_ports.showStatusIcon(toInt(IconId::StatusRinging));
    }
}

} // namespace norvelo
