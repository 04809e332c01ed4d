// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/call_machine.h"
#include "engine/engine.h"
#include "engine/friend_db.h"
#include "engine/nat_test.h"
#include "engine/peer_links.h"
#include "engine/reliable_messages.h"
#include "friends/block_list.h"
#include "media/audio_backend.h"
#include "media/engine_voice_link.h"
#include "media/sound_player.h"
#include "media/video_capture.h"
#include "media/video_engine.h"
#include "media/voice_audio_engine.h"
#include "media/voice_codec.h"
#include "media/voice_message_player.h"
#include "media/voice_recording.h"
#include "serverlink/server_link.h"
#include "transfer/doc_fetch.h"
#include "transfer/doc_list_broadcast.h"
#include "transfer/file_transfer.h"

#include <array>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace norvelo {

// The engine's configuration for this run: the server addresses (NORVELO_SERVER1/2 or the
// compiled-in ones) and the local UDP port. NORVELO_UDP_PORT overrides the port, so that two
// clients can run side by side on one machine (0 takes any free port). Nothing, with `error` set,
// when a variable cannot be read.
std::optional<EngineConfig> EngineConfigFromEnvironment(std::string* error);

// Steps of the start-up and shut-down that belong to the video, printer and audio parts. An
// empty step is skipped, so a part that is not there yet leaves its place in the order.
struct ComponentSteps {
    std::function<void()> RegisterCaptureLibrary;
    std::function<void()> InitVideoSettings;
    std::function<void()> InstallVirtualPrinter;
    std::function<void()> AllocVideoBuffer;
    std::function<int()> CreateCaptureObject; // the number of cameras found
    std::function<void()> ResetVideoSendState;

    std::function<void()> CloseVideoWindows;
    std::function<void()> ResetVideoSettings;
    std::function<void()> FreeVideoCapture;
    std::function<void()> StopPlayback;
};

// What a client is made of that differs between the program, the tests and the lab.
struct ClientOptions {
    EngineConfig config;
    // Where fdb.dat and the other files of the user live.
    std::filesystem::path dataFolder;
    // The voice path's devices; without one, NORVELO_AUDIO chooses (PortAudio by default).
    std::unique_ptr<AudioBackend> audio;
    // Where the notification sounds go; without one, the output that goes with NORVELO_AUDIO.
    std::unique_ptr<SoundOutput> soundOutput;
    // The folder of the default sound files; empty: beside the executable.
    std::filesystem::path soundFolder;
    // The user's switch and file of each notification sound: calling, being called, away,
    // call ended, text message, urgent message. An empty file is the default one.
    struct NotificationSound {
        bool on = true;
        std::filesystem::path file;
    };
    std::array<NotificationSound, 6> sounds{
        {{true, {}}, {true, {}}, {true, {}}, {true, {}}, {false, {}}, {true, {}}}};
    // Incoming calls are answered at once.
    bool autoAnswer = false;
    // The camera; without one, NORVELO_VIDEO chooses (V4L2 by default).
    std::unique_ptr<VideoCapture> capture;
    // Without the command link the client runs only its UDP side (the lab's NAT-only runs).
    bool commandLink = true;
};

// The client assembled without windows: the engine with the command link, the NAT test, the
// peer links, calls with their voice and video, the reliable messages, the file transfers, the
// friend database, the voice codec module and the notification sounds. The program puts its
// windows on it; the integration tests and the lab's headless client use it as it is.
class Client {
public:
    Client(ClientOptions options, Reactor& reactor, UiSink& ui, const Clock& clock);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    Engine& engine() { return *m_engine; }
    // Only with `commandLink` set.
    ServerLink& serverLink() { return *m_link; }
    bool hasServerLink() const { return m_link != nullptr; }
    NatTest& natTest() { return *m_nat; }
    PeerLinks& peerLinks() { return *m_links; }
    FriendDb& friendDb() { return m_friendDb; }
    // Where the user's files live (fdb.dat, the call log, ...).
    const std::filesystem::path& dataFolder() const { return m_dataFolder; }
    // Changes that must agree with the friend records' Blocked flags are made under EngineLock.
    BlockList& blockList() { return m_blockList; }
    SoundPlayer& sounds() { return *m_sounds; }
    VoiceCodec& codec() { return m_codec; }
    CallMachine& calls() { return *m_calls; }
    ReliableMessages& messages() { return *m_messages; }
    FileTransfer& transfers() { return *m_transfers; }
    // The own shared-document list sent to friends, and the lists they publish.
    DocListBroadcast& docLists() { return *m_docLists; }
    // Fetching friends' documents (into "WbFRDir" in the data folder) and sending ours.
    DocumentFetch& documentFetch() { return *m_documentFetch; }
    VoiceAudioEngine& voice() { return *m_voice; }
    // The recording of the call partner's voice, fed by the voice receive path; interface thread.
    VoiceRecorder& recorder() { return m_recorder; }
    // The player of recordings, on the voice engine while no call's audio runs.
    VoiceMessagePlayer& player() { return *m_player; }
    // "RDir" in the data folder: a folder of recordings per peer.
    const std::filesystem::path& recordingsFolder() const { return m_recordingsFolder; }
    VideoEngine& video() { return *m_video; }
    // The video windows' step of the shut-down is theirs; the others are the video engine's.
    ComponentSteps steps;

