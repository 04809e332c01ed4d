// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/reliable_messages.h"

#include "engine/engine.h"
#include "engine/user_id.h"

namespace norvelo {

namespace {

// Pieces and acknowledgements go only over an established path.
class EngineTransport final : public MessageTransport {
public:
    explicit EngineTransport(Engine& engine)
        : m_engine(engine)
    {}
    bool sendToFriend(const FriendRecord& f, std::span<std::uint8_t> datagram) override
    {
        return m_engine.sendToFriend(f, FriendTraffic::Established, datagram);
    }

private:
    Engine& m_engine;
};

// A given transport wins and own stays empty. Otherwise the new EngineTransport is stored in own,
// so the returned reference is valid only as long as own keeps that object.
MessageTransport& chooseTransport(Engine& engine, MessageTransport* given,
                                  std::unique_ptr<MessageTransport>& own)
{
    if (given)
        return *given;
    own = std::make_unique<EngineTransport>(engine);
    return *own;
}

// The two flags are withSenderId and partnerOnly: any friend's text is accepted, and assemble()
// puts 32 bytes of sender id in front, so a 10-byte text is delivered as 42 bytes.
const ChannelSpec kTextSpec{MsgCode::TextPiece,
                            MsgCode::TextAck,
                            UiMsg::WM_TEXT_MESSAGE_ARRIVED,
                            true,
                            false,
                            [](FriendRecord& f) -> ChannelSlots& { return f.Messages.Text; },
                            [](FriendRecord& f) -> std::uint16_t& { return f.NextTextMessageId; }};

// The flags are reversed here: acceptFrom() drops pieces and acknowledgements unless a call is in
// the talking state and the sender is the call partner, and the payload is delivered without an
// id.
const ChannelSpec kSyncSpec{
    MsgCode::SyncPiece,
    MsgCode::SyncAck,
    UiMsg::WM_BOARD_ACTION_ARRIVED,
    false,
    true,
    [](FriendRecord& f) -> ChannelSlots& { return f.Messages.Sync; },
    [](FriendRecord& f) -> std::uint16_t& { return f.NextActionMessageId; }};

} // namespace

// With no transport given, initialising m_text fills m_ownTransport and m_sync then dereferences
// it. Members are initialised in declaration order, so the class must declare m_ownTransport
// first, then m_text, then m_sync.
ReliableMessages::ReliableMessages(Engine& engine, MessageTransport* transport)
    : m_engine(engine)
    , m_text(engine, chooseTransport(engine, transport, m_ownTransport), kTextSpec)
    , m_sync(engine, transport ? *transport : *m_ownTransport, kSyncSpec)
{}

ReliableMessages::~ReliableMessages() = default;

// Every hook and receive case captures this, so the object must outlive their use by the engine.
void ReliableMessages::install()
{
    EngineHooks& h = m_engine.hooks;
    h.TextSenderHasWork = [this] { return textSenderHasWork(); };
    h.SendTextPieces = [this] { SendTextPieces(); };
    h.CompleteTextMessages = [this] { CompleteTextMessages(); };
    h.SyncSenderHasWork = [this] { return syncSenderHasWork(); };
    h.SendSyncPieces = [this] { SendSyncPieces(); };
    h.CompleteSyncMessages = [this] { CompleteSyncMessages(); };
    h.QueueTextMessage = [this](std::u16string_view own, std::u16string_view peer,
                                std::span<const std::uint8_t> bytes) {
        return QueueTextMessage(own, peer, bytes);
    };
    h.QueueSyncMessage = [this](const UserIdBytes& own, const UserIdBytes& partner,
                                std::span<const std::uint8_t> bytes) {
        return QueueSyncMessage(own, partner, bytes);
    };
    for (const MsgCode code :
         {MsgCode::TextPiece, MsgCode::TextAck, MsgCode::SyncPiece, MsgCode::SyncAck}) {
        m_engine.registerReceiveCase(
            code, [this](const Received& r, EngineLockGuard&) { onDatagram(r.data, r.from); });
    }
}

// The own id is ignored, since queue() stamps the sender's number from the local user record. An
// over-long peer id gives 0, the same result as queue()'s refusals.
int ReliableMessages::QueueTextMessage(std::u16string_view, std::u16string_view peerId,
                                       std::span<const std::uint8_t> bytes)
{
    if (peerId.size() > kUserIdMaxLength)
        return 0;
    UserIdBytes peer{};
    WideToUserId(peerId, peer);
    return m_text.queue(peer, bytes);
}

// The call state is not checked here: partnerOnly is applied on receipt, so queue() files the
// message for any user in the friend table.
int ReliableMessages::QueueSyncMessage(const UserIdBytes&, const UserIdBytes& partnerId,
                                       std::span<const std::uint8_t> bytes)
{
    return m_sync.queue(partnerId, bytes);
}

void ReliableMessages::onDatagram(std::span<const std::uint8_t> datagram, const sockaddr_in& from)
{
    // onPiece() and onAck() rely on the lock being held while they change the slots.
    EngineLockGuard guard(m_engine.lock());
    // Each channel numbers its messages separately, so an acknowledgement must reach its own
    // channel: text message 5 and sync message 5 can be outstanding together.
    switch (static_cast<MsgCode>(DatagramCode(datagram))) {
    case MsgCode::TextPiece:
        m_text.onPiece(datagram, from);
        break;
    case MsgCode::TextAck:
        m_text.onAck(datagram, from);
        break;
    case MsgCode::SyncPiece:
        m_sync.onPiece(datagram, from);
        break;
    case MsgCode::SyncAck:
        m_sync.onAck(datagram, from);
        break;
    default:
        break;
    }
}

} // namespace norvelo
