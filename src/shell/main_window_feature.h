// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ui_messages.h"
#include "res/ui_language.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace norvelo {

class CNorveloDlg;
class Client;
struct UiMessage;

// A subsystem's windows and controllers on the main window (the login, the friend list, the
// chat, ...). A feature is registered with the main window once, after the window exists and
// before its initialisation starts the engine. At registration it names the private messages
// and the commands (menu, tool bar and button numbers) it handles; each message and each
// command has one owner, and a feature that names one already taken is refused as a whole.
// The window tells every feature of its events, in the order they were registered. UI thread.
class MainWindowFeature {
public:
    virtual ~MainWindowFeature() = default;

    // ---- What the feature handles, asked once at registration.
    virtual std::vector<UiMsg> handledMessages() const { return {}; }
    virtual std::vector<int> handledCommands() const { return {}; }
    // One of the handled messages: the result goes back to a sender that waits for it.
    virtual std::intptr_t handleUiMessage(const UiMessage& /*message*/) { return 0; }
    virtual void handleCommand(int /*commandId*/) {}

    // ---- Events of the main window.
    // The window has been initialised: its pages and bars exist, and features put their
    // widgets in place through the pages' setters.
    virtual void windowReady() {}
    // A new command link to the server is up; a login follows from the polling step.
    virtual void serverLinkUp() {}
    // The polling step found a login pending (run from a queued call, not inside the timer).
    virtual void loginDue() {}
    // The first paint has started the network.
    virtual void networkStarted() {}
    virtual void languageChanged(UiLanguage /*lang*/) {}
    // The call status of the phone page by kind (1 dialling, 2 incoming, 3 talking, 4 ended).
    virtual void callStatusShown(int /*kind*/) {}
    // Work of the polling step: a recording start or stop left by a worker, a camera that
    // stopped delivering, printed pages to import.
    virtual void recordingRequested(int /*state*/) {}
    virtual void stalledCameraFound() {}
    virtual void printedDocumentDue() {}
    // The run ended in order with OK: what is remembered between runs is written now.
    virtual void saveAtExit() {}
};

// The friend list's selected row, as the tool bar and the other features see it.
class FriendSelection {
public:
    virtual ~FriendSelection() = default;
    // The presence image (0 to 4) of the selected row; nothing without a selection.
    virtual std::optional<int> selectedImage() const = 0;
    // The id of the selected row; empty without a selection.
    virtual std::u16string selectedId() const = 0;
    // The user of the running call, whose row offers Stop Call; empty when no call runs.
    virtual void setCallPartner(const std::u16string& /*id*/) {}
    // The user went offline: no row offers Call until setCallPartner gives an empty id.
    virtual void setCallsBarred() {}
};

// The features the program builds on its main window, in the order they are registered.
using FeatureFactory = std::function<std::vector<std::unique_ptr<MainWindowFeature>>(
    CNorveloDlg& window, Client& client)>;

} // namespace norvelo
