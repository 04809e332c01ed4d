// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/call_controls.h"

#include "client/client.h"
#include "controls/control_ids.h"
#include "controls/dialog_kit.h"
#include "controls/hint_combo_box.h"
#include "controls/hover_buttons.h"
#include "controls/photo_static.h"
#include "controls/standard_bar_ctrl.h"
#include "controls/ui_text.h"
#include "engine/user_id.h"
#include "platform/log.h"
#include "shell/main_pages.h"
#include "shell/norvelo_dlg.h"

#include <QAbstractItemView>
#include <QFont>
#include <QItemSelectionModel>
#include <QLabel>

namespace norvelo {

namespace {

// Turns button presses, window messages and call requests from other windows into the first step
// of a call. OnCall gathers widget and engine state and lets DecideCallPress choose; CallUser
// takes a given id and makes its own checks. Both mark the partner in the lists and write the
// dialled id and state into the engine through writeDial. mirrorCallBox keeps the engine's copy of
// the box text current, and ShowCallStatus draws the stage of the call and drives the clock and
// hide timers.
constexpr const char* kTag = "calls";

// The families are tried in order; the serif hint guides the choice when neither is installed.
QFont statusFont(int points)
{
    QFont font;
    font.setFamilies({QStringLiteral("MS Mincho"), QStringLiteral("Noto Serif CJK JP")});
    font.setStyleHint(QFont::Serif);
    font.setPointSize(points);
    return font;
}

} // namespace

// Nothing is trimmed or lowered here: "bob7" passes, while "Bob", "bob 7" and an empty text do
// not.
bool IsDialableId(std::u16string_view id)
{
    if (id.empty() || id.size() > 15)
        return false;
    for (const char16_t c : id)
        if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')))
            return false;
    return true;
}

// Works on the snapshot alone, without widgets or engine. A selected row wins over the box: with
// row "anna" and text "bob", it dials "anna". An empty result means Nothing.
CallAction DecideCallPress(const CallPress& press)
{
    if (press.state == CallState::CallIdle && !press.inProgress && press.callEnabled) {
        // A typed id is taken only as the user typed it: a longer or otherwise invalid text is
        // never cut down to some other user's id, and the hint never dials.
        std::u16string id = press.rowId.empty() ? press.boxText : press.rowId;
        if (!IsDialableId(id))
            return {};
        if (id == press.ownId)
            return {};
        return {CallAction::Kind::Dial, std::move(id)};
    }
    // Answering does not look at callEnabled or inProgress; those bind dialling only.
    if (press.state == CallState::CallIncoming || press.state == CallState::CallRingIn)
        return {CallAction::Kind::Answer, {}};
    return {};
}

CallControls::CallControls(CNorveloDlg& window, Client& client)
    : m_window(window)
    , m_client(client)
{}

// The cases of handleUiMessage cover the same messages, so a new one belongs in both places.
std::vector<UiMsg> CallControls::handledMessages() const
{
    return {UiMsg::WM_CALL_USER,          UiMsg::WM_HANG_UP,
            UiMsg::WM_AUTO_ANSWER,        UiMsg::WM_INCOMING_CALL,
            UiMsg::WM_CALL_COMBO_FOCUSED, UiMsg::WM_ENABLE_STOP_BUTTON};
}

std::vector<int> CallControls::handledCommands() const
{
    return {toInt(ControlId::CallButton), toInt(ControlId::StopButton),
            toInt(CommandId::SpeakerHold)};
}

std::intptr_t CallControls::handleUiMessage(const UiMessage& m)
{
    switch (m.msg) {
    case UiMsg::WM_CALL_USER:
        // With 1 the payload carries the id and the result tells whether it was dialled. Other
        // values call the selected row and return 1 whatever came of it.
        if (m.wParam == 1) {
            return CallUser(DecodeCallUserId(m.payload)) ? 1 : 0;
        }
        CallSelectedUser();
        m_window.CallStartTick = m_window.clock().tickMs();
        m_window.handleUiMessage(UiMessage{UiMsg::WM_SHOW_MAIN_WINDOW, 0, 0, {}});
        return 1;
    // Ends the call and clears the marks, without the list reset and status change that OnHangUp
    // adds.
    case UiMsg::WM_HANG_UP:
        m_client.calls().HangUpCall();
        setCallPartner({});
        return 0;
    case UiMsg::WM_AUTO_ANSWER:
        OnCall();
        return 1;
    case UiMsg::WM_INCOMING_CALL:
        m_window.CallStartTick = m_window.clock().tickMs();
        if (m_window.currentPage() != CNorveloDlg::PagePhone)
            m_window.SwitchMainTab(CNorveloDlg::PagePhone);
        return 1;
    case UiMsg::WM_CALL_COMBO_FOCUSED:
        onCallBoxFocused();
        return 1;
    case UiMsg::WM_ENABLE_STOP_BUTTON:
        // The window has set the button already; an end of call also shows and sounds.
        if (m.wParam != 1) {
            ShowCallStatus(CallStatusKind::Ended);
            if (m_client.engine().hooks.PlaySound)
                m_client.engine().hooks.PlaySound(EngineHooks::SoundKind::Ended);
        }
        return 1;
    default:
        return 0;
    }
}

void CallControls::handleCommand(int commandId)
{
    if (commandId == toInt(ControlId::CallButton))
        OnCall();
    else if (commandId == toInt(ControlId::StopButton))
        OnHangUp();
    else if (commandId == toInt(CommandId::SpeakerHold))
        OnSpeakerHold();
}

void CallControls::windowReady()
{
    CHintComboBox* box = m_window.phonePage()->callBox;
    connect(box, &QComboBox::editTextChanged, this, [this] { mirrorCallBox(); });
    connect(box, &QComboBox::currentIndexChanged, this, [this] { mirrorCallBox(); });
    connect(box, &CHintComboBox::hintCleared, this, [this] {
        // The box is the call target again, not a row picked earlier.
        m_client.engine().SetCallTargetSource(0);
        mirrorCallBox();
    });
    connect(box, &CHintComboBox::focused, this, [this] { onCallBoxFocused(); });
    // The signals report changes only, so the text already in the box is copied once here.
    mirrorCallBox();
}

void CallControls::languageChanged(UiLanguage)
{
    mirrorCallBox();
}

// The number is cast unchecked; one outside the enum takes the default branch of ShowCallStatus,
// like Ended.
void CallControls::callStatusShown(int kind)
{
    ShowCallStatus(static_cast<CallStatusKind>(kind));
}

void CallControls::mirrorCallBox()
{
    // The CP thread decides on the Call button from this copy, never from the widget. Only an
    // id that may be dialled counts as text, so Call is never enabled for one that may not.
    const CHintComboBox* box = m_window.phonePage()->callBox;
    const std::u16string text = box->textFlag() ? toU16(box->currentText()) : std::u16string();
    // Text that may not be dialled is stored as empty: "bob7" is kept, "Bob" becomes "".
    m_client.engine().SetCallComboText(IsDialableId(text) ? text : std::u16string());
}

void CallControls::onCallBoxFocused()
{
    // A row left selected would win over the typed id in DecideCallPress, so the selection goes
    // when the box gets the focus.
    if (auto* list = qobject_cast<QAbstractItemView*>(m_window.phonePage()->friendList()))
        if (list->selectionModel())
            list->selectionModel()->clear();
    m_client.engine().SetCallTargetSource(0);
    if (CStandardBarCtrl* bar = m_window.toolBarCtrl()) {
        bar->setButtonEnabled(toInt(CommandId::SendMessage), false);
        bar->setButtonEnabled(toInt(CommandId::SendFile), false);
    }
}

void CallControls::writeDial(const std::u16string& id, bool dial)
{
    Engine& e = m_client.engine();
    // One lock covers the id and the state, so a thread that takes it cannot find CallDial with
    // the previous id.
    EngineLockGuard guard(e.lock());
    // Emptied first, so nothing of a longer earlier id can remain behind a shorter one.
    e.g_DialledUserId = {};
    WideToUserId(id, e.g_DialledUserId);
    // Without a local user record only the id is written.
    if (LocalUserRecord* me = e.localUser(); me && dial)
        me->CallState = CallState::CallDial;
}

// Marks the partner in the friend list and the call log, as far as each exists; an empty id clears
// the mark.
void CallControls::setCallPartner(const std::u16string& id)
{
    if (FriendSelection* selection = m_window.friendSelection())
        selection->setCallPartner(id);
    if (FriendSelection* log = m_window.logSelection())
        log->setCallPartner(id);
}

// The start tick is set whatever the press turns out to do. The rest fills one CallPress and
// carries out the decision.
void CallControls::OnCall()
{
    m_window.CallStartTick = m_window.clock().tickMs();
    const PhonePage* phone = m_window.phonePage();
    CallPress press;
    press.state = m_client.callState();
    press.inProgress = m_client.engine().g_bCallInProgress == 1;
    press.callEnabled = phone->callButton->isEnabled();
    if (const FriendSelection* selection = m_window.friendSelection())
        press.rowId = selection->selectedId();
    // Spaces around the id are dropped, so " bob7 " counts as "bob7"; a hint gives an empty text.
    press.boxText = phone->callBox->textFlag() ? toU16(phone->callBox->currentText().trimmed())
                                               : std::u16string();
    press.ownId = m_client.ownId();

    const CallAction action = DecideCallPress(press);
    switch (action.kind) {
    case CallAction::Kind::Dial:
        // Marked before writeDial, so the lists show the partner by the time the call machine can
        // see CallDial.
        setCallPartner(action.id);
        writeDial(action.id, true);
        Log(LogLevel::Info, kTag, "calling " + fromU16(action.id).toStdString());
        break;
    case CallAction::Kind::Answer:
        setCallPartner(m_client.partnerId());
        m_client.setCallState(CallState::CallAnswer);
        Log(LogLevel::Info, kTag, "answering");
        break;
    case CallAction::Kind::Nothing:
        break;
    }
}

// The window comes to the front before the checks, so it does so even when false is returned.
// Unlike OnCall, this does not depend on the Call button being enabled.
bool CallControls::CallUser(std::u16string_view id)
{
    m_window.CallStartTick = m_window.clock().tickMs();
    m_window.handleUiMessage(UiMessage{UiMsg::WM_SHOW_MAIN_WINDOW, 0, 0, {}});
    const std::u16string wanted(id);
    if (!IsDialableId(wanted) || wanted == m_client.ownId())
        return false;
    if (m_client.callState() != CallState::CallIdle || m_client.engine().g_bCallInProgress == 1)
        return false;
    // Offline: nobody can be reached, whichever list asks.
    if (m_client.presenceChoice() == 0)
        return false;
    // The page changes only after every check has passed, so a refused call leaves the user where
    // he was.
    if (m_window.currentPage() != CNorveloDlg::PagePhone)
        m_window.SwitchMainTab(CNorveloDlg::PagePhone);
    setCallPartner(wanted);
    writeDial(wanted, true);
    Log(LogLevel::Info, kTag, "calling " + fromU16(wanted).toStdString());
    return true;
}

// Acts only while the phone page is current and a row is selected. CallUser applies its own
// checks, and its result is not passed on.
void CallControls::CallSelectedUser()
{
    if (m_window.currentPage() != CNorveloDlg::PagePhone)
        return;
    const FriendSelection* selection = m_window.friendSelection();
    const std::u16string id = selection ? selection->selectedId() : std::u16string();
    if (id.empty())
        return;
    CallUser(id);
}

void CallControls::OnHangUp()
{
    m_client.calls().HangUpCall();
    setCallPartner({});
    // A user known only from this call leaves the lists and the call box.
    m_window.handleUiMessage(UiMessage{UiMsg::WM_CALL_RESET, 0, 0, {}});
    ShowCallStatus(CallStatusKind::Ended);
    // While this is 1, DecideCallPress and CallUser refuse to dial.
    m_client.engine().g_bCallInProgress = 0;
}

void CallControls::ShowCallStatus(CallStatusKind kind)
{
    PhonePage* phone = m_window.phonePage();
    phone->statusLine1->setFont(statusFont(15));
    phone->statusLine2->setFont(statusFont(12));
    phone->statusLine3->setFont(statusFont(10));
    const bool onPhone = m_window.currentPage() == CNorveloDlg::PagePhone;
    const UiLanguage lang = m_window.language();
    // Each part needs the phone page to be current as well, so a status arriving on another page
    // does not draw over it.
    auto show = [&](bool photoAndLines, bool line3, bool clock) {
        phone->photo->setVisible(photoAndLines && onPhone);
        phone->statusLine1->setVisible(photoAndLines && onPhone);
        phone->statusLine2->setVisible(photoAndLines && onPhone);
        phone->statusLine3->setVisible(line3 && onPhone);
        phone->clock->setVisible(clock && onPhone);
    };
    switch (kind) {
    case CallStatusKind::Dialling:
    case CallStatusKind::Incoming: {
        // A status that follows an end closely must not be hidden by the end's timer.
        m_window.stopTimerId(IDT_CALL_STATUS_HIDE);
        std::u16string id;
        if (kind == CallStatusKind::Dialling) {
            // writeDial changes this id under the same lock. An incoming call has no dialled id,
            // so the partner's id is shown instead.
            EngineLockGuard guard(m_client.engine().lock());
            id = UserIdToWide(m_client.engine().g_DialledUserId);
        } else {
            id = m_client.partnerId();
        }
        phone->statusLine1->setText(uiString(133, lang));
        phone->statusLine2->setText(fromU16(id));
        phone->statusLine3->clear();
        show(true, true, false);
        break;
    }
    case CallStatusKind::Talking:
        m_window.stopTimerId(IDT_CALL_STATUS_HIDE);
        phone->statusLine1->setText(uiString(135, lang));
        phone->statusLine2->setText(fromU16(m_client.partnerId()));
        phone->statusLine3->clear();
        show(true, false, true);
        // A running clock timer means the talk was already shown; showing it again then leaves the
        // start tick and the clock alone.
        if (!m_window.timerRunning(IDT_CALL_CLOCK)) {
            m_window.CallStartTick = m_window.clock().tickMs();
            phone->clock->setText(QStringLiteral("0:0:0"));
            m_window.startTimerId(IDT_CALL_CLOCK);
        }
        break;
    default:
        phone->clock->hide();
        m_window.stopTimerId(IDT_CALL_CLOCK);
        // A second end while the hide timer runs does not start it anew.
        if (!m_window.timerRunning(IDT_CALL_STATUS_HIDE))
            m_window.startTimerId(IDT_CALL_STATUS_HIDE);
        break;
    }
}

// Switches between states 1 and 2; in any other state the command does nothing.
void CallControls::OnSpeakerHold()
{
    const int state = m_client.calls().speakerState();
    if (state == 1)
        m_client.calls().SetSpeakerState(2);
    else if (state == 2)
        m_client.calls().SetSpeakerState(1);
}

} // namespace norvelo
