// SPDX-License-Identifier: GPL-3.0-or-later
#include "friends/ui/friends_feature.h"

#include "client/client.h"
#include "controls/control_ids.h"
#include "controls/hint_combo_box.h"
#include "shell/main_pages.h"
#include "shell/norvelo_dlg.h"

namespace norvelo {

namespace {

// Connects the friend list's controller to the main window and the engine. The seams let the
// controller ask for the page and language and report back without knowing the window, and
// messages and commands from the window are passed on to it. The lambdas hold references, so the
// window and the client must outlive the controller.
FriendListController::Seams friendSeams(CNorveloDlg& window, Client& client)
{
    FriendListController::Seams seams;
    seams.currentPage = [&window] { return window.currentPage(); };
    seams.language = [&window] { return window.language(); };
    seams.sendToOwner = [&window](const UiMessage& m) { return window.handleUiMessage(m); };
    seams.ownerHandles = [&window](UiMsg msg) { return window.handles(msg); };
    seams.targetPicked = [&client] { client.engine().SetCallTargetSource(1); };
    seams.selectionChanged = [&window] { window.UpdateSelectionButtons(); };
    return seams;
}

} // namespace

FriendsFeature::FriendsFeature(CNorveloDlg& window, Client& client)
    : m_window(window)
    , m_controller(client.engine(), friendSeams(window, client))
{}

std::vector<UiMsg> FriendsFeature::handledMessages() const
{
    return {UiMsg::WM_REFRESH_FRIEND_LIST, UiMsg::WM_ADD_FRIEND_ID, UiMsg::WM_ADD_SELECTED_FRIEND,
            UiMsg::WM_REMOVE_SELECTED_FRIEND, UiMsg::WM_CALL_RESET};
}

std::vector<int> FriendsFeature::handledCommands() const
{
    return {toInt(CommandId::AddFriend)};
}

std::intptr_t FriendsFeature::handleUiMessage(const UiMessage& message)
{
    // A message the controller leaves unanswered gives 0.
    return m_controller.handleUiMessage(message).value_or(0);
}

void FriendsFeature::handleCommand(int commandId)
{
    if (commandId == toInt(CommandId::AddFriend))
        m_controller.OnAddFriend(&m_window);
}

void FriendsFeature::windowReady()
{
    // The list takes its place on the phone page, and the call box is its to fill.
    PhonePage* phone = m_window.phonePage();
    // The queries below cope with a missing list, but this step dereferences the phone page, so
    // the page must exist by the time the window calls here.
    phone->setFriendList(m_controller.list());
    m_controller.setCallBox(phone->callBox);
    m_window.setFriendSelection(this);
}

std::optional<int> FriendsFeature::selectedImage() const
{
    return m_controller.list() ? m_controller.list()->selectedImage() : std::nullopt;
}

// Empty both when there is no list and when no row is selected; a caller cannot tell the two
// apart.
std::u16string FriendsFeature::selectedId() const
{
    if (!m_controller.list())
        return {};
    return m_controller.list()->selectedId().value_or(std::u16string());
}

// An empty id means that no call is going on: u"" gives Idle, u"abc" gives InCall with that id.
void FriendsFeature::setCallPartner(const std::u16string& id)
{
    if (CFriendList* list = m_controller.list())
        list->SetCallPartner(id.empty() ? CallPartnerState::Idle : CallPartnerState::InCall, id);
}

// Passes no id, since this state concerns no particular partner.
void FriendsFeature::setCallsBarred()
{
    if (CFriendList* list = m_controller.list())
        list->SetCallPartner(CallPartnerState::LoggedOut);
}

} // namespace norvelo
