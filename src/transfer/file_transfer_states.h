// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace norvelo {

// The sending side of a file transfer. Stored in LocalUserRecord::FileSendState.
enum class FileSendState : std::uint32_t {
    None = 0, // nothing was sent yet in this run
    Offer = 1,
    WaitAccept = 2,
    Accepted = 3,
    Open = 4,
    NextWindow = 5,
    Sending = 6,
    CloseRequested = 7,
    WaitEndAck = 8,
    Sent = 9,
    PeerEnded = 10,
    Cleanup = 11,
    Idle = 12,
};

// The receiving side. Stored in LocalUserRecord::FileRecvState.
enum class FileRecvState : std::uint32_t {
    None = 0,
    Offered = 1,
    Asking = 2,
    SaveChosen = 3,
    WaitData = 4,
    FirstData = 5,
    Receiving = 6,
    Received = 7,
    SenderEnded = 8,
    CancelRequested = 9,
    WaitEndAck = 10,
    Cleanup = 11,
    Idle = 12,
};

// The status lines of the two windows.
enum class SendStatus { Sending = 1, Error = 2, Sent = 3 };
enum class RecvStatus { Preparing = 0, Receiving = 1, Error = 2, Received = 3 };

// What the transfers show. Called from the File Trans thread without EngineLock; an
// implementation hands the calls on to the windows' thread.
class FileTransferView {
public:
    virtual ~FileTransferView() = default;
    virtual void showSendStatus(SendStatus status) = 0;
    virtual void showSendProgress(int percent) = 0;
    virtual void showRecvStatus(RecvStatus status) = 0;
    virtual void showRecvProgress(int percent) = 0;
};

} // namespace norvelo
