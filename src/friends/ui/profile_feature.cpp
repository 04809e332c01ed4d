// SPDX-License-Identifier: GPL-3.0-or-later
#include "friends/ui/profile_feature.h"

#include "client/client.h"
#include "engine/engine_lock.h"
#include "engine/user_id.h"
#include "friends/ui/profile_dlg.h"
#include "shell/norvelo_dlg.h"

namespace norvelo {

// Answers the view-profile message by opening a modal dialog for the user selected in the main
// window. SelectedProfile builds the record under the engine lock, and the dialog opens only after
// the lock is released.
ProfileFeature::ProfileFeature(CNorveloDlg& window, Client& client)
    : m_window(window)
    , m_engine(client.engine())
{}

std::vector<UiMsg> ProfileFeature::handledMessages() const
{
    return {UiMsg::WM_VIEW_PROFILE};
}

std::intptr_t ProfileFeature::handleUiMessage(const UiMessage& message)
{
    if (message.msg != UiMsg::WM_VIEW_PROFILE)
        return 0;
    OnViewProfile();
    return 1;
}

std::optional<ProfileRecord> ProfileFeature::SelectedProfile()
{
    const std::u16string id = m_window.GetSelectedUserId();
    if (id.empty())
        return std::nullopt;
    UserIdBytes field{};
    // An id over the limit is cut before the conversion into the zero-filled field.
    WideToUserId(std::u16string_view(id).substr(0, kUserIdMaxLength), field);
    // Held until the return, so the index found still names the same friend when the record is
    // read.
    EngineLockGuard guard(m_engine.lock());
    std::size_t index = 0;
    if (!m_engine.friends().FindFriendById(field, nullptr, &index))
        return std::nullopt;
    return ProfileFromAccount(id, m_engine.friends().at(index).Profile);
}

void ProfileFeature::OnViewProfile()
{
    // No selection or an id not among the friends opens nothing.
    const std::optional<ProfileRecord> profile = SelectedProfile();
    if (!profile)
        return;
    CProfileDialog dlg(&m_window);
    dlg.SetLanguage(m_window.language());
    dlg.SetProfile(*profile);
    dlg.exec();
}

} // namespace norvelo
