// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/reliable_channel.h"

#include "engine/engine.h"
#include "engine/reliable_wire.h"
#include "engine/user_id.h"
#include "platform/udp_socket.h"
#include "protocol/wire.h"

#include <algorithm>
#include <cstring>

namespace norvelo {

namespace {

// How far id is ahead of expected, modulo 2^16.
std::uint16_t distance(std::uint16_t id, std::uint16_t expected)
{
    return static_cast<std::uint16_t>(id - expected);
}

bool behind(std::uint16_t d)
{
    return d >= 65536 - ReliableChannel::kOrderWindow;
}
bool ahead(std::uint16_t d)
{
    return d >= 1 && d <= ReliableChannel::kOrderWindow;
}

template <typename Slot> Slot* earliest(Slot* a, Slot* b)
{
    if (!a)
        return b;
    return MessageIdBefore(b->MessageId, a->MessageId) ? b : a;
}

// FNV-1a: enough to tell a repeat of a piece from another message's piece under the same id.
std::uint32_t pieceSum(std::span<const std::uint8_t> data)
{
    std::uint32_t h = 2166136261u;
    for (const std::uint8_t b : data)
        h = (h ^ b) * 16777619u;
    return h;
}

void remember(ChannelSlots& ch, const IncomingMessageSlot& slot, std::uint32_t now)
{
    DeliveredMessage d;
    d.MessageId = slot.MessageId;
    d.Tick = now;
    d.PieceCount = slot.PieceCount;
    d.PieceSums.reserve(slot.PieceCount);
    for (std::size_t i = 0; i < slot.PieceCount; ++i)
        d.PieceSums.push_back(pieceSum({slot.Data.data() + i * kPieceDataSize, slot.Lengths[i]}));
    ch.Delivered.push_back(std::move(d));
    if (ch.Delivered.size() > ReliableChannel::kDeliveredMemorySize)
        ch.Delivered.pop_front();
}

void forgetOld(ChannelSlots& ch, std::uint32_t now)
{
    std::erase_if(ch.Delivered, [now](const DeliveredMessage& d) {
        return now - d.Tick > ReliableChannel::kDeliveredMemoryMs;
    });
}

// The id after the message has gone, delivered in turn or given up.
void moveExpectedPast(ChannelSlots& ch, std::uint16_t id)
{
    if (!ch.ExpectedId || !behind(distance(id, *ch.ExpectedId)))
        ch.ExpectedId = static_cast<std::uint16_t>(id + 1);
}

} // namespace

ReliableChannel::ReliableChannel(Engine& engine, MessageTransport& transport, ChannelSpec spec)
    : m_engine(engine)
    , m_transport(transport)
    , m_spec(spec)
{}

int ReliableChannel::queue(const UserIdBytes& peer, std::span<const std::uint8_t> message)
{
    if (message.empty() || message.size() > kMaxMessageLength)
        return 0;
    // Cut before taking the lock; only the id and the numbers are filled in under it.
    std::vector<std::uint8_t> pieces = CutIntoPieces(m_spec.pieceCode, message);

    EngineLockGuard guard(m_engine.lock());
    const LocalUserRecord* me = m_engine.localUser();
    FriendRecord* f = m_engine.friends().find(peer);
    if (!me || !f)
        return 0;
    ChannelSlots& ch = m_spec.slotsOf(*f);
    if (ch.OutCount >= kMessageSlotCount)
        return 0; // refused rather than written past the table
    auto& table = ch.outTable();
    const auto free = std::find_if(table.begin(), table.end(),
                                   [](const OutgoingMessageSlot& s) { return s.InUse != 1; });
    if (free == table.end())
        return 0;

    std::uint16_t& next = m_spec.nextId(*f);
    const std::uint16_t id = next++;
    StampPieces(pieces, id, me->UserNumber, f->UserNumber);
    const std::uint32_t now = m_engine.now();
    *free = OutgoingMessageSlot{1,
                                id,
                                static_cast<std::uint16_t>(PieceCountFor(message.size())),
                                0,
                                now,
                                now,
                                std::move(pieces)};
    ++ch.OutCount;
    m_pending = true;
    return 1;
}

void ReliableChannel::send(const FriendRecord& f, std::span<std::uint8_t> datagram)
{
    // Without a path the datagram counts as sent: a resend request or the drop takes over.
    m_transport.sendToFriend(f, datagram);
}

void ReliableChannel::refreshPending()
{
    FriendTable& friends = m_engine.friends();
    for (std::size_t i = 0; i < friends.FriendCount(); ++i) {
        if (m_spec.slotsOf(friends.at(i)).OutCount != 0) {
            m_pending = true;
            return;
        }
    }
    m_pending = false;
}

void ReliableChannel::sendStep()
{
    EngineLockGuard guard(m_engine.lock());
    FriendTable& friends = m_engine.friends();
    const std::size_t count = friends.FriendCount();
    if (count == 0 || m_engine.serverLinkState() != ServerLinkState::ServerLoggedIn)
        return;
    if (m_sendCursor >= count)
        m_sendCursor = 0;
    const std::uint32_t now = m_engine.now();
    bool dropped = false;

    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t index = (m_sendCursor + k) % count;
        FriendRecord& f = friends.at(index);
        ChannelSlots& ch = m_spec.slotsOf(f);
        if (ch.OutCount == 0)
            continue;

        // First in, first out: the oldest message with pieces to send. A last piece due to be
        // repeated goes first, though: behind a long message being sent (or sent again) a
        // short one whose only piece was lost would otherwise wait its whole way through.
        OutgoingMessageSlot* next = nullptr;
        OutgoingMessageSlot* repeat = nullptr;
        for (OutgoingMessageSlot& slot : ch.outTable()) {
            if (slot.InUse != 1)
                continue;
            if (slot.NextPiece < slot.PieceCount) {
                next = earliest(next, &slot);
            } else if (now - slot.Tick > kUnackedDropMs) {
                slot = OutgoingMessageSlot{};
                --ch.OutCount;
                dropped = true;
            } else if (now - slot.ProbeTick >= kRepeatLastPieceMs) {
                repeat = earliest(repeat, &slot);
            }
        }

        if (repeat)
            next = nullptr;
        OutgoingMessageSlot* chosen = next ? next : repeat;
        if (!chosen)
            continue;
        const std::size_t piece = next ? next->NextPiece : chosen->PieceCount - 1u;
        std::array<std::uint8_t, kPieceSize> buffer{};
        std::memcpy(buffer.data(), chosen->Pieces.data() + piece * kPieceSize, kPieceSize);
        send(f, buffer);
        if (next) {
            ++next->NextPiece;
            next->Tick = now;
        }
        chosen->ProbeTick = now;
        m_sendCursor = index; // its remaining pieces go out before the cursor moves on
        if (dropped)
            refreshPending();
        return;
    }
    m_sendCursor = m_sendCursor + 1 >= count ? 0 : m_sendCursor + 1;
    // Nothing to send: also the case when the friends who had messages left the table.
    refreshPending();
}

