// SPDX-License-Identifier: GPL-3.0-or-later
#include "friends/ui/search_feature.h"

#include "client/client.h"
#include "controls/control_ids.h"
#include "friends/ui/friend_search.h"
#include "friends/ui/friend_search_list.h"
#include "shell/norvelo_dlg.h"

namespace norvelo {

SearchFeature::SearchFeature(CNorveloDlg& window, Client& client)
    : m_window(window)
    , m_sender(client.serverLink())
    , m_search(m_sender, client.serverLink().searchResults())
    , m_requests(client.engine())
    // A window of its own on the desktop, made hidden now and shown by the tool bar.
    , m_dialog(std::make_unique<CFriendSearch>(m_search))
{
    CFriendSearchList* list = m_dialog->resultList();
    list->callUser = [this](const std::u16string& id) {
        // The call controls decide whether a call can start now.
        m_window.handleUiMessage(UiMessage{UiMsg::WM_CALL_USER, 1, 0, EncodeCallUserId(id)});
    };
    list->addFriend = [this](const std::u16string& id) { m_requests.AddSelectedFriend(id); };
}

SearchFeature::~SearchFeature() = default;

std::vector<UiMsg> SearchFeature::handledMessages() const
{
    return {UiMsg::WM_SEARCH_RESULTS};
}

std::vector<int> SearchFeature::handledCommands() const
{
    return {toInt(CommandId::Search)};
}

std::intptr_t SearchFeature::handleUiMessage(const UiMessage& message)
{
    if (message.msg != UiMsg::WM_SEARCH_RESULTS)
        return 0;
    m_dialog->OnSearchResults();
    return 1;
}

void SearchFeature::handleCommand(int commandId)
{
    if (commandId == toInt(CommandId::Search))
        m_dialog->OnFriendSearch(m_window.language());
}

void SearchFeature::languageChanged(UiLanguage lang)
{
    // A hidden window takes the language when it is next opened.
    if (m_dialog && m_dialog->isVisible())
        m_dialog->Retranslate(lang);
}

} // namespace norvelo
