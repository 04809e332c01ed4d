// SPDX-License-Identifier: GPL-3.0-or-later
#include "transfer/file_transfer.h"

#include "engine/user_id.h"
#include "platform/udp_socket.h"
#include "protocol/wire.h"
#include "transfer/engine_block_link.h"
#include "transfer/received_name.h"
#include "transfer/source_file.h"

#include <limits>

namespace norvelo {

namespace {

// Window calls and receive cases mostly just move a state number kept in the local user record;
// StepFileSend and StepFileReceive act on that state, one stage a call. A send runs from the offer
// through acceptance and opening, then alternates between reading a window and sending it until
// every block is acknowledged. A receive runs from the offer through the user's choice and the
// acceptance to the blocks, which are written as they arrive. Requests that may get lost are
// repeated by the retry table until the state moves on. Both directions end in Cleanup, which
// stops the repeats and clears the busy flag; until then no further transfer starts in that
// direction.
constexpr std::uint32_t kOfferFirstMs = 100;
constexpr std::uint32_t kOfferMaxSends = 65520;
constexpr std::uint32_t kEndIntervalMs = 250;
constexpr std::uint32_t kEndMaxSends = 6;
// Compared for equality with an entry's send count. It lies below kEndMaxSends so that the count
// meets it before the repeats run out; a friend who has gone then cannot hold the transfer in
// WaitEndAck, with its busy flag set, forever.
constexpr std::uint32_t kEndGiveUpSend = 5;

UserIdBytes idOf(std::u16string_view text)
{
    UserIdBytes id{};
    WideToUserId(text, id);
    return id;
}

} // namespace

FileTransfer::FileTransfer(Engine& engine, FileTransferView* view)
    : m_engine(engine)
    , m_view(view)
    , m_link(std::make_unique<EngineBlockLink>(engine))
    , m_sender(kFileSenderProfile, *m_link, engine.clock())
{
    // Only notes the event. StepFileSend looks at the flag after its switch, so the sender call
    // that raised it finishes before the state changes.
    m_sender.setGiveUp([this] { m_giveUpPending = true; });
}

FileTransfer::~FileTransfer() = default;

void FileTransfer::install()
{
    m_engine.hooks.StepFileSend = [this] { StepFileSend(); };
    m_engine.hooks.StepFileReceive = [this] { StepFileReceive(); };
    using M = MsgCode;
    // Binds a member function to a message code. The guard parameter is dropped because the
    // handlers rely on the lock being held already and use the Locked state readers.
    const auto on = [this](M code, void (FileTransfer::*handler)(const Received&)) {
        m_engine.registerReceiveCase(
            code, [this, handler](const Received& r, EngineLockGuard&) { (this->*handler)(r); });
    };
    on(M::FileAccept, &FileTransfer::onFileAccept);
    on(M::FileSendEndAck, &FileTransfer::onFileSendEndAck);
    on(M::FileReceiveEnd, &FileTransfer::onFileReceiveEnd);
    on(M::FileBlockAck, &FileTransfer::onFileBlockAck);
    on(M::FileOffer, &FileTransfer::onFileOffer);
    on(M::FileBlock, &FileTransfer::onFileBlock);
    on(M::FileSendEnd, &FileTransfer::onFileSendEnd);
    on(M::FileReceiveEndAck, &FileTransfer::onFileReceiveEndAck);

    using K = RetryKind;
    // The datagram is built anew for each repeat, with the numbers the two users have at that
    // moment. If either record is missing, this repeat sends nothing.
    m_engine.registerRetryAction(K::RetryFileOffer, [this](RetryEntry&, EngineLockGuard&) {
        LocalUserRecord* me = m_engine.localUser();
        FriendRecord* f = m_engine.friends().find(m_sender.peerId());
        if (!me || !f)
            return;
        auto datagram = BuildFileOffer(me->UserNumber, f->UserNumber, m_offerSize, m_offerName);
        m_engine.sendToFriend(*f, FriendTraffic::Established, datagram);
    });
    // The state is tested as well as the count: an end acknowledgement may already have moved the
    // transfer on, and a late repeat must not pull it back to Cleanup.
    m_engine.registerRetryAction(K::RetryFileSendEnd, [this](RetryEntry& e, EngineLockGuard&) {
        if (FriendRecord* f = m_engine.friends().findByNumber(m_sender.peerNumber()))
            sendControl(M::FileSendEnd, *f);
        if (e.sends == kEndGiveUpSend && sendStateLocked() == FileSendState::WaitEndAck)
            setSendState(FileSendState::Cleanup);
    });
    m_engine.registerRetryAction(K::RetryFileAccept, [this](RetryEntry&, EngineLockGuard&) {
        LocalUserRecord* me = m_engine.localUser();
        if (!me)
            return;
        if (FriendRecord* f = m_engine.friends().find(idOf(me->FilePeerId)))
            sendControl(M::FileAccept, *f);
    });
    // Mirrors the send side's end request, with the peer number taken from the user record, where
    // onFileOffer stored it.
    m_engine.registerRetryAction(K::RetryFileReceiveEnd, [this](RetryEntry& e, EngineLockGuard&) {
        LocalUserRecord* me = m_engine.localUser();
        if (!me)
            return;
        if (FriendRecord* f = m_engine.friends().findByNumber(me->FilePeerNumber))
            sendControl(M::FileReceiveEnd, *f);
        if (e.sends == kEndGiveUpSend && recvStateLocked() == FileRecvState::WaitEndAck)
            setRecvState(FileRecvState::Cleanup);
    });
}

// ---- State, EngineLock held.

FileSendState FileTransfer::sendStateLocked() const
{
    // Without a local user the state reads as None and the setters do nothing, so callers need no
    // check of their own before using these four.
    const LocalUserRecord* me = m_engine.localUser();
    return me ? static_cast<FileSendState>(me->FileSendState) : FileSendState::None;
}
FileRecvState FileTransfer::recvStateLocked() const
{
    const LocalUserRecord* me = m_engine.localUser();
    return me ? static_cast<FileRecvState>(me->FileRecvState) : FileRecvState::None;
}
void FileTransfer::setSendState(FileSendState s)
{
    if (LocalUserRecord* me = m_engine.localUser())
        me->FileSendState = static_cast<std::uint32_t>(s);
}
void FileTransfer::setRecvState(FileRecvState s)
{
    if (LocalUserRecord* me = m_engine.localUser())
        me->FileRecvState = static_cast<std::uint32_t>(s);
}

FileSendState FileTransfer::sendState()
{
    EngineLockGuard guard(m_engine.lock());
    return sendStateLocked();
}
FileRecvState FileTransfer::recvState()
{
    EngineLockGuard guard(m_engine.lock());
    return recvStateLocked();
}
std::filesystem::path FileTransfer::receivedPartPath()
{
    EngineLockGuard guard(m_engine.lock());
    return m_part.partPath();
}

void FileTransfer::show(const Shown& shown)
{
    // Loaded once, so the null test and all the calls below use the same pointer even if setView
    // changes it meanwhile.
    FileTransferView* view = m_view.load();
    if (!view)
        return;
    if (shown.sendStatus)
        view->showSendStatus(*shown.sendStatus);
    if (shown.sendProgress)
        view->showSendProgress(*shown.sendProgress);
    if (shown.recvStatus)
        view->showRecvStatus(*shown.recvStatus);
    if (shown.recvProgress)
        view->showRecvProgress(*shown.recvProgress);
}

// The message consists of its code and the two user numbers. False without a local user, otherwise
// what the routing returns; the handlers here ignore it, since the other side repeats its request.
bool FileTransfer::sendControl(MsgCode code, const FriendRecord& f)
{
    const LocalUserRecord* me = m_engine.localUser();
    if (!me)
        return false;
    auto datagram = BuildPeerHeader(code, {}, me->UserNumber, f.UserNumber);
    return m_engine.sendToFriend(f, FriendTraffic::Established, datagram);
}

// Gate for the receive cases: the record the dispatcher found must carry the number of the
// transfer's peer, and the datagram must come from the address expected for him. Zero never
// matches, so an unset peer number cannot pair with a record that has none.
FriendRecord* FileTransfer::expectedFriend(const Received& r, std::uint32_t number)
{
    FriendRecord& f = m_engine.friends().at(r.friendIndex);
    if (number == 0 || f.UserNumber != number)
        return nullptr;
    if (!SameAddress(r.from, ExpectedSource(f, m_engine.secondaryServer())))
        return nullptr;
    return &f;
}

// ---- Interface thread.

FileTransfer::StartResult FileTransfer::startSend(std::u16string_view peerId,
                                                  const std::filesystem::path& file)
{
    // The length is taken before the lock: a slow disk does not hold up the engine.
    const auto length = SourceFile::readableLength(file);
    const std::u16string name = file.filename().u16string();
    EngineLockGuard guard(m_engine.lock());
    // Busy is reported first, even for an unreadable file. All refusals come before the first
    // assignment, so a refused call leaves a running transfer as it was.
    if (m_engine.FileSendBusy == 1)
        return StartResult::Busy;
    if (!length)
        return StartResult::Unreadable;
    // The offer carries the size in 32 bits: 4,294,967,295 bytes still pass, one byte more is
    // refused here instead of being cut by the cast below.
    if (*length > std::numeric_limits<std::uint32_t>::max())
        return StartResult::TooLarge;
    if (name.empty() || name.size() > kMaxOfferNameUnits)
        return StartResult::NoName;
    const UserIdBytes id = idOf(peerId);
    const FriendRecord* f = m_engine.friends().find(id);
    // A missing local user gives the same result as an unknown friend.
    if (!f || !m_engine.localUser())
        return StartResult::NotAFriend;
    m_sender.SetTarget(id, f->UserNumber, file);
    m_offerName = name;
    m_offerSize = static_cast<std::uint32_t>(*length);
    // Clears a give-up left from an earlier transfer, which would otherwise fail this one once it
    // reaches its first window.
    m_giveUpPending = false;
    setSendState(FileSendState::Offer);
    m_engine.FileSendBusy = 1;
    m_engine.wakeFileTrans();
    return StartResult::Started;
}

// Also the usual way out of Sent: a finished transfer keeps its busy flag until the end exchange
// has led to Cleanup.
void FileTransfer::sendWindowClosed()
{
    EngineLockGuard guard(m_engine.lock());
    setSendState(FileSendState::CloseRequested);
}

// The flag stays 1 from the arrival of the offer until Cleanup, so the offer can still be read
// while its file is coming in.
std::optional<FileTransfer::Offer> FileTransfer::currentOffer()
{
    EngineLockGuard guard(m_engine.lock());
    const LocalUserRecord* me = m_engine.localUser();
    if (!me || m_engine.FileRecvBusy != 1)
        return std::nullopt;
    return Offer{me->FilePeerId, me->FileName, me->FileSize};
}

// The part file is made before anything else changes. If that fails, the state stays Asking and
// the user can choose another place; no acceptance goes out until there is a file to write to.
std::string FileTransfer::chooseSave(const std::filesystem::path& target)
{
    EngineLockGuard guard(m_engine.lock());
    LocalUserRecord* me = m_engine.localUser();
    if (!me || recvStateLocked() != FileRecvState::Asking || m_part.isOpen())
        return "no offer is waiting";
    if (auto error = m_part.create(target); !error.empty())
        return error;
    m_receiver.expect(me->FileSize);
    m_complete = false;
    m_writeFailed = false;
    m_shownRecvPercent = 0;
    setRecvState(FileRecvState::SaveChosen);
    m_engine.wakeFileTrans();
    return {};
}

// Closing the part file and clearing the receiver happen in any state. In Cleanup or Idle no end
// request follows, because the exchange with the sender is already over.
void FileTransfer::receiveWindowClosed()
{
    EngineLockGuard guard(m_engine.lock());
    m_receiver.clear();
    m_part.abandon();
    const FileRecvState s = recvStateLocked();
    if (s != FileRecvState::Cleanup && s != FileRecvState::Idle)
        setRecvState(FileRecvState::CancelRequested);
}

// ---- File Trans thread.

void FileTransfer::sendFailed(Shown& shown)
{
    // The receiver is told through the end request; the window keeps the error until closed.
    shown.sendStatus = SendStatus::Error;
    setSendState(FileSendState::CloseRequested);
}

// The thread's period is shared by file and document transfers in both directions, so it is reset
// only when all four flags are clear. Callers clear their own flag first, or this would never
// hold.
void FileTransfer::transferStopped()
{
    if (!m_engine.FileSendBusy && !m_engine.FileRecvBusy && !m_engine.DocSendBusy &&
        !m_engine.DocRecvBusy)
        m_engine.setFileTransPeriod(std::nullopt);
}

// Does the work of one state per call and collects what the window should show, which is passed on
// once the lock is released. Until the local user, the retry table, a finished NAT test and at
// least one friend are there, the state just waits.
void FileTransfer::StepFileSend()
{
    Shown shown;
    {
        EngineLockGuard guard(m_engine.lock());
        const LocalUserRecord* me = m_engine.localUser();
        if (!me || !m_engine.retryTable() || me->NatTestState != NatTestState::Finished ||
            m_engine.friends().FriendCount() == 0)
            return;
        using S = FileSendState;
        switch (sendStateLocked()) {
        case S::Offer:
            m_engine.ScheduleRetry(RetryKind::RetryFileOffer, kOfferFirstMs, kOfferMaxSends, true);
            setSendState(S::WaitAccept);
            break;
        // The acceptance has arrived, so the offer need not be repeated any more.
        case S::Accepted:
            m_engine.ScheduleRetry(RetryKind::RetryFileOffer, 0, 0, false);
            shown.sendStatus = SendStatus::Sending;
            setSendState(S::Open);
            break;
        case S::Open:
            // A file that is gone, or no longer the size that was offered, would leave the two
            // sides counting different blocks.
            if (m_sender.OpenSource() != 1 || m_sender.size() != m_offerSize) {
                m_sender.FreeBuffers();
                sendFailed(shown);
                break;
            }
            setSendState(S::NextWindow);
            m_engine.wakeFileTrans();
            break;
        // When there is no further window to read, the state stays here: each step scans for
        // blocks to repeat, and the transfer counts as sent only when the scan finds none and all
        // are acknowledged.
        case S::NextWindow:
            m_sender.ResetWindow();
            if (m_sender.ReadNextWindow() == 1) {
                setSendState(S::Sending);
            } else if (m_sender.readFailed()) {
                sendFailed(shown);
            } else if (m_sender.RetransmitScan() == 0 && m_sender.allAcknowledged()) {
                shown.sendStatus = SendStatus::Sent;
                setSendState(S::Sent);
            }
            break;
        case S::Sending:
            // Repeats go before new blocks: a step in which the scan returns 1 sends nothing
            // further.
            if (m_sender.RetransmitScan() == 1)
                break;
            if (m_sender.allAcknowledged()) {
                shown.sendStatus = SendStatus::Sent;
                // The scan above may have raised the give-up, in which case no new blocks go out.
                // A result of 0 means this window has nothing left to send, so the next one is
                // read.
                setSendState(S::Sent);
            } else if (!m_giveUpPending && m_sender.PacedSend() == 0) {
                setSendState(S::NextWindow);
            }
            // Tested after the choice above, so that a read error overrides the state just set
            // there.
            if (m_sender.readFailed())
                sendFailed(shown);
            shown.sendProgress = m_sender.takeProgress();
            break;
        case S::CloseRequested:
            m_engine.ScheduleRetry(RetryKind::RetryFileSendEnd, kEndIntervalMs, kEndMaxSends, true);
            setSendState(S::WaitEndAck);
            break;
        // The receiver ended first and onFileReceiveEnd has answered him, so no end request of our
        // own is needed. It is an error only if blocks are still unacknowledged; otherwise the
        // status already shown stands.
        case S::PeerEnded:
            m_engine.ScheduleRetry(RetryKind::RetryFileOffer, 0, 0, false);
            if (!m_sender.allAcknowledged())
                shown.sendStatus = SendStatus::Error;
            setSendState(S::Cleanup);
            break;
        // Reached from several states, so both repeats are cancelled whichever may be running. The
        // busy flag is cleared before transferStopped, which reads it.
        case S::Cleanup:
            m_engine.ScheduleRetry(RetryKind::RetryFileOffer, 0, 0, false);
            m_engine.ScheduleRetry(RetryKind::RetryFileSendEnd, 0, 0, false);
            m_sender.FreeBuffers();
            m_engine.FileSendBusy = 0;
            transferStopped();
            setSendState(S::Idle);
            break;
        default:
            break;
        }
        // Acknowledgements stopped: shown as a failure, and the receiver is told.
        if (m_giveUpPending) {
            // The flag is used up in any case, but only a transfer still moving blocks fails. One
            // that reached Sent in this same step keeps its success.
            m_giveUpPending = false;
            const S s = sendStateLocked();
            if (s == S::NextWindow || s == S::Sending)
                sendFailed(shown);
        }
    }
    show(shown);
}

// Gives the file its final name. If that fails the window shows an error, yet the state is still
// Received, so late copies of blocks go on being acknowledged; m_complete stays false.
void FileTransfer::finishReceive(Shown& shown)
{
    const std::string error = m_part.commit();
    m_complete = error.empty();
    shown.recvStatus = m_complete ? RecvStatus::Received : RecvStatus::Error;
    shown.recvProgress = 100;
    setRecvState(FileRecvState::Received);
}

void FileTransfer::StepFileReceive()
{
    Shown shown;
    // Filled under the lock and posted after it is released, like the status values.
    std::optional<UiMsg> post;
    {
        EngineLockGuard guard(m_engine.lock());
        LocalUserRecord* me = m_engine.localUser();
        if (!me || !m_engine.retryTable() || me->NatTestState != NatTestState::Finished ||
            m_engine.friends().FriendCount() == 0)
            return;
        using S = FileRecvState;
        switch (recvStateLocked()) {
        case S::Offered:
            if (const FriendRecord* f = m_engine.friends().findByNumber(me->FilePeerNumber))
                me->FilePeerId = UserIdToWide(f->UserId);
            post = UiMsg::WM_FILE_OFFER_ARRIVED;
            setRecvState(S::Asking);
            break;
        // The acceptance is repeated until the first block proves that the sender has it.
        case S::SaveChosen:
            m_engine.ScheduleRetry(RetryKind::RetryFileAccept, kOfferFirstMs, kOfferMaxSends, true);
            shown.recvProgress = 0;
            setRecvState(S::WaitData);
            break;
        case S::WaitData:
            // An empty file is complete as soon as it exists; the acceptance goes on being
            // repeated until the sender ends or the window closes.
            if (m_receiver.active() && m_receiver.complete())
                finishReceive(shown);
            break;
        case S::FirstData:
            m_engine.ScheduleRetry(RetryKind::RetryFileAccept, 0, 0, false);
            shown.recvStatus = RecvStatus::Receiving;
            setRecvState(S::Receiving);
            // A small file can be complete with its first block. Going on into Receiving finishes
            // it in this step, and Received then replaces the Receiving status set above before
            // either is shown.
            [[fallthrough]];
        case S::Receiving:
            // Comes before the completeness test: the receiver counts a block as taken even if
            // writing it failed, so a file with a hole could otherwise be given its final name.
            if (m_writeFailed) {
                shown.recvStatus = RecvStatus::Error;
                m_part.abandon();
                setRecvState(S::CancelRequested);
            } else if (m_receiver.complete()) {
                // Progress is passed on in jumps of at least three: from 0, 2 percent is not shown
                // but 3 is, and after that 5 is not but 6 is.
                finishReceive(shown);
            } else if (const int p = m_receiver.percent(); p - m_shownRecvPercent > 2) {
                m_shownRecvPercent = p;
                shown.recvProgress = p;
            }
            break;
        // Only a successful commit sets m_complete, so a sender who ends before that leaves the
        // window with an error.
        case S::SenderEnded:
            if (!m_complete)
                shown.recvStatus = RecvStatus::Error;
            m_engine.ScheduleRetry(RetryKind::RetryFileAccept, 0, 0, false);
            setRecvState(S::Cleanup);
            break;
        case S::CancelRequested:
            m_engine.ScheduleRetry(RetryKind::RetryFileReceiveEnd, kEndIntervalMs, kEndMaxSends,
                                   true);
            setRecvState(S::WaitEndAck);
            break;
        // Closes a part file that is still open; after a commit there is none and the call does
        // nothing. Clearing the flag lets onFileOffer take the next offer.
        case S::Cleanup:
            m_engine.ScheduleRetry(RetryKind::RetryFileAccept, 0, 0, false);
            m_engine.ScheduleRetry(RetryKind::RetryFileReceiveEnd, 0, 0, false);
            m_part.abandon();
            m_engine.FileRecvBusy = 0;
            transferStopped();
            setRecvState(S::Idle);
            break;
        default:
            break;
        }
    }
    if (post)
        m_engine.ui().post(*post, 0, 0);
    show(shown);
}

// ---- Receive cases: interface thread, EngineLock held, receiver number already ours.

void FileTransfer::onFileAccept(const Received& r)
{
    if (!expectedFriend(r, m_sender.peerNumber()))
        return;
    // The receiver repeats his acceptance until data arrives. Later copies find another state and
    // are ignored; otherwise they would send a running transfer back to opening its file.
    if (sendStateLocked() == FileSendState::WaitAccept)
        setSendState(FileSendState::Accepted);
}

void FileTransfer::onFileSendEndAck(const Received& r)
{
    if (!expectedFriend(r, m_sender.peerNumber()))
        return;
    if (sendStateLocked() == FileSendState::WaitEndAck)
        setSendState(FileSendState::Cleanup);
}

void FileTransfer::onFileReceiveEnd(const Received& r)
{
    FriendRecord* f = expectedFriend(r, m_sender.peerNumber());
    if (!f)
        return;
    // Answered in every state, since the receiver repeats the request until an answer reaches him
    // and an earlier one may be lost.
    sendControl(MsgCode::FileReceiveEndAck, *f);
    if (sendStateLocked() != FileSendState::Cleanup)
        setSendState(FileSendState::PeerEnded);
}

void FileTransfer::onFileBlockAck(const Received& r)
{
    // Without blocks there is nothing an acknowledgement could belong to. Recording one changes no
    // state; the next step's scan takes it into account.
    if (!expectedFriend(r, m_sender.peerNumber()) || m_sender.blockCount() == 0)
        return;
    if (const auto ack = ParseBlockAck(r.data))
        m_sender.RecordAck(ack->window, ack->block);
}

void FileTransfer::onFileOffer(const Received& r)
{
    LocalUserRecord* me = m_engine.localUser();
    if (m_engine.FileRecvBusy != 0)
        return; // one receive at a time; the sender keeps offering
    FriendRecord& f = m_engine.friends().at(r.friendIndex);
    // Offers only from a friend the user added and has not blocked, over his own path.
    if (f.IsFriend != 1 || f.Blocked == 1 ||
        (m_engine.hooks.IsBlocked && m_engine.hooks.IsBlocked(f.UserId)))
        return;
    // The record is compared with its own number here, so what this really tests is that the
    // number is not zero and that the source address is his.
    if (!expectedFriend(r, f.UserNumber))
        return;
    const auto offer = ParseFileOffer(r.data);
    if (!offer)
        return;
    // Cleaned before anything is stored, so the window only gets to see the safe form. A name with
    // nothing usable left drops the offer.
    std::u16string name = SanitiseReceivedName(offer->name);
    if (name.empty())
        return;
    me->FilePeerNumber = f.UserNumber;
    me->FilePeerId = UserIdToWide(f.UserId);
    me->FileName = std::move(name);
    me->FileSize = offer->size;
    m_receiver.clear();
    m_complete = false;
    m_engine.FileRecvBusy = 1;
    setRecvState(FileRecvState::Offered);
    m_engine.wakeFileTrans();
}

// Received is among the states because the last acknowledgements may be lost and the sender then
// repeats those blocks. Blocks that come before the user has chosen a place are dropped
// unanswered.
void FileTransfer::onFileBlock(const Received& r)
{
    using S = FileRecvState;
    const S s = recvStateLocked();
    if (s != S::WaitData && s != S::FirstData && s != S::Receiving && s != S::Received)
        return;
    LocalUserRecord* me = m_engine.localUser();
    FriendRecord* f = expectedFriend(r, me->FilePeerNumber);
    if (!f)
        return;
    const auto block = ParseBlock(r.data);
    if (!block)
        return;
    // Window and block are joined into one number counted over the whole file; multiplied by the
    // block size it gives the write offset, so blocks may arrive in any order.
    const std::uint64_t g = BlockNumber(block->window, block->block);
    const auto length = static_cast<std::uint32_t>(block->data.size());
    switch (m_receiver.take(g, length)) {
    case BlockReceiver::Take::Rejected:
        return;
    case BlockReceiver::Take::New:
        // Written once: a later copy of the same block cannot change what arrived.
        if (!m_part.isOpen() || !m_part.writeAt(g * kBlockBytes, block->data))
            m_writeFailed = true;
        break;
    case BlockReceiver::Take::Duplicate:
        break;
    }
    // Every block is acknowledged, duplicates too, also after completion: the sender may
    // have lost the first acknowledgement.
    auto ack = BuildBlockAck(MsgCode::FileBlockAck, me->UserNumber, f->UserNumber, block->window,
                             block->block);
    m_engine.sendToFriend(*f, FriendTraffic::Established, ack);
    // Uses the state read on entry: only the first block makes this move, and later ones leave
    // Receiving and Received alone.
    if (s == S::WaitData)
        setRecvState(S::FirstData);
}

void FileTransfer::onFileSendEnd(const Received& r)
{
    const LocalUserRecord* me = m_engine.localUser();
    FriendRecord* f = expectedFriend(r, me->FilePeerNumber);
    if (!f)
        return;
    // As with the receiver's end request, the answer goes out first and in every state, so that a
    // repeated request is answered too.
    sendControl(MsgCode::FileSendEndAck, *f);
    if (recvStateLocked() != FileRecvState::Cleanup)
        setRecvState(FileRecvState::SenderEnded);
}

void FileTransfer::onFileReceiveEndAck(const Received& r)
{
    const LocalUserRecord* me = m_engine.localUser();
    if (!expectedFriend(r, me->FilePeerNumber))
        return;
    // An answer that comes after the wait was given up finds another state and changes nothing.
    if (recvStateLocked() == FileRecvState::WaitEndAck)
        setRecvState(FileRecvState::Cleanup);
}

} // namespace norvelo
