// SPDX-License-Identifier: GPL-3.0-or-later
#include "friends/ui/friend_list_controller.h"

#include "controls/dialog_kit.h"
#include "friends/ui/add_friend_dlg.h"

#include <QComboBox>
#include <QItemSelectionModel>

#include <algorithm>

namespace norvelo {

namespace {

// Keeps the friend list and the call box in step with the friend table and carries out adding and
// removing. Window messages enter through handleUiMessage and end in FriendRequests, while
// RefreshFriendList brings the table's state back into the rows. Refreshing only adds or updates
// rows; they leave through a removal or when a temporary partner is forgotten. A removed friend's
// id waits in m_removing until the table no longer lists it, so that his row stays away in
// between.
constexpr int kPhonePage = 0;
constexpr int kLogPage = 3;

} // namespace

// The list keeps a reference to m_model, so the model has to stay declared before it. The seams
// have been moved into the member, which is why the body reads m_seams and not the parameter.
FriendListController::FriendListController(Engine& engine, Seams seams, QWidget* listParent)
    : m_engine(engine)
    , m_seams(std::move(seams))
    , m_requests(engine)
    , m_list(new CFriendList(m_model, listParent))
{
    m_list->sendToOwner = m_seams.sendToOwner;
    m_list->ownerHandles = m_seams.ownerHandles;
    // This callback and the log-page one capture this, so the list must not outlive the
    // controller.
    m_list->lookUp = [this](std::u16string_view id) { return m_requests.menuRecord(id); };
    m_list->targetPicked = m_seams.targetPicked;
    m_list->language = m_seams.language;
    m_list->onLogPage = [this] { return m_seams.currentPage && m_seams.currentPage() == kLogPage; };
    // The list is the context object, so the connection ends with it. Its selection model exists
    // already, because the list's constructor sets the model.
    QObject::connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, m_list,
                     [this] {
                         if (m_seams.selectionChanged)
                             m_seams.selectionChanged();
                     });
}

FriendListController::~FriendListController()
{
    // If a parent widget has deleted the list already, the QPointer is null and this does nothing.
    // Otherwise the view goes before the model it refers to, since members are destroyed after
    // this body.
    delete m_list.data();
}

std::optional<std::intptr_t> FriendListController::handleUiMessage(const UiMessage& m)
{
    switch (m.msg) {
    case UiMsg::WM_REFRESH_FRIEND_LIST:
        RefreshFriendList();
        return 1;
    case UiMsg::WM_ADD_FRIEND_ID: {
        // Two bytes make one unit, low byte first, and an odd last byte is dropped. The bytes 62
        // 00 6F 00 00 00 78 00 give b, o, a null and x; the cut at the null leaves "bo".
        std::u16string id(m.payload.size() / 2, u'\0');
        for (std::size_t i = 0; i < id.size(); ++i)
            id[i] = static_cast<char16_t>(m.payload[2 * i] | (m.payload[2 * i + 1] << 8));
        if (const auto nul = id.find(u'\0'); nul != std::u16string::npos)
            id.resize(nul);
        OnAddFriendId(id);
        return 1;
    }
    case UiMsg::WM_ADD_SELECTED_FRIEND:
        OnAddSelectedFriend();
        return 1;
    case UiMsg::WM_REMOVE_SELECTED_FRIEND:
        OnRemoveSelectedFriend();
        return 1;
    case UiMsg::WM_CALL_RESET:
        RemoveTemporaryPartner();
        return 1;
    default:
        return std::nullopt;
    }
}

void FriendListController::OnAddFriend(QWidget* owner)
{
    // Without a parent, as a window of its own; the result reaches the owner's handler.
    CAddFriendDlg dlg;
    dlg.SetLanguage(m_seams.language ? m_seams.language() : kDefaultUiLanguage);
    // Called from the dialog's OnAdd before it accepts, so the request is made while exec is still
    // running.
    dlg.onAddId = [this, owner](const std::u16string& id) {
        UiMessage m{UiMsg::WM_ADD_FRIEND_ID, 0, 0, {}};
        // Low byte first, as the WM_ADD_FRIEND_ID case reads it back.
        for (const char16_t c : id) {
            m.payload.push_back(static_cast<std::uint8_t>(c & 0xff));
            m.payload.push_back(static_cast<std::uint8_t>(c >> 8));
        }
        // Without a sink or an owner window the same message is handled here directly, so both
        // ways share one decoding.
        if (m_seams.sendToOwner && owner)
            m_seams.sendToOwner(m);
        else
            handleUiMessage(m);
    };
    dlg.exec();
}

