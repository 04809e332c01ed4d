// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "fakes/recording_ui_sink.h"
#include "shell/ui_bus.h"

#include <functional>

namespace norvelo::test {

// The main window as far as one feature goes, in a multi-party test: the messages the feature
// handles reach handleUiMessage on this thread through a Qt bus, as in the program; the
// others (login replies and the like) are only recorded, so that no engine thread waits for
// this thread while it is busy in the set-up.
class FeatureWindowSink : public UiSink, public UiMessageHandler {
public:
    explicit FeatureWindowSink(std::function<bool(UiMsg)> handled)
        : m_handled(std::move(handled))
    {
        bus.setHandler(this);
    }
    void post(UiMsg msg, std::uintptr_t w, std::intptr_t l,
              std::span<const std::uint8_t> payload) override
    {
        if (m_handled(msg))
            bus.post(msg, w, l, payload);
        else
            others.post(msg, w, l, payload);
    }
    std::intptr_t send(UiMsg msg, std::uintptr_t w, std::intptr_t l,
                       std::span<const std::uint8_t> payload) override
    {
        return m_handled(msg) ? bus.send(msg, w, l, payload) : others.send(msg, w, l, payload);
    }

    UiBus bus;
    RecordingUiSink others;

private:
    std::function<bool(UiMsg)> m_handled;
};

} // namespace norvelo::test
