// SPDX-License-Identifier: GPL-3.0-or-later
#include "transfer/doc_list_broadcast.h"

#include "platform/udp_socket.h"
#include "protocol/wire.h"
#include "transfer/doc_datagrams.h"

#include <algorithm>
#include <chrono>
#include <random>

namespace norvelo {

namespace {

// Spreads the user's own document list to friends as numbered, acknowledged chunks and rebuilds
// the lists friends send. CutDocList stores a new versioned chunk set and resets each friend's
// DocListOut; SendSharedDocPackets then makes a first pass over the chunks, and
// ResendSharedDocPackets repeats what onAck has not marked. In the other direction onChunk fills
// DocListIn and acknowledges, and HandleCompletedDocList publishes a full buffer for friendList to
// return. This state is shared under EngineLock, which the two receive handlers expect their
// caller to hold.
std::uint16_t runVersion()
{
    // Mixed from the clock and the system's random source: two runs seldom share a value.
    std::random_device device;
    const auto clock =
        static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    // The cast keeps 16 bits, so the shifts fold higher clock bits into the part that survives.
    return static_cast<std::uint16_t>(device() ^ clock ^ (clock >> 16) ^ (clock >> 32));
}

} // namespace

bool DocLinkUp(const FriendRecord& f)
{
    return HasDirectPath(f) || HasRelayPath(f);
}

bool SharesDocumentsWith(const Engine& engine, const FriendRecord& f)
{
    if (f.IsFriend != 1 || f.Blocked == 1 || f.UserNumber == 0)
        return false;
    // An unset IsBlocked hook counts as not blocked.
    return !(engine.hooks.IsBlocked && engine.hooks.IsBlocked(f.UserId));
}

// CutDocList increments before use, so a firstVersion of 7 makes the first list version 8.
DocListBroadcast::DocListBroadcast(Engine& engine, std::optional<std::uint16_t> firstVersion)
    : m_engine(engine)
    , m_nextVersion(firstVersion ? *firstVersion : runVersion())
{}

void DocListBroadcast::install()
{
    // The hooks and receive cases capture this, so the object must outlive their use by the
    // engine.
    Engine& e = m_engine;
    e.hooks.CutDocList = [this] { CutDocList(); };
    e.hooks.SendDocListChunks = [this] { SendSharedDocPackets(); };
    e.hooks.ResendDocListChunks = [this] { ResendSharedDocPackets(); };
    e.hooks.CompleteDocListChunks = [this] { HandleCompletedDocList(); };
    e.registerReceiveCase(MsgCode::DocListChunk,
                          [this](const Received& r, EngineLockGuard&) { onChunk(r); });
    e.registerReceiveCase(MsgCode::DocListChunkAck,
                          [this](const Received& r, EngineLockGuard&) { onAck(r); });
}

void DocListBroadcast::CutDocList()
{
    EngineLockGuard guard(m_engine.lock());
    LocalUserRecord* me = m_engine.localUser();
    if (!me)
        return;
    // The number is used up even if cutting then fails. It wraps from 65535 to 0, which does no
    // harm because versions are compared only for equality, never for order.
    const std::uint16_t version = ++m_nextVersion;
    auto chunks = CutDocListChunks(me->DocList, version);
    if (chunks.empty()) {
        // Nothing that fits the chunk maps: the friends keep the last version they have.
        me->ChunksReady = 0;
        return;
    }
    me->DocListVersion = version;
    me->DocListChunks = std::move(chunks);
    FriendTable& table = m_engine.friends();
    // Acknowledgements of the previous version say nothing about the new chunks, so each friend
    // starts again from the first one.
    for (std::size_t i = 0; i < table.FriendCount(); ++i)
        table.at(i).DocListOut = DocListOutState{};
    me->ChunksReady = 1;
}

bool DocListBroadcast::sendingAllowed() const
{
    return m_engine.serverLinkState() == ServerLinkState::ServerLoggedIn;
}

// Needs EngineLock held, a local user and an index below the chunk count.
void DocListBroadcast::sendChunk(FriendRecord& f, std::size_t index)
{
    LocalUserRecord* me = m_engine.localUser();
    // A copy, because the sender and receiver numbers differ per friend while the stored chunk is
    // shared by all of them.
    std::vector<std::uint8_t> datagram = me->DocListChunks[index];
    wire::storeU32(datagram.data() + doc_list_layout::Sender, me->UserNumber);
    wire::storeU32(datagram.data() + doc_list_layout::Receiver, f.UserNumber);
    send(f, datagram);
    // Restarts the wait that ResendSharedDocPackets measures.
    f.DocListOut.Tick = m_engine.now();
}

void DocListBroadcast::send(FriendRecord& f, std::span<std::uint8_t> datagram)
{
    if (m_send)
        m_send(f, datagram);
    else
        m_engine.sendToFriend(f, FriendTraffic::Established, datagram);
}

// Sends at most one chunk per call and moves the cursor past the friend served, so friends take
// turns.
void DocListBroadcast::SendSharedDocPackets()
{
    if (!sendingAllowed())
        return;
    EngineLockGuard guard(m_engine.lock());
    LocalUserRecord* me = m_engine.localUser();
    FriendTable& table = m_engine.friends();
    const std::size_t n = table.FriendCount();
    if (!me || me->ChunksReady != 1 || n == 0)
        return;
    const std::size_t count = me->DocListChunks.size();
    for (std::size_t k = 0; k < n; ++k) {
        // With 3 friends and the cursor at 2 the order is 2, 0, 1. The modulo also covers a cursor
        // equal to n or left over from a longer table.
        const std::size_t i = (m_sendCursor + k) % n;
        FriendRecord& f = table.at(i);
        DocListOutState& out = f.DocListOut;
        if (!DocLinkUp(f) || !SharesDocumentsWith(m_engine, f) || out.AllAcknowledged == 1 ||
            out.NextChunk >= count)
            continue;
        sendChunk(f, out.NextChunk);
        ++out.NextChunk;
        m_sendCursor = i + 1;
        return;
    }
}

void DocListBroadcast::ResendSharedDocPackets()
{
    if (!sendingAllowed())
        return;
    EngineLockGuard guard(m_engine.lock());
    LocalUserRecord* me = m_engine.localUser();
    FriendTable& table = m_engine.friends();
    const std::size_t n = table.FriendCount();
    if (!me || me->ChunksReady != 1 || n == 0)
        return;
    const std::size_t count = me->DocListChunks.size();
    const std::uint32_t now = m_engine.now();
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t i = (m_resendCursor + k) % n;
        FriendRecord& f = table.at(i);
        DocListOutState& out = f.DocListOut;
        // A friend qualifies only after the first pass has sent every chunk and more than
        // kResendAfterMs has gone by since the last one.
        if (!DocLinkUp(f) || !SharesDocumentsWith(m_engine, f) || out.AllAcknowledged == 1 ||
            out.NextChunk < count || now - out.Tick <= kResendAfterMs)
            continue;
        std::optional<std::size_t> missing;
        // Walks once through the list across calls. With 5 chunks and 1 and 3 unacknowledged,
        // successive calls send 1, then 3; the next reaches the end and falls to the scan below,
        // which picks 1 again.
        while (out.ResendCursor < count && !missing) {
            const std::size_t c = out.ResendCursor++;
            if (out.AckMap[c] != 1)
                missing = c;
        }
        if (!missing) {
            for (std::size_t c = 0; c < count && !missing; ++c)
                if (out.AckMap[c] != 1)
                    missing = c;
        }
        if (missing) {
            sendChunk(f, *missing);
            m_resendCursor = i + 1;
            return;
        }
        // Neither scan found a gap, so both senders skip this friend until the next CutDocList.
        out.AllAcknowledged = 1;
    }
}