FriendRecord* ReliableChannel::acceptFrom(std::uint32_t senderNumber, std::uint32_t receiverNumber,
                                          const sockaddr_in& from)
{
    const LocalUserRecord* me = m_engine.localUser();
    if (!me || me->UserNumber == 0 || receiverNumber != me->UserNumber)
        return nullptr;
    if (m_spec.partnerOnly) {
        const CallPartnerRecord* partner = m_engine.callPartner();
        if (me->CallState != CallState::CallTalking || !partner ||
            partner->UserNumber != senderNumber)
            return nullptr;
    }
    FriendRecord* f = m_engine.friends().findByNumber(senderNumber);
    // Peers name themselves by the numbers they write: his traffic must also come from where
    // his link says he is.
    if (!f || !SameAddress(from, ExpectedSource(*f, m_engine.secondaryServer())))
        return nullptr;
    return f;
}

void ReliableChannel::onPiece(std::span<const std::uint8_t> datagram, const sockaddr_in& from)
{
    const auto piece = ParsePiece(datagram);
    if (!piece)
        return;
    FriendRecord* f = acceptFrom(piece->sender, piece->receiver, from);
    if (!f)
        return;
    // A blocked user's messages are refused: unacknowledged, his sender gives them up.
    if (f->Blocked == 1 || (m_engine.hooks.IsBlocked && m_engine.hooks.IsBlocked(f->UserId)))
        return;
    ChannelSlots& ch = m_spec.slotsOf(*f);
    const std::uint32_t now = m_engine.now();

    const auto delivered =
        std::find_if(ch.Delivered.begin(), ch.Delivered.end(),
                     [&](const DeliveredMessage& d) { return d.MessageId == piece->messageId; });
    if (delivered != ch.Delivered.end() &&
        (delivered->PieceCount != piece->pieceCount ||
         delivered->PieceSums[piece->pieceIndex] != pieceSum(piece->data))) {
        // Another message under an id handed on before: the sender's ids started again.
        ch.Delivered.erase(delivered);
    } else if (delivered != ch.Delivered.end()) {
        // Handed on already: its sender missed the acknowledgement.
        delivered->Tick = now;
        auto ack = BuildCompletionAck(m_spec.ackCode, m_engine.localUser()->UserNumber,
                                      f->UserNumber, piece->messageId);
        send(*f, ack);
        return;
    }

    auto& table = ch.inTable();
    IncomingMessageSlot* slot = nullptr;
    IncomingMessageSlot* free = nullptr;
    for (IncomingMessageSlot& s : table) {
        if (s.InUse == 1 && s.MessageId == piece->messageId) {
            slot = &s;
            break;
        }
        if (s.InUse != 1 && !free)
            free = &s;
    }
    if (slot) {
        if (slot->PieceCount != piece->pieceCount)
            return; // not this message
        // Any piece of a message still held, a repeat included, sets its tries back.
        slot->Tick = now;
        slot->Tries = 0;
    } else {
        if (!free)
            return; // every slot is taken: his next resend brings it again
        slot = free;
        *slot = IncomingMessageSlot{};
        slot->InUse = 1;
        slot->MessageId = piece->messageId;
        slot->PieceCount = piece->pieceCount;
        slot->Tick = now;
        slot->ReceivedMap.assign(piece->pieceCount, 0);
        slot->Lengths.assign(piece->pieceCount, 0);
        slot->Data.assign(static_cast<std::size_t>(piece->pieceCount) * kPieceDataSize, 0);
        ++ch.InCount;
    }
    const std::size_t i = piece->pieceIndex;
    slot->Lengths[i] = static_cast<std::uint16_t>(piece->data.size());
    std::memcpy(slot->Data.data() + i * kPieceDataSize, piece->data.data(), piece->data.size());
    slot->ReceivedMap[i] = 1;
    if (std::all_of(slot->ReceivedMap.begin(), slot->ReceivedMap.end(),
                    [](std::uint8_t b) { return b == 1; }))
        slot->Complete = 1;
}