void FriendListController::RefreshFriendList()
{
    // On false the rows, the call box and the partner state all stay as they were.
    if (!m_engine.retryTable())
        return;
    // Call items follow the login until the call controls set the partner themselves.
    if (!m_requests.loggedIn())
        m_list->SetCallPartner(CallPartnerState::LoggedOut);
    else if (m_list->callPartner() == CallPartnerState::LoggedOut)
        m_list->SetCallPartner(CallPartnerState::Idle);
    std::vector<FriendRowState> states = m_requests.rowStates();
    // This comes before the filter below. While the table still lists a removed "bob", his id
    // stays here and his row is left out; once the table has dropped him the id is forgotten, and
    // a later "bob" shows again.
    std::erase_if(m_removing, [&](const std::u16string& id) {
        return std::none_of(states.begin(), states.end(),
                            [&](const FriendRowState& s) { return s.id == id; });
    });
    std::erase_if(states, [&](const FriendRowState& s) { return m_removing.contains(s.id); });
    const FriendListModel::RefreshResult refreshed = m_model.refresh(states);
    // Only ids that got a new row are added, so repeated refreshes do not fill the box with
    // duplicates.
    if (m_seams.callBox)
        for (const std::u16string& id : refreshed.added)
            m_seams.callBox->addItem(fromU16(id));
    // The buttons follow the selected row's image; with no row changed they are already right.
    if (refreshed.anyChange() && m_seams.selectionChanged)
        m_seams.selectionChanged();
}

void FriendListController::RemoveTemporaryPartner()
{
    const auto id = m_requests.ForgetTemporaryPartner();
    if (!id)
        return;
    if (m_seams.callBox)
        if (const int item = m_seams.callBox->findText(fromU16(*id)); item >= 0)
            m_seams.callBox->removeItem(item);
    m_model.removeId(*id);
}

FriendRequestResult FriendListController::OnAddFriendId(std::u16string_view id)
{
    const FriendRequestResult result = m_requests.AddFriendById(id);
    // Without this a refresh would go on hiding him. A request that failed leaves the id waiting.
    if (result == FriendRequestResult::Done)
        m_removing.erase(std::u16string(id)); // added again: his row is wanted back
    return result;
}

std::optional<FriendRequestResult> FriendListController::OnAddSelectedFriend()
{
    // Without the callback the page is -1, which is not the phone page, so no request is made. No
    // value tells the caller just that, unlike a request that was refused.
    const int page = m_seams.currentPage ? m_seams.currentPage() : -1;
    // The log list's rows are not this list's; its selection has no source here yet.
    if (page != kPhonePage)
        return std::nullopt;
    const auto id = m_list->selectedId();
    if (!id || id->empty())
        return std::nullopt;
    return m_requests.AddSelectedFriend(*id);
}

std::optional<FriendRequestResult> FriendListController::OnRemoveSelectedFriend()
{
    if (!m_seams.currentPage || m_seams.currentPage() != kPhonePage)
        return std::nullopt;
    const auto id = m_list->selectedId();
    if (!id || id->empty())
        return std::nullopt;
    const FriendRequestResult result = m_requests.RemoveFriend(*id);
    // A refused request leaves the row, the call box and m_removing untouched.
    if (result != FriendRequestResult::Done)
        return result;
    // Noted before the row goes, because removing it can change the selection and call out to the
    // owner; a refresh from there must already leave him out.
    m_removing.insert(*id);
    // By id, not by row number: the call box and the list need not stay in step.
    if (m_seams.callBox)
        if (const int item = m_seams.callBox->findText(fromU16(*id)); item >= 0)
            m_seams.callBox->removeItem(item);
    m_model.removeId(*id);
    return result;
}

} // namespace norvelo