void DocListBroadcast::HandleCompletedDocList()
{
    // Carries the id out of the locked block, so the refresh hook runs after this guard is
    // released.
    std::optional<UserIdBytes> completed;
    {
        EngineLockGuard guard(m_engine.lock());
        FriendTable& table = m_engine.friends();
        const std::size_t n = table.FriendCount();
        for (std::size_t k = 0; k < n && !completed; ++k) {
            const std::size_t i = (m_completeCursor + k) % n;
            FriendRecord& f = table.at(i);
            DocListInState& in = f.DocListIn;
            if (in.Complete == 1 || in.Bytes.empty() || !DocLinkUp(f))
                continue;
            if (!std::all_of(in.ChunkMap.begin(), in.ChunkMap.begin() + in.ChunkCount,
                             [](std::uint8_t b) { return b == 1; }))
                continue;
            in.Complete = 1;
            // Published is a separate copy: friendList keeps returning the last full list while
            // onChunk refills Bytes for a newer version.
            in.Published.assign(in.Bytes.begin(), in.Bytes.begin() + in.Length);
            in.HasPublished = true;
            m_completeCursor = i + 1;
            completed = f.UserId;
        }
    }
    if (completed && m_engine.hooks.RefreshFriendDocList)
        m_engine.hooks.RefreshFriendDocList(*completed);
}

