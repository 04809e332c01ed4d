// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "protocol/peer_datagrams.h"

#include <functional>
#include <span>
#include <string_view>

namespace norvelo {

// The steps the engine's threads run on behalf of the other subsystems. Each subsystem fills
// its own before the threads start; a step left empty does nothing. Steps run on the thread
// named beside them, without EngineLock held unless said.
struct EngineHooks {
    // F thread, one per tick in rotation.
    std::function<void()> StepCall;
    std::function<void()> StepPeerLinkA;
    std::function<void()> StepPeerLinkB;

    // CP thread.
    std::function<void()> StepNatTest;
    std::function<bool()> TextSenderHasWork;
    std::function<void()> SendTextPieces;
    std::function<void()> CompleteTextMessages;
    std::function<bool()> SyncSenderHasWork;
    std::function<void()> SendSyncPieces;
    std::function<void()> CompleteSyncMessages;
    std::function<void()> SendDocListChunks;
    std::function<void()> ResendDocListChunks;
    std::function<void()> CompleteDocListChunks;
    std::function<void()> StopVoicePlaybackIfAsked;

    // SB and RB threads.
    std::function<void()> SendVideoPiece;
    std::function<bool()> CaptureVideoFrame;
    std::function<void()> ShowNextVideoFrame;
    std::function<void()> StepVideo;

    // File Trans thread: the transfer steps, each run while its busy flag is set, and the
    // rebuild of the own shared-document list (true when there is a list to cut).
    std::function<void()> StepFileSend;
    std::function<void()> StepFileReceive;
    std::function<void()> StepDocSend;
    std::function<void()> StepDocFetch;
    std::function<bool()> RebuildDocList;
    std::function<void()> CutDocList;

    // Playback thread. While PlaybackPlaying answers false the thread waits without waking;
    // whoever starts a message playing calls Engine::playbackStarted().
    std::function<bool()> PlaybackPlaying;
    std::function<void()> PlaybackPump;

    // A friend's link came up or was lost: his shared-document list is shown anew. Interface
    // or F thread, EngineLock not held.
    std::function<void(const UserIdBytes&)> RefreshFriendDocList;

    // The user's friends changed (one added, made a friend or removed). Interface thread,
    // EngineLock not held.
    std::function<void()> FriendsChanged;

    // The block list: whether a user is blocked. Any thread, EngineLock held.
    std::function<bool(const UserIdBytes&)> IsBlocked;

    // The command link (interface thread): start the library and connect to the first server;
    // false when the attempt could not start. Stop it for good at shut-down.
    std::function<bool()> ServerLinkStart;
    std::function<void()> ServerLinkShutdown;
    std::function<void()> StopReconnectTimer;
    // Any thread: commands to the server. The friend requests look the friend up themselves
    // (taking EngineLock) and do nothing when he is not in the table.
    std::function<void()> SendServerKeepAlive;
    std::function<void(const UserIdBytes&)> RequestFriendInfo;
    std::function<void(std::uint32_t friendNumber)> QueryFriendNatType;
    std::function<void(const UserIdBytes&)> RequestDirectConnect;
    std::function<void(const UserIdBytes&)> RequestRelayConnect;

    // The video sender's pending piece for an FD_WRITE of VideoPiece (interface thread).
    std::function<void()> SendPendingVideoPiece;

    // A message box for the user (English texts of thread failures). Any thread.
    std::function<void(std::string_view)> ShowError;
    // The microphone did not open at a voice start; the call goes on without sending. Any
    // thread; it must not wait for the interface thread.
    std::function<void()> MicrophoneFailed;

    // Reliable messages. Windows queue a chat message or a whiteboard action: 1 when it was
    // filed for sending, 0 when refused. Any thread, EngineLock not held.
    std::function<int(std::u16string_view ownId, std::u16string_view peerId,
                      std::span<const std::uint8_t> bytes)>
        QueueTextMessage;
    std::function<int(const UserIdBytes& ownId, const UserIdBytes& partnerId,
                      std::span<const std::uint8_t> bytes)>
        QueueSyncMessage;

    // Calls. What the call machine asks of the shell, the sound player and the voice engine.
    // F or interface thread, EngineLock not held.
    enum class SoundKind { Ringing, Incoming, Away, Ended };
    // Ringing (the caller's calling tone) and Incoming (being called) loop until StopSound;
    // the others play once. The shell honours the user's sound switches and chosen files.
    std::function<void(SoundKind)> PlaySound;
    std::function<void()> StopSound;
    // The voice engine's StartVoiceAudio and StopVoiceAudio.
    std::function<int()> StartVoiceAudio;
    std::function<int()> StopVoiceAudio;
    // The voice-message player: whether a message is playing, and stopping it.
    std::function<bool()> IsPlaybackActive;
    std::function<void()> StopPlayback;
    // Whether the other party's voice is being recorded.
    std::function<bool()> IsCallRecording;
    // The auto-answer setting.
    std::function<bool()> AutoAnswerOn;
    // Shows the main window and restores it without taking the focus (a call is ringing).
    std::function<void()> ShowMainWindowInactive;

    // Chat. The chat window's sounds: a text message arrived, an urgent notice arrived. They
    // play once and asynchronously, a later one cutting off one still playing; the shell
    // honours the user's sound switches and chosen files. Interface thread.
    enum class ChatSound { Text, Urgent };
    std::function<void(ChatSound)> PlayChatSound;
};

} // namespace norvelo
