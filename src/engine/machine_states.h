// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The states of the engine's machines. Their numbers are what the records hold and what the
// friend database stores, so each enumerator keeps its value.

#include <cstdint>
#include <iosfwd>

namespace norvelo {

// The command link and the login, kept beside the retry table. Engine machines act only at
// ServerLoggedIn; the numbers rise along the way there, so `<` reads "not yet logged in".
enum class ServerLinkState : std::uint32_t {
    ServerInit = 1,
    ServerConnectFailed = 2, // the connect failed; the link tries again later
    ServerLost = 3,
    ServerConnecting = 4,
    ServerUp = 5,
    ServerAccountReplied = 6,
    ServerLoginSent = 7,
    ServerLoggedIn = 8,
};

// The classification of the address translation in front of this client (NatTest).
enum class NatTestState : std::uint32_t {
    EchoSent = 0,              // address echo sent, waiting for its reply
    EchoDiffers = 1,           // the echoed public address differs from the local one
    ChangeAddressRunning = 2,  // asking the server to answer from its other address
    EchoMatches = 3,           // the echoed address and port are the local ones
    ChangeAddressTimedOut = 5, // no answer from the other address
    PortTestRunning = 6,       // asking the second server which port it sees
    SamePort = 7,              // the second server saw the first one's port
    ChangePortRunning = 8,     // asking the server to answer from another port
    ChangeAddressAnswered = 10,
    ResultSet = 20, // NatType known; the test's resends are still to be removed
    Finished = 21,  // links, calls and NAT-type answers may go ahead
};

// Link machine A of a friend record: the side that starts a link (PeerLinks).
enum class PeerLinkStateA : std::uint32_t {
    Unvisited = 0, // a record the machine has not visited yet
    Reset = 1,
    AskFriendInfo = 3,
    WaitFriendInfo = 4,
    AskNatType = 5,
    WaitNatType = 6,
    ProbeLan = 7,
    WaitLanProbe = 8,
    FoundOnLan = 9,
    AskDirect = 10,
    AskRelay = 11,
    WaitRelayReady = 12,
    RelayReady = 13,           // starts the relayed keep-alive handshake
    WaitRelayedKeepAlive = 14, // for the friend's first relayed keep-alive
    RelayedKeepAliveSeen = 15,
    LinkARelayed = 16,      // up through the relay
    WaitDirectConnect = 17, // for the server's reply to the direct attempt
    StartProbing = 18,      // the server told both sides of the attempt
    Probing = 19,           // hole punching until both probe flags are set
    ProbesAnswered = 20,
    LinkADirect = 21, // up over the LAN or directly
};

// Link machine B of a friend record: the side the server tells of the friend's attempts.
enum class PeerLinkStateB : std::uint32_t {
    Unvisited = 0,
    Reset = 1,
    RelayOnlyIdle = 2, // idle; only a relay is possible
    DirectIdle = 22,   // idle; a direct path is allowed
    StartProbing = 23, // the server forwarded the friend's direct attempt
    Probing = 24,
    LinkBDirect = 25,    // up over the LAN or directly
    RelayRequested = 26, // the server forwarded the friend's relay request
    RelaySetupSent = 27,
    RelaySetupAnswered = 28,
    WaitRelayedKeepAlive = 29,
    RelayedKeepAliveSeen = 30,
    LinkBRelayed = 31, // up through the relay
};

// The voice call (CallMachine).
enum class CallState : std::uint32_t {
    CallReset = 1,    // end the current call and return to idle
    CallIdle = 2,     // no call; an incoming request rings
    CallDial = 3,     // the user called g_DialledUserId
    CallWaitLink = 4, // the callee was added to the table; waiting for his link
    CallRingOut = 7,  // call requests going out, calling sound playing
    CallAccepted = 8, // the callee accepted
    CallTalking = 9,  // voice audio running
    CallRemoteHangUp = 10,
    CallLocalHangUp = 11,
    CallIncoming = 14,  // a call request arrived while idle
    CallRingIn = 15,    // ringing, waiting for the user
    CallAnswer = 16,    // the user answered
    CallAnswering = 17, // acceptances going out
    CallStart = 18,     // the callee is linked and the partner record filled
};

// Where the user's watching of the call partner's video stands (VideoEngine).
enum class VideoState : std::uint32_t {
    None = 0,
    WindowOpened = 1,        // the user opened the contact's video window
    Requesting = 2,          // VideoRequest is being repeated
    FirstPiece = 3,          // the first piece arrived
    Arriving = 4,            // video arriving, requests ended
    ClosedWhileArriving = 5, // the window closed while video arrived
    Stopping = 6,            // VideoStop is being repeated
    StopConfirmed = 10,      // stop confirmed, or the window closed before any piece
    Finished = 11,
};

// Each state as its number, for logs and test failures.
std::ostream& operator<<(std::ostream& out, ServerLinkState state);
std::ostream& operator<<(std::ostream& out, NatTestState state);
std::ostream& operator<<(std::ostream& out, PeerLinkStateA state);
std::ostream& operator<<(std::ostream& out, PeerLinkStateB state);
std::ostream& operator<<(std::ostream& out, CallState state);
std::ostream& operator<<(std::ostream& out, VideoState state);

} // namespace norvelo
