// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/machine_states.h"
#include "shell/main_window_feature.h"

#include <QObject>

#include <string>
#include <string_view>

namespace norvelo {

class CNorveloDlg;
class Client;

// Whether a typed or passed id may be dialled: 1 to 15 of a-z and 0-9, nothing else.
bool IsDialableId(std::u16string_view id);

// What a press of Call (or Enter, or an auto-answer) does in the state it finds.
struct CallPress {
    CallState state = CallState::CallReset;
    bool inProgress = false;
    bool callEnabled = false;
    std::u16string rowId;   // the selected friend-list row; empty without one
    std::u16string boxText; // the call box's text (its hint when the box shows it)
    std::u16string ownId;
};
struct CallAction {
    enum class Kind { Nothing, Dial, Answer };
    Kind kind = Kind::Nothing;
    std::u16string id; // Dial: the user to call
    bool operator==(const CallAction&) const = default;
};
CallAction DecideCallPress(const CallPress& press);

// The kind of call status the phone page shows: the status lines, the photo and the clock.
enum class CallStatusKind { Dialling = 1, Incoming = 2, Talking = 3, Ended = 4 };

// The phone page's call controls: Call and Stop, the call box as the engine sees it, the call
// status under the partner's photo with the call clock, the speaker hold, and the requests of
// the other windows to call a user or hang up. The window does not run the call: these write
// the first step into the engine's call state and the call machine does the rest. UI thread.
class CallControls final : public QObject, public MainWindowFeature {
    Q_OBJECT
public:
    CallControls(CNorveloDlg& window, Client& client);

    std::vector<UiMsg> handledMessages() const override;
    std::vector<int> handledCommands() const override;
    std::intptr_t handleUiMessage(const UiMessage& message) override;
    void handleCommand(int commandId) override;
    void windowReady() override;
    void languageChanged(UiLanguage lang) override;
    void callStatusShown(int kind) override;

    // The way every other part calls a user (the search list, the call log, the recordings):
    // dials `id` when no call runs and the id is a valid one other than the own id, marks him
    // in the friend list and brings the window to the front. False when nothing was dialled.
    bool CallUser(std::u16string_view id);

    // Call: dials the selected row or the typed id, or answers a ringing call.
    void OnCall();
    // Stop: hangs up, and the status lines go.
    void OnHangUp();
    void ShowCallStatus(CallStatusKind kind);
    void OnSpeakerHold();

private:
    // Writes the dialled id, and the call state when `dial`, under EngineLock.
    void writeDial(const std::u16string& id, bool dial);
    void setCallPartner(const std::u16string& id);
    void mirrorCallBox();
    void onCallBoxFocused();
    void CallSelectedUser();

    CNorveloDlg& m_window;
    Client& m_client;
};

} // namespace norvelo
