// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/ui_requests.h"
#include "platform/tick.h"

#include <atomic>
#include <cstdint>
#include <optional>

namespace norvelo {

// The main window's timers, by id.
enum TimerId : int {
    IDT_POLL = 1,
    IDT_VIDEO_POLL = 2,
    IDT_CALL_CLOCK = 3,
    IDT_CALL_STATUS_HIDE = 4,
};

// What the polling step acts on. The main window implements it; tests record it.
class PollPorts {
public:
    virtual ~PollPorts() = default;
    // The presence the user chose (0 offline, 1 online, 2 away); nothing before the network
    // has started.
    virtual std::optional<int> presenceChoice() = 0;
    virtual void importPrintedDocument() = 0;
    virtual void setPresenceAway() = 0;
    virtual void restartStalledCamera() = 0;
    virtual void updateCallClock() = 0;
    virtual void hideCallStatus() = 0;
    // Must not run the login here: it may open a modal dialog, and a timer handler that sits
    // in a nested loop stops the poll. The port queues it.
    virtual void queueLogin() = 0;
    virtual void showStatusText(int code) = 0;
    // 0 shows no icon.
    virtual void showStatusIcon(int iconId) = 0;
    virtual void recordingRequest(int state) = 0;
    virtual void speakerButtonRequest(int state) = 0;
    // The poll timer is needed again (a login became due, auto-away began to count).
    virtual void pollingNeeded() {}
};

// The polling step that runs on every timer message of the main window, in its fixed order:
// printed-document import, auto-away, the work of timers 2, 3 and 4, the pending login, the
// status text, the status icon, the call recording request and the speaker button. UI thread.
class MainPoller {
public:
    static constexpr std::uint32_t kBlinkMs = 800;

    MainPoller(PollPorts& ports, UiRequests& requests, const Clock& clock)
        : m_ports(ports)
        , m_requests(requests)
        , m_clock(clock)
    {}

    void poll(int timerId);

    // Auto-away settings from the options (off, 20 minutes by default).
    void setAwaySettings(bool enabled, std::uint32_t minutes)
    {
        m_awayEnabled = enabled;
        m_awayMinutes = minutes;
        if (needsPolling())
            m_ports.pollingNeeded();
    }
    // The window's last activation change; ignored until the network has started.
    void noteActivity();
    std::uint32_t lastActivityTick() const { return m_lastActivityTick; }

    // The command link is up: log in at the next poll.
    void setLoginPending()
    {
        m_loginPending = true;
        m_ports.pollingNeeded();
    }
    bool loginPending() const { return m_loginPending; }

    // Set by the print import (any thread).
    std::atomic<int> PrintImportDone{0};

    int blinkPhase() const { return m_blinkPhase; }

    // Whether the poll timer must go on running: a request waits in a mailbox, a login or a
    // print import is due, the status icon blinks, or auto-away is counting the idle time.
    // Otherwise the timer may stop until a request arrives (UiRequestListener).
    bool needsPolling() const;

private:
    void pollStatusIcon();

    PollPorts& m_ports;
    UiRequests& m_requests;
    const Clock& m_clock;
    bool m_awayEnabled = false;
    std::uint32_t m_awayMinutes = 20;
    std::uint32_t m_lastActivityTick = 0; // g_dwLastActivityTick
    bool m_loginPending = false;          // LoginPending
    bool m_blinking = false;
    std::uint32_t m_blinkTick = 0;
    int m_blinkPhase = 0; // 1 icon 451 shown, 2 no icon, 3 steady alert icon
};

} // namespace norvelo