std::optional<std::vector<std::uint8_t>> DocListBroadcast::friendList(const UserIdBytes& id)
{
    EngineLockGuard guard(m_engine.lock());
    const FriendRecord* f = m_engine.friends().find(id);
    // No value means no list is available, which differs from a published list that is empty.
    if (!f || !DocLinkUp(*f) || !f->DocListIn.HasPublished)
        return std::nullopt;
    return f->DocListIn.Published;
}

void DocListBroadcast::onChunk(const Received& r)
{
    FriendRecord& f = m_engine.friends().at(r.friendIndex);
    if (!SharesDocumentsWith(m_engine, f) ||
        !SameAddress(r.from, ExpectedSource(f, m_engine.secondaryServer())))
        return;
    const auto chunk = ParseDocListChunk(r.data);
    const LocalUserRecord* me = m_engine.localUser();
    if (!chunk || !me)
        return;
    DocListInState& in = f.DocListIn;
    // Another version, or the same number with another count (a list of an earlier run):
    // a fresh buffer, never a merge into what arrived before.
    if (in.Bytes.empty() || chunk->version != in.Version || chunk->count != in.ChunkCount) {
        in.Bytes.assign(std::size_t{chunk->count} * kListChunkBytes, 0);
        in.Version = chunk->version;
        in.ChunkCount = chunk->count;
        in.ChunkMap.fill(0);
        in.Complete = 0;
        in.Length = 0;
    }
    // A repeated chunk is not stored again but is still acknowledged below, since the earlier
    // acknowledgement may have been lost.
    if (in.ChunkMap[chunk->index] != 1) {
        std::copy(chunk->data.begin(), chunk->data.end(),
                  in.Bytes.begin() + std::size_t{chunk->index} * kListChunkBytes);
        in.ChunkMap[chunk->index] = 1;
        // Only the last chunk fixes the length: with 3 chunks and 100 bytes in the last, it is 2 *
        // kListChunkBytes + 100.
        if (chunk->index + 1 == chunk->count)
            in.Length = static_cast<std::uint32_t>(std::size_t{chunk->index} * kListChunkBytes +
                                                   chunk->data.size());
    }
    auto ack = BuildDocListAck(me->UserNumber, f.UserNumber, chunk->version, chunk->index);
    send(f, ack);
}

void DocListBroadcast::onAck(const Received& r)
{
    FriendRecord& f = m_engine.friends().at(r.friendIndex);
    if (!SameAddress(r.from, ExpectedSource(f, m_engine.secondaryServer())))
        return;
    const auto ack = ParseDocListAck(r.data);
    const LocalUserRecord* me = m_engine.localUser();
    // A late acknowledgement for an older version must not mark a chunk of the current one.
    if (!ack || !me || me->ChunksReady != 1 || ack->version != me->DocListVersion ||
        ack->index >= me->DocListChunks.size())
        return;
    // Only the map changes here; ResendSharedDocPackets concludes from it that everything arrived.
    f.DocListOut.AckMap[ack->index] = 1;
}

} // namespace norvelo
