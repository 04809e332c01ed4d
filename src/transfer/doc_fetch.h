// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Fetching a friend's shared whiteboard document, and sending ours to friends who fetch them.
//
// The requester asks whether the document is open or protected, sends the password its user
// types for a protected one, asks for the document, learns its size, says it is ready and
// receives the document file as blocks, which it keeps as "wbfrN.ffr" in the friend's folder;
// a complete copy replaces earlier copies with the same title. The owner answers from its own
// published documents, checks a typed password against the document's verifier (with a
// growing wait after repeated refusals), and sends one document at a time with the document
// block sender.
//
// Threads: the File Trans thread steps both sides, the F thread repeats the requests, the
// dispatcher takes the replies on the interface thread, the windows call in from there. All of
// them hold EngineLock while they touch the state.

#include "engine/engine.h"
#include "transfer/block_receiver.h"
#include "transfer/block_sender.h"
#include "transfer/doc_fetch_states.h"
#include "transfer/part_file.h"
#include "transfer/shared_documents.h"

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace norvelo {

class DocumentFetch {
public:
    // The owner's send ends when the requester does not say it is done within this time.
    static constexpr std::uint32_t kSentTimeoutMs = 15000;
    // A fetch that receives no block for this long has lost its owner.
    static constexpr std::uint32_t kReceiveIdleMs = 30000;
    // Refused passwords a friend may try at once; after them one try per wait, the wait
    // doubling from kFirstPasswordWaitMs.
    static constexpr int kFreeRefusals = 3;
    static constexpr std::uint32_t kFirstPasswordWaitMs = 5000;
    // Repeats of one try within this time get the answer the try got.
    static constexpr std::uint32_t kRepeatWindowMs = 10000;
    // Received copies are wbfr0.ffr to wbfr999.ffr.
    static constexpr int kMaxReceivedFiles = 1000;

    // receivedRoot: the folder that holds a folder of received copies per friend ("WbFRDir").
    DocumentFetch(Engine& engine, std::filesystem::path receivedRoot);
    ~DocumentFetch();
    DocumentFetch(const DocumentFetch&) = delete;
    DocumentFetch& operator=(const DocumentFetch&) = delete;

    // Fills the File Trans steps, registers the receive cases and the five retry actions.
    // Before the engine's threads start; the object outlives them.
    void install();
    // The own documents and the fetch windows; either may be set later, or again.
    void setDocuments(SharedDocuments* documents) { m_documents = documents; }
    void setView(DocFetchView* view) { m_view = view; }

    // The folder of a friend's received copies; empty for an id that cannot name a folder.
    std::filesystem::path folderOf(std::u16string_view peerId) const;

    // ---- Interface thread; each takes EngineLock.
    enum class StartResult { Started, NotAFriend, BadId, Busy, BadTitle };
    // Starts fetching the friend's document with that title.
    StartResult startFetch(std::u16string_view peerId, std::u16string_view title);
    // The password typed in the fetch window; false unless the fetch waits for one and the
    // password is 1 to 15 digits and lower-case letters.
    bool enterPassword(std::u16string_view peerId, std::u16string_view password);
    // The fetch window was closed: the fetch ends and an incomplete copy is deleted.
    void cancelFetch(std::u16string_view peerId);
    DocFetchState fetchState(std::u16string_view peerId);
    DocSendState sendState(std::u16string_view peerId);

    // ---- File Trans thread.
    void StepDocFetch();
    void StepDocSender();

    // ---- Receive cases: interface thread, EngineLock held, receiver number already ours.
    void onShareOpen(const Received& r);
    void onPassword(const Received& r, EngineLockGuard& guard);
    void onDocRequest(const Received& r);
    void onDocReady(const Received& r);
    void onDocBlockAck(const Received& r);
    void onDocDone(const Received& r);
    void onShareOpenReply(const Received& r);
    void onPasswordReply(const Received& r);
    void onDocInfo(const Received& r);
    void onDocBlock(const Received& r);

    // Where the control datagrams go; the engine's routing unless a test says.
    using Send = std::function<void(const FriendRecord&, std::span<std::uint8_t>)>;
    void setSend(Send send) { m_send = std::move(send); }

private:
    struct Fetch;
    struct Serve;
    struct Shown;

    FriendRecord* source(const Received& r);
    FriendRecord* sharingFriend(const Received& r);
    Fetch* fetchOf(const FriendRecord& f);
    void send(const FriendRecord& f, std::span<std::uint8_t> datagram);
    void sendHeader(MsgCode code, const FriendRecord& f);
    void endServe(Serve& s, FriendRecord* f);
    void transferStopped();
    void show(Shown& shown);
    void stepFetch(Fetch& fetch, FriendRecord& f, Shown& shown);

    Engine& m_engine;
    std::filesystem::path m_receivedRoot;
    std::atomic<SharedDocuments*> m_documents{nullptr};
    std::atomic<DocFetchView*> m_view{nullptr};
    std::unique_ptr<BlockLink> m_link;
    Send m_send;

    // ---- EngineLock held for all below. Keyed by the friend's id.
    std::map<std::string, std::unique_ptr<Fetch>> m_fetches;
    std::map<std::string, std::unique_ptr<Serve>> m_serves;
    std::string m_sending; // whose document is being sent; empty for none
    std::size_t m_fetchTurn = 0;
};

} // namespace norvelo
