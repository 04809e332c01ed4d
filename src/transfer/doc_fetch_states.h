// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The states of fetching a friend's document (the requester, FriendRecord::WbRecvState) and of
// sending one to a friend (the owner, FriendRecord::WbSendState), and what the requester's
// window is shown.

#include "protocol/peer_datagrams.h"

#include <cstdint>
#include <string>

namespace norvelo {

enum class DocFetchState : std::uint32_t {
    Idle = 0,
    Ask = 1,
    WaitOpenReply = 2,
    NeedPassword = 3,
    NoPassword = 4,
    WaitPasswordInput = 5,
    SendPassword = 6,
    WaitPasswordReply = 7,
    PasswordOk = 8,
    RequestAfterPassword = 9,
    RequestOpen = 10,
    WaitInfo = 11,
    InfoReceived = 12,
    WaitFirstBlock = 13,
    FirstBlock = 14,
    Receiving = 15,
    Received = 16,
    SendDone = 17,
    WaitDoneSent = 18,
    Cleanup = 20,
};

enum class DocSendState : std::uint32_t {
    Idle = 0,
    Open = 1,
    NextWindow = 2,
    Sending = 3,
    Sent = 7,
    DoneReceived = 8,
    Cleanup = 9,
};

// The status line of the fetch window.
enum class FetchStatus {
    Waiting = 0,
    Receiving = 1,
    Error = 2,
    Received = 3,
    PasswordWanted = 4,
    PasswordRefused = 5,
};

// What a fetch shows. Called from the File Trans thread and the dispatcher without EngineLock;
// an implementation hands the calls on to the windows' thread.
class DocFetchView {
public:
    virtual ~DocFetchView() = default;
    virtual void showFetchStatus(const UserIdBytes& peer, FetchStatus status) = 0;
    // The document being fetched: its title, and its size once the owner told it (0 before).
    virtual void showFetchDocument(const UserIdBytes& peer, const std::u16string& title,
                                   std::uint32_t size) = 0;
    virtual void showFetchProgress(const UserIdBytes& peer, int percent) = 0;
    // The fetch is over: the window closes (a complete copy is in the friend's folder).
    virtual void fetchEnded(const UserIdBytes& peer, bool complete) = 0;
};

} // namespace norvelo
