// SPDX-License-Identifier: GPL-3.0-or-later
#include "whiteboard/ui/friend_docs_controller.h"

#include "client/client.h"
#include "engine/user_id.h"
#include "friends/friend_rules.h"
#include "transfer/ui/doc_fetch_dlg.h"
#include "whiteboard/friend_documents.h"

namespace norvelo {

namespace {

// While the pane is shown its friend rows follow the table at this pace; links and lists that
// come or go refresh it at once.
constexpr int kFollowMs = 1000;

} // namespace

// The fetch's view: its calls come from the File Trans thread and the dispatcher and are
// handed on to the interface thread.
class FriendDocsController::View final : public DocFetchView {
public:
    // The view shares ownership of the relay and holds no pointer to the controller itself. A call
    // that comes late still finds a valid mutex, and a null target once the controller is gone.
    explicit View(std::shared_ptr<Relay> relay)
        : m_relay(std::move(relay))
    {}
    void showFetchStatus(const UserIdBytes& peer, FetchStatus status) override
    {
        post(peer, [status](CWbFileListRecvDlg& w) { w.ShowStatus(status); });
    }
    void showFetchDocument(const UserIdBytes& peer, const std::u16string& title,
                           std::uint32_t size) override
    {
        post(peer, [title, size](CWbFileListRecvDlg& w) { w.ShowDocument(title, size); });
    }
    void showFetchProgress(const UserIdBytes& peer, int percent) override
    {
        post(peer, [percent](CWbFileListRecvDlg& w) { w.SetProgress(percent); });
    }
    void fetchEnded(const UserIdBytes& peer, bool complete) override
    {
        // The lock is held across the test and the post, so the destructor, which clears target
        // under the same mutex, cannot get in between.
        std::lock_guard lock(m_relay->mutex);
        if (FriendDocsController* c = m_relay->target)
            c->m_engineCalls.post(
                [c, id = UserIdToWide(peer), complete] { c->fetchEnded(id, complete); });
    }

private:
    // Queues f for the peer's fetch window. The window is looked up when the call runs on the
    // interface thread, not when it is posted, so an update for a window closed in the meantime is
    // dropped.
    template <typename F> void post(const UserIdBytes& peer, F&& f)
    {
        std::lock_guard lock(m_relay->mutex);
        if (FriendDocsController* c = m_relay->target)
            c->m_engineCalls.post([c, id = UserIdToWide(peer), f = std::forward<F>(f)] {
                if (CWbFileListRecvDlg* w = c->fetchWindow(id))
                    f(*w);
            });
    }
    std::shared_ptr<Relay> m_relay;
};

FriendDocsController::FriendDocsController(Client& client, QWidget* windowParent)
    : m_client(client)
    , m_windowParent(windowParent)
    , m_pane(new FriendDocumentsPane)
    , m_relay(std::make_shared<Relay>())
{
    // The target is set before the view and the hook are installed, because either may be called
    // from another thread from then on.
    m_relay->target = this;
    m_view = std::make_unique<View>(m_relay);
    client.documentFetch().setView(m_view.get());
    // A link that came up or went, a list complete, a copy fetched: any thread, no lock held.
    client.engine().hooks.RefreshFriendDocList = [relay = m_relay](const UserIdBytes& id) {
        std::lock_guard lock(relay->mutex);
        if (FriendDocsController* c = relay->target)
            c->m_engineCalls.post([c, id = UserIdToWide(id)] { c->refreshFor(id); });
    };
    m_follow.setInterval(kFollowMs);
    connect(&m_follow, &QTimer::timeout, this, [this] { refreshFriends(); });
    connect(m_pane->friends(), &CWbFriendList::selectedFriendChanged, this, [this] {
        // The documents are rebuilt before the signal, so its listeners already see the new
        // friend's rows.
        refreshFor(m_pane->friends()->selectedId());
        emit selectionChanged();
    });
    connect(m_pane->files(), &CWbFriendFileList::selectedRowChanged, this,
            [this] { emit selectionChanged(); });
    connect(m_pane->files(), &CWbFriendFileList::rowCommand, this, [this](int command) {
        if (command == CWbFriendFileList::kOpen) {
            if (const auto path = selectedCopy())
                emit openRequested(*path);
        } else if (command == CWbFriendFileList::kReceive) {
            receiveSelected();
        } else if (command == CWbFriendFileList::kDelete) {
            deleteSelectedCopy();
        }
    });
}

FriendDocsController::~FriendDocsController()
{
    {
        std::lock_guard lock(m_relay->mutex);
        // Taking the mutex waits for a call that is just posting; later ones find no target and
        // post nothing.
        m_relay->target = nullptr;
    }
    // The fetch must drop its pointer before m_view is destroyed with the other members.
    m_client.documentFetch().setView(nullptr);
    // A window that has already deleted itself leaves a null pointer here, and deleting null does
    // nothing.
    for (auto& [id, w] : m_windows)
        delete w.data();
    // A pane without a parent was never placed on a page and still belongs to the controller. One
    // with a parent is deleted by that parent.
    if (m_pane && !m_pane->parent())
        delete m_pane.data();
}

void FriendDocsController::setLanguage(UiLanguage lang)
{
    // Kept for fetch windows opened later; the open ones are retranslated below.
    m_lang = lang;
    if (m_pane)
        m_pane->files()->setLanguage(lang);
    for (const auto& [id, window] : m_windows)
        if (window)
            window->Retranslate(lang);
}

void FriendDocsController::setShown(bool shown)
{
    m_shown = shown;
    if (shown) {
        refreshFriends();
        // refreshFriends rebuilds the documents only when the selected friend changes, so they are
        // brought up to date separately here.
        if (m_pane)
            refreshFor(m_pane->friends()->selectedId());
        m_follow.start();
    } else {
        m_follow.stop();
    }
}

// Copies what the rows need out of the friend table under the engine lock, and touches the list
// only after the lock is released, so no signal handler of the list runs while it is held.
void FriendDocsController::refreshFriends()
{
    if (!m_pane)
        return;
    std::vector<FriendDocsFriendRow> rows;
    {
        Engine& e = m_client.engine();
        EngineLockGuard guard(e.lock());
        FriendTable& table = e.friends();
        for (std::size_t i = 0; i < table.FriendCount(); ++i) {
            const FriendRecord& f = table.at(i);
            if (!HasFriendRow(f) || f.IsFriend != 1)
                continue;
            const auto state = RowStateOf(f);
            if (!state)
                continue;
            // The row colour is reduced to two values: black stays black, and every other text
            // colour becomes the same grey.
            const bool black =
                RowTextColor(state->presence, state->linkUp) == FriendTextColor::Black;
            rows.push_back({state->id, black ? 0xff000000u : 0xff9b9b9bu});
        }
    }
    CWbFriendList* list = m_pane->friends();
    const std::u16string selected = list->selectedId();
    // A different row count makes the model reset and lose its selection, which is then restored
    // by id. With an equal count the selected row number stays, and the comparison further down
    // notices if another friend now stands in that row.
    const bool reset = rows.size() != list->model().rows().size();
    {
        // Silenced so that restoring the same friend does not count as a new selection; a real
        // change is announced once, below.
        const QSignalBlocker quiet(list->selectionModel());
        list->model().setRows(std::move(rows));
        if (reset && !selected.empty())
            list->selectId(selected);
    }
    // The documents follow their own events (lists, links, copies); here only a new selection.
    if (list->selectedId() != selected) {
        emit selectionChanged();
        refreshFor(list->selectedId());
    }
}

void FriendDocsController::refreshFor(const std::u16string& id)
{
    if (!m_pane)
        return;
    CWbFriendFileList* files = m_pane->files();
    const std::u16string selected = m_pane->friends()->selectedId();
    // Without a selected friend the list is emptied whatever id was passed, so this test comes
    // before the comparison of ids.
    if (selected.empty()) {
        files->model().setRows({});
        return;
    }
    if (id != selected)
        return;
    // The same row stays selected when it is still there.
    const auto before = files->selectedEntry();
    const std::filesystem::path folder = m_client.documentFetch().folderOf(selected);
    UserIdBytes selectedId{};
    WideToUserId(selected, selectedId);
    // An empty folder path counts as having no copies, which leaves only the friend's published
    // list to build rows from.
    auto rows = BuildFriendDocRows(folder.empty() ? std::vector<SharedDocEntry>{}
                                                  : ListReceivedDocuments(folder),
                                   m_client.docLists().friendList(selectedId));
    files->model().setRows(std::move(rows));
    // Changed rows reset the model and drop the selection. The document is found again by title
    // and path because its row number may have moved; if it is gone, nothing is selected.
    if (before) {
        const auto& now = files->model().rows();
        for (std::size_t i = 0; i < now.size(); ++i)
            if (now[i].title == before->title && now[i].path == before->path) {
                files->selectRow(static_cast<int>(i));
                break;
            }
    }
}

bool FriendDocsController::copySelected() const
{
    return selectedCopy().has_value();
}

std::optional<std::filesystem::path> FriendDocsController::selectedCopy() const
{
    if (!m_pane)
        return std::nullopt;
    const auto e = m_pane->files()->selectedEntry();
    // A document the friend merely lists, such as state 1, is no copy and yields nothing, and
    // neither does a row without a path.
    if (!e || e->state < kLocalCopyState || e->path.empty())
        return std::nullopt;
    return e->path;
}

void FriendDocsController::receiveSelected()
{
    if (!m_pane)
        return;
    const auto e = m_pane->files()->selectedEntry();
    const std::u16string id = m_pane->friends()->selectedId();
    if (!e || id.empty())
        return;
    // The windows are keyed by friend id, so there is one fetch window per friend at a time.
    if (CWbFileListRecvDlg* w = fetchWindow(id)) {
        // A fetch from him is running: its window comes forward.
        w->raise();
        w->activateWindow();
        return;
    }
    // The window is made only for a fetch that really started. Status calls that arrive before it
    // exists are queued for the interface thread, so they run after this method has put the window
    // in the map.
    if (m_client.documentFetch().startFetch(id, e->title) != DocumentFetch::StartResult::Started)
        return;
    auto* w = new CWbFileListRecvDlg(id, m_lang, m_windowParent);
    w->setAttribute(Qt::WA_DeleteOnClose);
    // The window deletes itself on close, which turns this pointer null; fetchWindow then reports
    // no window even while the entry remains.
    m_windows[id] = w;
    connect(w, &CWbFileListRecvDlg::passwordEntered, this, [this, id](const QString& p) {
        m_client.documentFetch().enterPassword(id, p.toStdU16String());
    });
    connect(w, &CWbFileListRecvDlg::cancelled, this, [this, id] {
        m_client.documentFetch().cancelFetch(id);
        // The signal comes from this very window, so it is deleted later from the event loop and
        // not in the middle of its own signal.
        if (CWbFileListRecvDlg* gone = fetchWindow(id))
            gone->deleteLater();
        m_windows.erase(id);
    });
    w->show();
}

void FriendDocsController::deleteSelectedCopy()
{
    const auto path = selectedCopy();
    if (!path || !m_pane)
        return;
    std::error_code ec;
    // With an error code the removal does not throw. If it fails, the refresh reads the folder
    // again and the copy stays listed.
    std::filesystem::remove(*path, ec);
    refreshFor(m_pane->friends()->selectedId());
}

CWbFileListRecvDlg* FriendDocsController::fetchWindow(const std::u16string& id) const
{
    const auto it = m_windows.find(id);
    return it == m_windows.end() ? nullptr : it->second.data();
}

void FriendDocsController::fetchEnded(const std::u16string& id, bool complete)
{
    if (CWbFileListRecvDlg* w = fetchWindow(id)) {
        // Closed without a cancel: the fetch has ended by itself.
        QObject::disconnect(w, &CWbFileListRecvDlg::cancelled, this, nullptr);
        w->close();
        w->deleteLater();
    }
    m_windows.erase(id);
    // Only a complete fetch rebuilds the documents, and refreshFor ignores it if another friend
    // has been selected by then.
    if (complete)
        refreshFor(id);
}

} // namespace norvelo