void ReliableChannel::onAck(std::span<const std::uint8_t> datagram, const sockaddr_in& from)
{
    const auto ack = ParseAck(datagram);
    if (!ack)
        return;
    FriendRecord* f = acceptFrom(ack->sender, ack->receiver, from);
    if (!f)
        return;
    ChannelSlots& ch = m_spec.slotsOf(*f);
    if (ch.OutCount == 0)
        return;
    for (OutgoingMessageSlot& slot : ch.outTable()) {
        if (slot.InUse != 1 || slot.MessageId != ack->messageId)
            continue;
        if (ack->complete) {
            slot = OutgoingMessageSlot{};
            --ch.OutCount;
            refreshPending();
        } else {
            // The whole message again; the received map is not consulted.
            const std::uint32_t now = m_engine.now();
            slot.NextPiece = 0;
            slot.Tick = now;
            slot.ProbeTick = now;
        }
        return;
    }
}

bool ReliableChannel::behindHeldMessage(const ChannelSlots& ch,
                                        const IncomingMessageSlot& slot) const
{
    for (const IncomingMessageSlot& other : ch.In) {
        if (other.InUse == 1 && other.Complete != 1 &&
            MessageIdBefore(other.MessageId, slot.MessageId))
            return true;
    }
    return false;
}

std::uint32_t ReliableChannel::heldProgress(const ChannelSlots& ch,
                                            const IncomingMessageSlot& slot) const
{
    std::uint32_t pieces = 0;
    for (const IncomingMessageSlot& other : ch.In)
        if (other.InUse == 1 && other.Complete != 1 &&
            MessageIdBefore(other.MessageId, slot.MessageId))
            pieces += static_cast<std::uint32_t>(
                std::count(other.ReceivedMap.begin(), other.ReceivedMap.end(), 1));
    return pieces;
}

bool ReliableChannel::afterGap(const ChannelSlots& ch, const IncomingMessageSlot& slot) const
{
    return ch.ExpectedId && ahead(distance(slot.MessageId, *ch.ExpectedId));
}

std::vector<std::uint8_t> ReliableChannel::assemble(const FriendRecord& f,
                                                    const IncomingMessageSlot& slot)
{
    std::vector<std::uint8_t> out;
    if (m_spec.withSenderId) {
        out.resize(32, 0);
        wire::storeWide(std::span<std::uint8_t>(out.data(), 32), UserIdToWide(f.UserId));
    }
    const std::size_t head = out.size();
    for (std::size_t i = 0; i < slot.PieceCount; ++i) {
        const auto* data = slot.Data.data() + i * kPieceDataSize;
        out.insert(out.end(), data, data + slot.Lengths[i]);
    }
    if (out.size() - head > kMaxMessageLength)
        return {}; // 128 full pieces: more than any message can hold
    return out;
}

