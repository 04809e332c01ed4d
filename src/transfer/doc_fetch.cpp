// SPDX-License-Identifier: GPL-3.0-or-later
#include "transfer/doc_fetch.h"

#include "engine/user_id.h"
#include "platform/secure_zero.h"
#include "platform/udp_socket.h"
#include "protocol/wire.h"
#include "transfer/doc_datagrams.h"
#include "transfer/doc_list_broadcast.h"
#include "transfer/engine_block_link.h"
#include "transfer/transfer_datagrams.h"

#include <cstdio>
#include <fcntl.h>
#include <vector>

namespace norvelo {

namespace {

// Runs the fetching of shared documents between friends in both roles, as the one who asks and as
// the owner who sends. Progress is held as a state number in each FriendRecord, with the working
// data in a Fetch or Serve per friend. Interface calls and receive cases mostly just move that
// state, and StepDocFetch and StepDocSender act on it on the File Trans thread. Requests are
// repeated by the engine's retry table until a step or a reply removes them. All of this is
// guarded by EngineLock, so anything for the view is gathered in Shown and delivered after the
// lock is left. install() must run first to connect hooks, receive cases and retries.
constexpr std::uint32_t kRequestFirstMs = 100;
constexpr std::uint32_t kRequestMaxSends = 65520;
constexpr std::uint32_t kDoneIntervalMs = 250;
constexpr std::uint32_t kDoneMaxSends = 6;
// One below kDoneMaxSends: the retry action must see this count before the entry runs out, because
// that is where the fetch moves on to Cleanup.
constexpr std::uint32_t kDoneLastSend = 5;
// The password field of a document file's header: never sent to the friend who fetches it.
constexpr std::uint64_t kPasswordFieldOffset = 13;
// Together with the offset this covers bytes 13 to 44 of the file.
constexpr std::uint32_t kPasswordFieldBytes = 32;

// Everything a fetch may have scheduled. A new request kind must be added here, or its repeats
// would outlive the fetch.
constexpr RetryKind kFetchRetries[] = {RetryKind::RetryWbShareOpen, RetryKind::RetryWbPassword,
                                       RetryKind::RetryWbDocRequest, RetryKind::RetryWbDocReady,
                                       RetryKind::RetryWbDocDone};

// The id is zeroed first, so bytes that the conversion does not write still have a definite value.
UserIdBytes idOf(std::u16string_view text)
{
    UserIdBytes id{};
    WideToUserId(text, id);
    return id;
}

// The record holds a plain number that is cast without a range check. The step functions cope
// through their default cases: a fetch waits, a send is ended.
DocFetchState fetchStateOf(const FriendRecord& f)
{
    return static_cast<DocFetchState>(f.WbRecvState);
}
void setFetchState(FriendRecord& f, DocFetchState s)
{
    f.WbRecvState = static_cast<std::uint32_t>(s);
}
DocSendState sendStateOf(const FriendRecord& f)
{
    return static_cast<DocSendState>(f.WbSendState);
}
void setSendState(FriendRecord& f, DocSendState s)
{
    f.WbSendState = static_cast<std::uint32_t>(s);
}

// Accepts 1 to 15 characters from 0-9 and a-z, so "abc1" passes and "Abc1" does not. With at most
// 15, the 16-unit wire field keeps room for a zero unit at the end.
bool passwordAllowed(std::u16string_view p)
{
    if (p.empty() || p.size() > 15)
        return false;
    for (const char16_t c : p)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z')))
            return false;
    return true;
}

// Overwrites the characters before clearing, since clear() alone sets the length to zero and
// leaves the text in memory. The order matters: after clear() the size would be 0 and nothing
// would be wiped.
void forgetSecret(std::u16string& s)
{
    SecureZero(std::span(reinterpret_cast<std::uint8_t*>(s.data()), s.size() * 2));
    s.clear();
}

} // namespace

// One fetch from one friend.
struct DocumentFetch::Fetch {
    UserIdBytes id{};
    // Keeps track of which blocks have arrived, while the file below holds their bytes.
    BlockReceiver receiver;
    PartFile file;
    std::uint32_t size = 0;
    // When the last accepted block came, duplicates included. The Receiving step measures the idle
    // time from here.
    std::uint32_t lastBlockTick = 0;
    int shownPercent = 0;
    // Set by onDocBlock and acted on by the next step, which can report the error and remove the
    // file.
    bool writeFailed = false;
    // Set once the file has its final name. Each clean-up path tests it, so that a finished copy
    // is not treated as a leftover.
    bool complete = false;
    bool refused = false; // a refusal not yet shown
};

// The owner's side toward one friend: the sender of the document he asked for and what the
// password exchange with him allows.
struct DocumentFetch::Serve {
    // The link is shared by the senders of all friends, while the sender itself belongs to this
    // one.
    Serve(Engine& engine, BlockLink& link)
        : sender(kDocumentSenderProfile, link, engine.clock())
    {}
    // The Serve outlives a single send: endServe leaves it in the map, so the refusals and the
    // accepted password still count for the friend's next request.
    UserIdBytes id{};
    CBlockSender sender;
    std::u16string title; // of the accepted request; empty for none
    // Start of the wait for WbDocDone, set on entering Sent.
    std::uint32_t sentTick = 0;
    // Raised by the sender's give-up callback, which has no friend record at hand. StepDocSender
    // turns it into a state change.
    bool gaveUp = false;
    // The password exchange.
    int refusals = 0;
    std::uint32_t wait = 0;
    std::uint32_t lastAnswerTick = 0;
    // Title and stamp form one permission: onDocRequest wants both to match. A later match for
    // another title replaces it, so one document at a time is open to the friend.
    std::u16string acceptedTitle;
    std::array<std::uint8_t, 32> acceptedStamp{};
    // The last try answered: its repeats (the requester sends until a reply arrives) get the
    // same answer without a new check, and do not count as tries of their own.
    std::u16string lastTitle;
    std::u16string lastTyped;
    bool lastMatch = false;
};

// What is shown or done once EngineLock is left.
struct DocumentFetch::Shown {
    struct Status {
        UserIdBytes id;
        FetchStatus status;
    };
    std::vector<Status> statuses;
    // Friend, then title and size. The size is 0 until WbDocInfo has told it.
    std::optional<std::pair<UserIdBytes, std::pair<std::u16string, std::uint32_t>>> document;
    std::optional<std::pair<UserIdBytes, int>> progress;
    // Friend, and whether the copy was completed.
    std::optional<std::pair<UserIdBytes, bool>> ended;
    // A copy is complete: earlier copies with its title go.
    std::optional<std::filesystem::path> completedFile;
};

DocumentFetch::DocumentFetch(Engine& engine, std::filesystem::path receivedRoot)
    : m_engine(engine)
    , m_receivedRoot(std::move(receivedRoot))
    , m_link(std::make_unique<EngineBlockLink>(engine))
{}

// Leaves no part files behind: unfinished files are closed and deleted, completed ones stay. The
// error_code form of remove is used because a destructor must not throw.
DocumentFetch::~DocumentFetch()
{
    for (auto& [id, fetch] : m_fetches) {
        if (!fetch->complete && fetch->file.isOpen()) {
            fetch->file.abandon();
            std::error_code ec;
            std::filesystem::remove(fetch->file.partPath(), ec);
        }
    }
}

// The registered lambdas hold a plain pointer to this object, so it must live as long as the
// engine may call them.
void DocumentFetch::install()
{
    Engine& e = m_engine;
    e.hooks.StepDocSend = [this] { StepDocSender(); };
    e.hooks.StepDocFetch = [this] { StepDocFetch(); };
    using M = MsgCode;
    // Adapts a member function to the engine's signature and drops the lock guard, which these
    // handlers do not need because they stay under the lock throughout.
    const auto on = [this](M code, void (DocumentFetch::*handler)(const Received&)) {
        m_engine.registerReceiveCase(
            code, [this, handler](const Received& r, EngineLockGuard&) { (this->*handler)(r); });
    };
    on(M::WbShareOpen, &DocumentFetch::onShareOpen);
    // Registered apart from the others because it needs the guard itself, to release the lock
    // while the password is checked.
    e.registerReceiveCase(M::WbPassword,
                          [this](const Received& r, EngineLockGuard& g) { onPassword(r, g); });
    on(M::WbDocRequest, &DocumentFetch::onDocRequest);
    on(M::WbDocReady, &DocumentFetch::onDocReady);
    on(M::WbDocBlockAck, &DocumentFetch::onDocBlockAck);
    on(M::WbDocDone, &DocumentFetch::onDocDone);
    on(M::WbShareOpenReply, &DocumentFetch::onShareOpenReply);
    on(M::WbPasswordReply, &DocumentFetch::onPasswordReply);
    on(M::WbDocInfo, &DocumentFetch::onDocInfo);
    on(M::WbDocBlock, &DocumentFetch::onDocBlock);
    // WbDocDoneAck asks for nothing: the last repeat of WbDocDone ends the fetch.

    // Each repeat goes to the friend named by the entry's key, while his fetch runs.
    const auto repeat = [this](auto build) {
        // The datagram is built anew from the friend's record for each repeat. WantedTitle and
        // TypedPassword therefore have to stay in the record as long as their retry is scheduled.
        return [this, build](RetryEntry& entry, EngineLockGuard&) {
            FriendRecord* f = m_engine.friends().find(entry.key);
            const LocalUserRecord* me = m_engine.localUser();
            if (!f || !me || !fetchOf(*f))
                return;
            auto datagram = build(*me, *f);
            send(*f, datagram);
        };
    };
    using K = RetryKind;
    e.registerRetryAction(
        K::RetryWbShareOpen, repeat([](const LocalUserRecord& me, const FriendRecord& f) {
            return BuildTitleDatagram(M::WbShareOpen, me.UserNumber, f.UserNumber, f.WantedTitle);
        }));
    e.registerRetryAction(K::RetryWbPassword,
                          repeat([](const LocalUserRecord& me, const FriendRecord& f) {
                              return BuildPasswordDatagram(me.UserNumber, f.UserNumber,
                                                           f.WantedTitle, f.TypedPassword);
                          }));
    e.registerRetryAction(
        K::RetryWbDocRequest, repeat([](const LocalUserRecord& me, const FriendRecord& f) {
            return BuildTitleDatagram(M::WbDocRequest, me.UserNumber, f.UserNumber, f.WantedTitle);
        }));
    e.registerRetryAction(
        K::RetryWbDocReady, repeat([](const LocalUserRecord& me, const FriendRecord& f) {
            return BuildTitleDatagram(M::WbDocReady, me.UserNumber, f.UserNumber, f.WantedTitle);
        }));
    // Does not go through repeat, because it also counts the sends and uses that count to end the
    // fetch.
    e.registerRetryAction(K::RetryWbDocDone, [this](RetryEntry& entry, EngineLockGuard&) {
        FriendRecord* f = m_engine.friends().find(entry.key);
        if (!f)
            return;
        // The repeats double as a timer. Once the count is reached nothing more is sent: the state
        // becomes Cleanup, and the next step on that fetch removes this entry.
        if (entry.sends == kDoneLastSend && fetchStateOf(*f) == DocFetchState::WaitDoneSent) {
            setFetchState(*f, DocFetchState::Cleanup);
            m_engine.wakeFileTrans();
            return;
        }
        sendHeader(M::WbDocDone, *f);
    });
}

// Gives an empty path for an invalid id or when no root is set. The id becomes a folder name, so
// it is checked before it is joined to the root; callers must treat the empty path as a failure.
std::filesystem::path DocumentFetch::folderOf(std::u16string_view peerId) const
{
    if (!IsValidUserId(peerId) || m_receivedRoot.empty())
        return {};
    return m_receivedRoot / std::string(peerId.begin(), peerId.end());
}

// ---- Helpers, EngineLock held.

void DocumentFetch::send(const FriendRecord& f, std::span<std::uint8_t> datagram)
{
    if (m_send)
        m_send(f, datagram);
    else
        m_engine.sendToFriend(f, FriendTraffic::Established, datagram);
}

void DocumentFetch::sendHeader(MsgCode code, const FriendRecord& f)
{
    const LocalUserRecord* me = m_engine.localUser();
    if (!me)
        return;
    auto datagram = BuildPeerHeader(code, {}, me->UserNumber, f.UserNumber);
    send(f, datagram);
}

// Gives the friend only if the datagram came from the address expected for him, so callers must
// handle null before they touch any state.
FriendRecord* DocumentFetch::source(const Received& r)
{
    FriendRecord& f = m_engine.friends().at(r.friendIndex);
    if (!SameAddress(r.from, ExpectedSource(f, m_engine.secondaryServer())))
        return nullptr;
    return &f;
}

// Used by the owner's cases that answer a request or start a send. Block acknowledgements and
// WbDocDone ask for source() alone.
FriendRecord* DocumentFetch::sharingFriend(const Received& r)
{
    FriendRecord* f = source(r);
    return f && SharesDocumentsWith(m_engine, *f) ? f : nullptr;
}

// The pointer belongs to m_fetches and stays valid until StepDocFetch erases the entry, so it must
// not be kept after the lock is released.
DocumentFetch::Fetch* DocumentFetch::fetchOf(const FriendRecord& f)
{
    const auto it = m_fetches.find(UserIdText(f.UserId));
    return it == m_fetches.end() ? nullptr : it->second.get();
}

// The period is shared by file and document transfers in both directions, so it is dropped only
// when all four flags are clear. A caller must clear its own flag first, or the call does nothing.
void DocumentFetch::transferStopped()
{
    if (!m_engine.FileSendBusy && !m_engine.FileRecvBusy && !m_engine.DocSendBusy &&
        !m_engine.DocRecvBusy)
        m_engine.setFileTransPeriod(std::nullopt);
}

// Frees the send but keeps the Serve with its title and password results. Pass null for a friend
// who no longer exists.
void DocumentFetch::endServe(Serve& s, FriendRecord* f)
{
    s.sender.FreeBuffers();
    s.gaveUp = false;
    if (f)
        setSendState(*f, DocSendState::Idle);
    // The Serve may belong to a friend whose document is not the one being sent. Clearing the busy
    // flag then would stop somebody else's send.
    if (m_sending == UserIdText(s.id)) {
        m_sending.clear();
        m_engine.DocSendBusy = 0;
        transferStopped();
    }
}

// Must be called without EngineLock: it reads and deletes files and calls into the view, which may
// take long or call back into this class.
void DocumentFetch::show(Shown& shown)
{
    DocFetchView* view = m_view.load();
    if (shown.completedFile) {
        // The earlier copies with this title go: only regular files of the friend's folder.
        SharedDocuments* docs = m_documents.load();
        // If the new copy's title cannot be read there is nothing to compare with, and no file is
        // removed.
        const auto title = docs ? docs->documentTitle(*shown.completedFile) : std::nullopt;
        std::error_code ec;
        if (title) {
            for (const auto& e :
                 std::filesystem::directory_iterator(shown.completedFile->parent_path(), ec)) {
                if (e.path() == *shown.completedFile || e.path().extension() != ".ffr" ||
                    !e.is_regular_file(ec) || e.is_symlink(ec))
                    continue;
                // Copies are numbered, so their file names say nothing about the content. The
                // title inside the file decides.
                if (docs->documentTitle(e.path()) == title)
                    std::filesystem::remove(e.path(), ec);
            }
        }
    }
    if (view) {
        for (const auto& s : shown.statuses)
            view->showFetchStatus(s.id, s.status);
        if (shown.document)
            view->showFetchDocument(shown.document->first, shown.document->second.first,
                                    shown.document->second.second);
        if (shown.progress)
            view->showFetchProgress(shown.progress->first, shown.progress->second);
        if (shown.ended)
            view->fetchEnded(shown.ended->first, shown.ended->second);
    }
    // A successful end is reported one step after completedFile, so the older copies have been
    // dealt with by the time the list is refreshed. This does not depend on a view being set.
    if (shown.ended && shown.ended->second && m_engine.hooks.RefreshFriendDocList)
        m_engine.hooks.RefreshFriendDocList(shown.ended->first);
}

// ---- Interface thread.

DocumentFetch::StartResult DocumentFetch::startFetch(std::u16string_view peerId,
                                                     std::u16string_view title)
{
    if (!IsValidUserId(peerId))
        return StartResult::BadId;
    // A longer title would be cut on the wire and the owner would look for a different one, so it
    // is refused here. The limit is 511 units.
    if (title.empty() || title.size() * 2 > kMaxWireTitleBytes)
        return StartResult::BadTitle;
    EngineLockGuard guard(m_engine.lock());
    FriendRecord* f = m_engine.friends().find(idOf(peerId));
    if (!f || !m_engine.localUser() || !SharesDocumentsWith(m_engine, *f))
        return StartResult::NotAFriend;
    // One fetch per friend, since the state, the wanted title and the typed password live in his
    // record. Other friends' fetches can run beside it. A finished fetch also counts until its
    // Cleanup step has run.
    if (fetchOf(*f))
        return StartResult::Busy;
    auto fetch = std::make_unique<Fetch>();
    fetch->id = f->UserId;
    m_fetches.emplace(UserIdText(f->UserId), std::move(fetch));
    f->WantedTitle = std::u16string(title);
    // Wipes what an earlier fetch may have left, so an old password cannot go out with the new
    // title.
    forgetSecret(f->TypedPassword);
    // Nothing is sent from this thread. The step that sees Ask schedules the first request.
    setFetchState(*f, DocFetchState::Ask);
    m_engine.DocRecvBusy = 1;
    m_engine.wakeFileTrans();
    return StartResult::Started;
}

// True means that the password will be sent, not that the owner accepted it. After a refusal the
// state is WaitPasswordInput again and the user may try once more.
bool DocumentFetch::enterPassword(std::u16string_view peerId, std::u16string_view password)
{
    if (!passwordAllowed(password))
        return false;
    EngineLockGuard guard(m_engine.lock());
    FriendRecord* f = m_engine.friends().find(idOf(peerId));
    if (!f || !fetchOf(*f) || fetchStateOf(*f) != DocFetchState::WaitPasswordInput)
        return false;
    f->TypedPassword = std::u16string(password);
    setFetchState(*f, DocFetchState::SendPassword);
    m_engine.wakeFileTrans();
    return true;
}

// Does not erase the fetch. It drops the unfinished file and leads the state to SendDone, so that
// the owner hears of the end and stops sending; the steps then clean up as usual.
void DocumentFetch::cancelFetch(std::u16string_view peerId)
{
    EngineLockGuard guard(m_engine.lock());
    FriendRecord* f = m_engine.friends().find(idOf(peerId));
    if (!f)
        return;
    Fetch* fetch = fetchOf(*f);
    if (!fetch)
        return;
    if (!fetch->complete && fetch->file.isOpen()) {
        fetch->file.abandon();
        std::error_code ec;
        std::filesystem::remove(fetch->file.partPath(), ec);
    }
    fetch->receiver.clear();
    const DocFetchState s = fetchStateOf(*f);
    // In these states WbDocDone has been scheduled already or there is nothing left to end. Going
    // back to SendDone would start its repeats over.
    if (s != DocFetchState::WaitDoneSent && s != DocFetchState::Cleanup && s != DocFetchState::Idle)
        setFetchState(*f, DocFetchState::SendDone);
    m_engine.wakeFileTrans();
}

// An unknown friend reads as Idle, the same as one with no fetch running.
DocFetchState DocumentFetch::fetchState(std::u16string_view peerId)
{
    EngineLockGuard guard(m_engine.lock());
    const FriendRecord* f = m_engine.friends().find(idOf(peerId));
    return f ? fetchStateOf(*f) : DocFetchState::Idle;
}

DocSendState DocumentFetch::sendState(std::u16string_view peerId)
{
    EngineLockGuard guard(m_engine.lock());
    const FriendRecord* f = m_engine.friends().find(idOf(peerId));
    return f ? sendStateOf(*f) : DocSendState::Idle;
}

// ---- File Trans thread.

void DocumentFetch::StepDocFetch()
{
    Shown shown;
    {
        EngineLockGuard guard(m_engine.lock());
        const LocalUserRecord* me = m_engine.localUser();
        // Nothing moves before the NAT test is finished and the retry table exists, as the states
        // below rely on scheduled sends. The fetches just wait.
        if (!me || !m_engine.retryTable() || me->NatTestState != NatTestState::Finished)
            return;
        if (m_fetches.empty()) {
            m_engine.DocRecvBusy = 0;
            transferStopped();
            return;
        }
        auto it = m_fetches.begin();
        // Takes the fetches in turn so that one cannot starve the others: with three of them the
        // turns give 0, 1, 2, 0 and so on.
        std::advance(it, static_cast<std::ptrdiff_t>(m_fetchTurn++ % m_fetches.size()));
        Fetch& fetch = *it->second;
        FriendRecord* f = m_engine.friends().find(fetch.id);
        if (!f) {
            // The friend was removed during the fetch: it ends here, its copy with it.
            for (const RetryKind k : kFetchRetries)
                m_engine.ScheduleRetry(k, 0, 0, fetch.id, false);
            if (!fetch.complete && fetch.file.isOpen()) {
                fetch.file.abandon();
                std::error_code ec;
                std::filesystem::remove(fetch.file.partPath(), ec);
            }
            shown.ended = {fetch.id, false};
            m_fetches.erase(it);
        } else {
            stepFetch(fetch, *f, shown);
            // Cleanup sets Idle, but the entry is erased here, because stepFetch still works on a
            // reference to it. The password is wiped as well, for a fetch that ended before its
            // reply came.
            if (fetchStateOf(*f) == DocFetchState::Idle) {
                forgetSecret(f->TypedPassword);
                m_fetches.erase(it);
            }
        }
        m_engine.DocRecvBusy = m_fetches.empty() ? 0 : 1;
        if (m_fetches.empty())
            transferStopped();
    }
    // Outside the block above on purpose, as the guard has to be gone by now.
    show(shown);
}

// Handles the present state and usually moves on by one. A request state schedules a repeated
// datagram and goes to a waiting state, a receive case moves it on when the reply comes, and the
// state after that removes the repeats.
void DocumentFetch::stepFetch(Fetch& fetch, FriendRecord& f, Shown& shown)
{
    using S = DocFetchState;
    using K = RetryKind;
    const UserIdBytes id = fetch.id;
    // The limit of 65,520 sends means that a request is in practice repeated until something
    // removes it.
    auto add = [&](K kind) {
        m_engine.ScheduleRetry(kind, kRequestFirstMs, kRequestMaxSends, id, true);
    };
    auto remove = [&](K kind) { m_engine.ScheduleRetry(kind, 0, 0, id, false); };
    auto status = [&](FetchStatus s) { shown.statuses.push_back({id, s}); };
    // Common end for errors: it reports, deletes the unfinished file and goes to SendDone, so the
    // owner is told to stop in this case too. A file closed earlier is skipped by isOpen() and
    // must be removed by the caller.
    auto fail = [&] {
        status(FetchStatus::Error);
        if (fetch.file.isOpen()) {
            fetch.file.abandon();
            std::error_code ec;
            std::filesystem::remove(fetch.file.partPath(), ec);
        }
        fetch.receiver.clear();
        setFetchState(f, S::SendDone);
    };
    const std::uint32_t now = m_engine.now();

    switch (fetchStateOf(f)) {
    case S::Ask:
        status(FetchStatus::Waiting);
        add(K::RetryWbShareOpen);
        setFetchState(f, S::WaitOpenReply);
        break;
    case S::NeedPassword:
        status(FetchStatus::PasswordWanted);
        remove(K::RetryWbShareOpen);
        setFetchState(f, S::WaitPasswordInput);
        break;
    case S::NoPassword:
        remove(K::RetryWbShareOpen);
        setFetchState(f, S::RequestOpen);
        break;
    case S::SendPassword:
        add(K::RetryWbPassword);
        setFetchState(f, S::WaitPasswordReply);
        break;
    case S::PasswordOk:
        // The repeats are removed in the same step that wipes the password, so that none is built
        // from an emptied one.
        remove(K::RetryWbPassword);
        forgetSecret(f.TypedPassword);
        setFetchState(f, S::RequestAfterPassword);
        break;
    case S::RequestAfterPassword:
    case S::RequestOpen:
        // Both ways, with and without a password, meet here. The size is still unknown and shown
        // as 0.
        shown.document = {id, {f.WantedTitle, 0}};
        add(K::RetryWbDocRequest);
        setFetchState(f, S::WaitInfo);
        break;
    case S::InfoReceived: {
        const std::filesystem::path folder = folderOf(UserIdToWide(id));
        std::error_code ec;
        // The error is ignored, because creating the part file below fails as well if the folder
        // is missing.
        std::filesystem::create_directories(folder, ec);
        // Written as a part file, which the lists never show; named wbfrN.ffr once complete.
        if (folder.empty() || !fetch.file.create(folder / "wbfr.ffr").empty()) {
            remove(K::RetryWbDocRequest);
            fail();
            break;
        }
        fetch.receiver.expect(fetch.size);
        fetch.shownPercent = 0;
        fetch.writeFailed = false;
        fetch.complete = false;
        fetch.lastBlockTick = now;
        shown.document = {id, {f.WantedTitle, fetch.size}};
        shown.progress = {id, 0};
        remove(K::RetryWbDocRequest);
        // The owner is asked for blocks only now: the part file and the expected size must be in
        // place before the first one arrives.
        add(K::RetryWbDocReady);
        setFetchState(f, S::WaitFirstBlock);
        break;
    }
    case S::FirstBlock:
        status(FetchStatus::Receiving);
        remove(K::RetryWbDocReady);
        setFetchState(f, S::Receiving);
        // Goes on at once, because a small document may be complete with its first block.
        [[fallthrough]];
    case S::Receiving:
        // Tested before completeness: the receiver counts a block as taken before it is written,
        // so a document with a failed write could otherwise look complete and get its final name.
        if (fetch.writeFailed) {
            fail();
        } else if (fetch.receiver.complete()) {
            fetch.file.abandon(); // closes it; the name is chosen now
            std::optional<std::filesystem::path> named;
            const std::filesystem::path folder = fetch.file.partPath().parent_path();
            // Looks for the first free number: with wbfr0.ffr and wbfr1.ffr present the file
            // becomes wbfr2.ffr. If every number is in use, named stays empty.
            for (int n = 0; n < kMaxReceivedFiles && !named; ++n) {
                const auto target = folder / ("wbfr" + std::to_string(n) + ".ffr");
                // The kernel checks for an existing name and renames in one step, so no file that
                // appears in between is overwritten. A taken name leads to the next number; any
                // other error would hit each number alike and ends the search.
                if (::renameat2(AT_FDCWD, fetch.file.partPath().c_str(), AT_FDCWD, target.c_str(),
                                RENAME_NOREPLACE) == 0)
                    named = target;
                else if (errno != EEXIST)
                    break;
            }
            if (!named) {
                // The file is closed already, so failing would not remove what arrived.
                std::error_code ec;
                std::filesystem::remove(fetch.file.partPath(), ec);
                fail();
                break;
            }
            // From here on the clean-up in Cleanup, cancelFetch and the destructor leaves the file
            // alone.
            fetch.complete = true;
            shown.completedFile = *named;
            shown.progress = {id, 100};
            status(FetchStatus::Received);
            setFetchState(f, S::Received);
        } else if (now - fetch.lastBlockTick > kReceiveIdleMs) {
            fail();
        } else if (const int p = fetch.receiver.percent(); p - fetch.shownPercent > 2) {
            fetch.shownPercent = p;
            shown.progress = {id, p};
        }
        break;
    case S::Received:
        shown.ended = {id, true};
        setFetchState(f, S::SendDone);
        break;
    // Every ending comes through here, success, error and cancel alike. The open requests are
    // stopped first, so the owner does not get a new request after being told that it is over.
    case S::SendDone:
        for (const K k :
             {K::RetryWbShareOpen, K::RetryWbPassword, K::RetryWbDocRequest, K::RetryWbDocReady})
            remove(k);
        m_engine.ScheduleRetry(K::RetryWbDocDone, kDoneIntervalMs, kDoneMaxSends, id, true);
        setFetchState(f, S::WaitDoneSent);
        break;
    case S::Cleanup:
        for (const K k : kFetchRetries)
            remove(k);
        if (!fetch.complete && fetch.file.isOpen()) {
            fetch.file.abandon();
            std::error_code ec;
            std::filesystem::remove(fetch.file.partPath(), ec);
        }
        setFetchState(f, S::Idle);
        break;
    case S::WaitPasswordInput:
        // The receive case cannot reach the view, so it leaves this flag and the refusal is shown
        // from here, once.
        if (fetch.refused) {
            fetch.refused = false;
            status(FetchStatus::PasswordRefused);
        }
        break;
    default:
        break; // waiting for a reply or the last repeat
    }
}

// Drives the single running send, named by m_sending. It calls nothing in the view and holds the
// lock for the whole step.
void DocumentFetch::StepDocSender()
{
    EngineLockGuard guard(m_engine.lock());
    const LocalUserRecord* me = m_engine.localUser();
    if (!me || !m_engine.retryTable() || me->NatTestState != NatTestState::Finished)
        return;
    const auto it = m_serves.find(m_sending);
    // Also reached when no send is running: the busy flag is cleared so that the transfer period
    // can be dropped.
    if (m_sending.empty() || it == m_serves.end()) {
        m_sending.clear();
        m_engine.DocSendBusy = 0;
        transferStopped();
        return;
    }
    Serve& s = *it->second;
    FriendRecord* f = m_engine.friends().find(s.id);
    if (!f) {
        // Ended before it is erased, since endServe still reads the id and frees the sender's
        // buffers.
        endServe(s, nullptr);
        m_serves.erase(it);
        return;
    }
    using S = DocSendState;
    CBlockSender& b = s.sender;
    switch (sendStateOf(*f)) {
    case S::Open:
        if (b.OpenSource() == 1) {
            setSendState(*f, S::NextWindow);
        } else {
            setSendState(*f, S::Cleanup);
        }
        break;
    case S::NextWindow:
        b.ResetWindow();
        // Three outcomes: a window was read and is sent next, the read failed and the send ends,
        // or nothing is left to read. In the last case the state stays until all blocks are
        // acknowledged.
        if (b.ReadNextWindow() == 1) {
            setSendState(*f, S::Sending);
        } else if (b.readFailed()) {
            setSendState(*f, S::Cleanup);
        } else if (b.RetransmitScan() == 0 && b.allAcknowledged()) {
            s.sentTick = m_engine.now();
            setSendState(*f, S::Sent);
        }
        break;
    case S::Sending:
        // A repeat of a lost block uses up this step, so no new block goes out beside it.
        if (b.RetransmitScan() == 1)
            break;
        if (b.allAcknowledged()) {
            s.sentTick = m_engine.now();
            setSendState(*f, S::Sent);
        } else if (!s.gaveUp && b.PacedSend() == 0) {
            setSendState(*f, S::NextWindow);
        }
        if (b.readFailed())
            setSendState(*f, S::Cleanup);
        break;
    case S::Sent:
        // A requester that never says it is done does not hold up every other send.
        if (m_engine.now() - s.sentTick > kSentTimeoutMs)
            setSendState(*f, S::Cleanup);
        break;
    case S::DoneReceived:
        setSendState(*f, S::Cleanup);
        break;
    case S::Cleanup:
        endServe(s, f);
        break;
    default:
        endServe(s, f);
        break;
    }
    // Checked after the switch, so a give-up raised during this step takes effect at once. Only
    // the two sending states react; the others are past sending or have yet to open the source.
    if (s.gaveUp) {
        const S st = sendStateOf(*f);
        if (st == S::NextWindow || st == S::Sending)
            setSendState(*f, S::Cleanup);
    }
}

// ---- Owner side: receive cases.

void DocumentFetch::onShareOpen(const Received& r)
{
    FriendRecord* f = sharingFriend(r);
    SharedDocuments* docs = m_documents.load();
    const LocalUserRecord* me = m_engine.localUser();
    if (!f || !docs || !me)
        return;
    const auto title = ParseWireTitle(r.data, doc_fetch_layout::Body);
    if (!title)
        return;
    const auto doc = docs->findSharedDocument(*title);
    if (!doc)
        return; // not ours: the requester keeps asking until its user gives up
    auto reply = BuildReplyDatagram(MsgCode::WbShareOpenReply, me->UserNumber, f->UserNumber,
                                    doc->protectedDoc);
    send(*f, reply);
}

// Answers a try with yes or no. The order is a repeat of the last try, then the waiting time, then
// the real check, so the slow check is reached only when the first two do not settle it.
void DocumentFetch::onPassword(const Received& r, EngineLockGuard& guard)
{
    FriendRecord* f = sharingFriend(r);
    SharedDocuments* docs = m_documents.load();
    if (!f || !docs)
        return;
    auto typed = ParsePasswordDatagram(r.data);
    if (!typed)
        return;
    const std::string key = UserIdText(f->UserId);
    // Created even though no document is being sent yet, since the refusals have to be counted
    // somewhere.
    auto& serve = m_serves[key];
    if (!serve) {
        serve = std::make_unique<Serve>(m_engine, *m_link);
        serve->id = f->UserId;
    }
    const std::uint32_t now = m_engine.now();
    const LocalUserRecord* own = m_engine.localUser();
    // The time of the last answer is not renewed here, so the window runs from the real check.
    // After it the same text counts as a new try.
    if (own && !serve->lastTyped.empty() && serve->lastTitle == typed->title &&
        serve->lastTyped == typed->password && now - serve->lastAnswerTick < kRepeatWindowMs) {
        forgetSecret(typed->password);
        auto reply = BuildReplyDatagram(MsgCode::WbPasswordReply, own->UserNumber, f->UserNumber,
                                        serve->lastMatch);
        send(*f, reply);
        return;
    }
    // After repeated refusals a friend gets one answer per wait, the wait doubling: guessing
    // a password takes too long to be worth it.
    if (serve->refusals >= kFreeRefusals && now - serve->lastAnswerTick < serve->wait) {
        forgetSecret(typed->password);
        return;
    }
    const auto doc = docs->findSharedDocument(typed->title);
    if (!doc || !doc->protectedDoc) {
        forgetSecret(typed->password);
        return;
    }
    // The number is kept because the record may be removed or moved while the lock is open.
    // Pointers and references taken before that are not used afterwards.
    const std::uint32_t number = f->UserNumber;
    // The verifier is slow to compute on purpose: the engine is not held up meanwhile.
    guard.unlock();
    const bool match = docs->passwordMatches(*doc, typed->password);
    guard.lock();
    // Friend, local user and Serve are all looked up again. If one of them went away during the
    // check, the result is dropped without an answer.
    f = m_engine.friends().findByNumber(number);
    const LocalUserRecord* me = m_engine.localUser();
    const auto again = m_serves.find(key);
    if (!f || !me || again == m_serves.end()) {
        forgetSecret(typed->password);
        return;
    }
    Serve& s = *again->second;
    s.lastAnswerTick = m_engine.now();
    // The previous try is wiped before it is replaced, as an assignment alone need not overwrite
    // its characters.
    forgetSecret(s.lastTyped);
    s.lastTyped = std::move(typed->password);
    s.lastTitle = typed->title;
    s.lastMatch = match;
    if (match) {
        s.refusals = 0;
        s.wait = 0;
        s.acceptedTitle = typed->title;
        // The stamp belongs to the document as it was checked. If its protection changes later,
        // the stamps differ and onDocRequest wants a new password.
        s.acceptedStamp = doc->passwordStamp;
    } else {
        ++s.refusals;
        // The first wait is kFirstPasswordWaitMs, then twice and four times that with each further
        // refusal.
        if (s.refusals >= kFreeRefusals)
            s.wait = s.wait == 0 ? kFirstPasswordWaitMs : s.wait * 2;
    }
    auto reply = BuildReplyDatagram(MsgCode::WbPasswordReply, me->UserNumber, f->UserNumber, match);
    send(*f, reply);
}

// Prepares the send and tells the size, but sends no block yet. That starts with the requester's
// WbDocReady.
void DocumentFetch::onDocRequest(const Received& r)
{
    FriendRecord* f = sharingFriend(r);
    SharedDocuments* docs = m_documents.load();
    const LocalUserRecord* me = m_engine.localUser();
    if (!f || !docs || !me)
        return;
    const auto title = ParseWireTitle(r.data, doc_fetch_layout::Body);
    if (!title)
        return;
    auto& serve = m_serves[UserIdText(f->UserId)];
    if (!serve) {
        serve = std::make_unique<Serve>(m_engine, *m_link);
        serve->id = f->UserId;
    }
    // A new request ends a send to him that is still running, cleanly.
    endServe(*serve, f);
    // Cleared before the checks, so that a request turned down below leaves nothing for onDocReady
    // to start.
    serve->title.clear();
    const auto doc = docs->findSharedDocument(*title);
    // The same limits as in ParseDocInfo on the other side. They also make the cast to 32 bits
    // below exact.
    if (!doc || doc->size == 0 || doc->size > kMaxDocumentBytes)
        return;
    if (doc->protectedDoc &&
        (serve->acceptedTitle != *title || serve->acceptedStamp != doc->passwordStamp))
        return; // no password accepted for this document as it is protected now
    serve->sender.SetTarget(f->UserId, f->UserNumber, doc->path);
    // The bytes of the password field are masked in what is sent, so the friend's copy does not
    // carry them.
    serve->sender.setMaskedRange(kPasswordFieldOffset, kPasswordFieldBytes);
    // The plain pointer holds because the sender that keeps the callback is part of the same
    // Serve, and the map stores it by unique_ptr, so its address does not change.
    serve->sender.setGiveUp([s = serve.get()] { s->gaveUp = true; });
    serve->title = *title;
    auto info =
        BuildDocInfo(me->UserNumber, f->UserNumber, static_cast<std::uint32_t>(doc->size), *title);
    send(*f, info);
}

// Starts the send prepared by onDocRequest. Repeats that arrive after the start find DocSendBusy
// set and are dropped, so they do not start the document over.
void DocumentFetch::onDocReady(const Received& r)
{
    FriendRecord* f = sharingFriend(r);
    if (!f || m_engine.DocSendBusy == 1)
        return; // one document at a time: his ready is repeated until this send ends
    const auto title = ParseWireTitle(r.data, doc_fetch_layout::Body);
    const auto it = m_serves.find(UserIdText(f->UserId));
    // Only a document he asked for and was told about is sent.
    if (!title || it == m_serves.end() || it->second->title.empty() || it->second->title != *title)
        return;
    Serve& s = *it->second;
    // Clears what an earlier run may have left, above all a give-up that would end the new send at
    // once.
    s.sender.FreeBuffers();
    s.gaveUp = false;
    setSendState(*f, DocSendState::Open);
    // StepDocSender finds the Serve by this key, so it has to be set together with the busy flag.
    m_sending = it->first;
    m_engine.DocSendBusy = 1;
    m_engine.wakeFileTrans();
}

void DocumentFetch::onDocBlockAck(const Received& r)
{
    FriendRecord* f = source(r);
    if (!f)
        return;
    const auto it = m_serves.find(UserIdText(f->UserId));
    // A sender without blocks has nothing that could be acknowledged, for example after a late
    // datagram from an ended send.
    if (it == m_serves.end() || it->second->sender.blockCount() == 0)
        return;
    if (const auto ack = ParseBlockAck(r.data))
        it->second->sender.RecordAck(ack->window, ack->block);
}

// Acknowledged even when no send is running, because WbDocDone is repeated and may arrive after
// the clean-up. The state changes only if there is something to end.
void DocumentFetch::onDocDone(const Received& r)
{
    FriendRecord* f = source(r);
    if (!f)
        return;
    sendHeader(MsgCode::WbDocDoneAck, *f);
    if (sendStateOf(*f) != DocSendState::Idle) {
        setSendState(*f, DocSendState::DoneReceived);
        m_engine.wakeFileTrans();
    }
}

// ---- Requester side: receive cases.

void DocumentFetch::onShareOpenReply(const Received& r)
{
    FriendRecord* f = source(r);
    // Each repeat of the question may bring its own reply. The first one moves the state on and
    // the later ones fail this test.
    if (!f || !fetchOf(*f) || fetchStateOf(*f) != DocFetchState::WaitOpenReply)
        return;
    const auto yes = ParseReply(r.data);
    if (!yes)
        return;
    setFetchState(*f, *yes ? DocFetchState::NeedPassword : DocFetchState::NoPassword);
}

void DocumentFetch::onPasswordReply(const Received& r)
{
    FriendRecord* f = source(r);
    if (!f || !fetchOf(*f) || fetchStateOf(*f) != DocFetchState::WaitPasswordReply)
        return;
    const auto yes = ParseReply(r.data);
    if (!yes)
        return;
    if (*yes) {
        setFetchState(*f, DocFetchState::PasswordOk);
        return;
    }
    // Removed here and not in a step: the password is wiped on the next line, and a repeat in
    // between would send an empty one.
    m_engine.ScheduleRetry(RetryKind::RetryWbPassword, 0, 0, f->UserId, false);
    forgetSecret(f->TypedPassword);
    setFetchState(*f, DocFetchState::WaitPasswordInput);
    if (Fetch* fetch = fetchOf(*f))
        fetch->refused = true;
}

void DocumentFetch::onDocInfo(const Received& r)
{
    FriendRecord* f = source(r);
    Fetch* fetch = f ? fetchOf(*f) : nullptr;
    if (!fetch || fetchStateOf(*f) != DocFetchState::WaitInfo)
        return;
    const auto info = ParseDocInfo(r.data);
    // The title must be the one asked for, so a late info for an earlier request cannot set a
    // wrong size.
    if (!info || info->title != f->WantedTitle)
        return;
    fetch->size = info->size;
    setFetchState(*f, DocFetchState::InfoReceived);
}

// Stores a block and acknowledges it. Naming the file and reporting errors are left to
// StepDocFetch.
void DocumentFetch::onDocBlock(const Received& r)
{
    using S = DocFetchState;
    FriendRecord* f = source(r);
    Fetch* fetch = f ? fetchOf(*f) : nullptr;
    const LocalUserRecord* me = m_engine.localUser();
    if (!fetch || !me || !fetch->receiver.active())
        return;
    const S s = fetchStateOf(*f);
    // The states after the last block are accepted too: if its acknowledgement was lost the owner
    // sends it again, and needs a new one to finish.
    if (s != S::WaitFirstBlock && s != S::FirstBlock && s != S::Receiving && s != S::Received &&
        s != S::SendDone && s != S::WaitDoneSent)
        return;
    const auto block = ParseBlock(r.data);
    if (!block)
        return;
    const std::uint64_t g = BlockNumber(block->window, block->block);
    // A rejected block is not acknowledged and does not renew the idle time.
    switch (fetch->receiver.take(g, static_cast<std::uint32_t>(block->data.size()))) {
    case BlockReceiver::Take::Rejected:
        return;
    case BlockReceiver::Take::New:
        // The block's running number gives its place in the file, so blocks may come in any order.
        // A failed write is still acknowledged; the flag makes the next Receiving step end the
        // fetch.
        if (!fetch->file.isOpen() || !fetch->file.writeAt(g * kBlockBytes, block->data))
            fetch->writeFailed = true;
        break;
    case BlockReceiver::Take::Duplicate:
        break;
    }
    fetch->lastBlockTick = m_engine.now();
    auto ack = BuildBlockAck(MsgCode::WbDocBlockAck, me->UserNumber, f->UserNumber, block->window,
                             block->block);
    send(*f, ack);
    // Tells the step to stop repeating WbDocReady. The later states stay as they are.
    if (s == S::WaitFirstBlock)
        setFetchState(*f, S::FirstBlock);
}

} // namespace norvelo