    // ---- Interface thread.
    // In the start order: codec, capture library, video settings, friend database, printer,
    // video buffer, engine threads, capture object, video sender.
    void startComponents();
    int cameraCount() const { return m_cameras; }
    int startNetwork();
    // The engine side of the shut-down, in this order: the threads, then the friend database is
    // saved, the video windows and settings, the server link, the capture and the voice audio.
    void stopEngine();
    // The last of the shut-down, after the relay's end is closed: playback and the codec
    // module.
    void stopPlaybackAndCodec();
    bool stopped() const { return m_stopped; }

    // ---- Any thread.
    // The notification sounds and the auto-answer switch as the user's options now say; they
    // hold from the next sound and the next call on.
    void setNotificationSounds(const std::array<ClientOptions::NotificationSound, 6>& sounds);
    void setAutoAnswer(bool on) { m_autoAnswer = on; }
    // Each sound's switch and the file it plays (the default one where none was chosen).
    std::array<ClientOptions::NotificationSound, 6> notificationSounds() const;
    bool autoAnswer() const { return m_autoAnswer; }

    // ---- Interface thread; take EngineLock.
    std::optional<int> presenceChoice();
    void setPresenceChoice(int choice);
    CallState callState();
    void setCallState(CallState state);
    std::u16string partnerId();
    std::u16string ownId();

private:
    // Writes fdb.dat now, as the table stands (interface thread).
    void saveFriendsNow();

    // First, so that they go last: the engine's hooks point at them.
    std::unique_ptr<SoundPlayer> m_sounds;
    mutable std::mutex m_soundChoiceMutex;
    std::array<ClientOptions::NotificationSound, 6> m_soundChoices;
    std::atomic<bool> m_autoAnswer{false};
    BlockList m_blockList;
    // Before the engine and the voice engine, whose hook and tap point at it.
    VoiceRecorder m_recorder;
    std::filesystem::path m_recordingsFolder;
    std::unique_ptr<Engine> m_engine;
    std::unique_ptr<ServerLink> m_link;
    std::unique_ptr<NatTest> m_nat;
    std::unique_ptr<PeerLinks> m_links;
    std::unique_ptr<CallMachine> m_calls;
    std::unique_ptr<ReliableMessages> m_messages;
    std::unique_ptr<FileTransfer> m_transfers;
    std::unique_ptr<DocListBroadcast> m_docLists;
    std::unique_ptr<DocumentFetch> m_documentFetch;
    FriendDb m_friendDb;
    VoiceCodec m_codec;
    std::unique_ptr<AudioBackend> m_audio;
    std::filesystem::path m_soundFolder;
    std::filesystem::path m_dataFolder;
    Reactor& m_reactor;
    Reactor::Id m_friendSave = 0;
    std::unique_ptr<EngineVoiceLink> m_voiceLink;
    std::unique_ptr<VoiceAudioEngine> m_voice;
    std::unique_ptr<VoiceMessagePlayer> m_player;
    std::unique_ptr<VideoCapture> m_capture;
    std::unique_ptr<VideoEngine> m_video;
    int m_cameras = 0;
    bool m_started = false;
    bool m_stopped = false;
};

} // namespace norvelo
