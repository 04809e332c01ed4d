// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace norvelo {

// One typing notice per burst of keystrokes in the chat input: the first key after the input
// was activated (focus, click, drag) or after Enter sends a notice, the keys after it do not.
class TypingBurst {
public:
    // The panes' activity report: historyActive is the history pane's activity, which leaves
    // the burst alone; otherwise keyPressed is a key other than Enter in the input box, and
    // its absence (activation or Enter) ends the burst. True when a notice is due.
    bool onEditActivity(bool historyActive, bool keyPressed)
    {
        if (historyActive)
            return false;
        if (!keyPressed) {
            m_inBurst = false;
            return false;
        }
        const bool first = !m_inBurst;
        m_inBurst = true;
        return first;
    }
    bool inBurst() const { return m_inBurst; }

private:
    bool m_inBurst = false;
};

} // namespace norvelo