void ReliableChannel::serveIncoming(FriendRecord& f, std::vector<Delivery>& deliveries)
{
    ChannelSlots& ch = m_spec.slotsOf(f);
    const std::uint32_t now = m_engine.now();
    forgetOld(ch, now);
    auto& table = ch.inTable();
    const std::uint32_t own = m_engine.localUser()->UserNumber;

    auto release = [&](IncomingMessageSlot& slot) {
        slot = IncomingMessageSlot{};
        --ch.InCount;
    };

    // Incomplete messages: ask again, or give up.
    for (IncomingMessageSlot& slot : table) {
        if (slot.InUse != 1 || slot.Complete == 1 || now - slot.Tick < kRequestIntervalMs)
            continue;
        if (++slot.Tries >= kRequestTries) {
            const std::uint16_t id = slot.MessageId;
            release(slot);
            moveExpectedPast(ch, id);
            continue;
        }
        slot.Tick = now;
        auto request =
            BuildResendRequest(m_spec.ackCode, own, f.UserNumber, slot.MessageId, slot.ReceivedMap);
        send(f, request);
    }

    // A complete message behind an older one still being assembled, or behind an id never
    // seen, waits and counts its waits. Once it has waited its last it is handed on all the
    // same (the text is here; dropping it would lose it), taking every older complete one with
    // it so that the order holds among those that are here; an older one that completes
    // later follows at once.
    for (IncomingMessageSlot& slot : table) {
        if (slot.InUse != 1 || slot.Complete != 1)
            continue;
        const bool held = behindHeldMessage(ch, slot);
        if (held) {
            const std::uint32_t progress = heldProgress(ch, slot);
            if (progress != slot.HeldProgress) {
                // The older message is still coming in: that is worth waiting for.
                slot.HeldProgress = progress;
                slot.Tries = 0;
                slot.Tick = now;
                continue;
            }
        }
        if ((held || afterGap(ch, slot)) && slot.Tries < kMaxWaits &&
            now - slot.Tick > kWaitIntervalMs) {
            ++slot.Tries;
            slot.Tick = now;
        }
    }

    for (;;) {
        IncomingMessageSlot* first = nullptr;
        bool overdue = false;
        for (IncomingMessageSlot& slot : table) {
            if (slot.InUse == 1 && slot.Complete == 1) {
                first = earliest(first, &slot);
                overdue = overdue || slot.Tries >= kMaxWaits;
            }
        }
        if (!first || (!overdue && (behindHeldMessage(ch, *first) || afterGap(ch, *first))))
            return;
        const std::uint16_t id = first->MessageId;
        std::vector<std::uint8_t> payload = assemble(f, *first);
        if (!payload.empty())
            remember(ch, *first, now);
        release(*first);
        if (payload.empty())
            continue; // malformed: dropped unacknowledged
        moveExpectedPast(ch, id);
        deliveries.push_back({id, std::move(payload)});
    }
}

void ReliableChannel::completeStep()
{
    std::vector<Delivery> deliveries;
    UserIdBytes friendId{};
    {
        EngineLockGuard guard(m_engine.lock());
        FriendTable& friends = m_engine.friends();
        const std::size_t count = friends.FriendCount();
        if (count == 0 || !m_engine.localUser() ||
            m_engine.serverLinkState() != ServerLinkState::ServerLoggedIn)
            return;
        if (m_completeCursor >= count)
            m_completeCursor = 0;
        FriendRecord* f = nullptr;
        std::size_t index = 0;
        for (std::size_t k = 0; k < count && !f; ++k) {
            index = (m_completeCursor + k) % count;
            if (m_spec.slotsOf(friends.at(index)).InCount != 0)
                f = &friends.at(index);
        }
        if (!f) {
            m_completeCursor = m_completeCursor + 1 >= count ? 0 : m_completeCursor + 1;
            return;
        }
        m_completeCursor = index + 1 >= count ? 0 : index + 1;
        serveIncoming(*f, deliveries);
        friendId = f->UserId;
    }
    if (deliveries.empty())
        return;

    // The main window takes each message synchronously, never while the lock is held.
    for (const Delivery& d : deliveries)
        m_engine.ui().send(m_spec.delivery, d.payload.size(), 0, d.payload);

    EngineLockGuard guard(m_engine.lock());
    const LocalUserRecord* me = m_engine.localUser();
    FriendRecord* f = m_engine.friends().find(friendId);
    if (!me || !f)
        return;
    for (const Delivery& d : deliveries) {
        auto ack = BuildCompletionAck(m_spec.ackCode, me->UserNumber, f->UserNumber, d.messageId);
        send(*f, ack);
    }
}

} // namespace norvelo
