// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/client.h"

#include "engine/user_id.h"
#include "media/portaudio_backend.h"
#include "platform/data_folder.h"
#include "platform/log.h"
#include "serverlink/tcp_transport.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace norvelo {

namespace {

// Builds the engine and the parts that work on it, connects them through the engine's hooks and
// the `steps` callbacks, and takes them through start-up and shut-down. The constructor installs
// the parts but starts no engine thread; startComponents() loads the codec and the friend table
// and then starts the threads, and startNetwork() hands over to the engine. The way down is
// stopEngine() followed by stopPlaybackAndCodec(), which the destructor runs itself for a client
// that was started and not stopped. m_started and m_stopped make startComponents() and
// stopEngine() work once only. Engine records are read and written under EngineLock, the sound
// choices under their own mutex.
constexpr const char* kTag = "client";
constexpr std::chrono::milliseconds kFriendSaveDelay{2000};

void run(const std::function<void()>& step)
{
    if (step)
        step();
}

} // namespace

std::optional<EngineConfig> EngineConfigFromEnvironment(std::string* error)
{
    auto servers = LoadServerAddressesFromEnvironment(error);
    if (!servers)
        return std::nullopt;
    EngineConfig config;
    config.servers = *servers;
    // An empty variable counts as unset and leaves the config's default port in place.
    if (const char* port = std::getenv("NORVELO_UDP_PORT"); port && *port) {
        unsigned value = 0;
        const char* end = port + std::strlen(port);
        const auto [p, ec] = std::from_chars(port, end, value);
        // The whole text must be a number that fits 16 bits: "5000" passes, "5000x" stops before
        // the end, "70000" is above 65535, and "-1" fails since from_chars takes no minus sign for
        // an unsigned value.
        if (ec != std::errc{} || p != end || value > 65535) {
            if (error)
                *error = std::string("NORVELO_UDP_PORT is not a port: ") + port;
            return std::nullopt;
        }
        config.nPort = static_cast<std::uint16_t>(value);
    }
    return config;
}

Client::Client(ClientOptions options, Reactor& reactor, UiSink& ui, const Clock& clock)
    : m_blockList(options.dataFolder / "Norvelo.blk")
    , m_recordingsFolder(RecordingsFolder(options.dataFolder))
    , m_engine(std::make_unique<Engine>(std::move(options.config), reactor, ui, clock))
    , m_friendDb(options.dataFolder / "fdb.dat")
    , m_soundFolder(options.soundFolder.empty() ? ExecutableFolder() : options.soundFolder)
    , m_dataFolder(options.dataFolder)
    , m_reactor(reactor)
{
    // Without the command link m_link stays null, so callers ask hasServerLink() before they use
    // serverLink().
    if (options.commandLink) {
        m_link = std::make_unique<ServerLink>(*m_engine, std::make_unique<TcpTransport>(reactor));
        m_link->install();
    }
    m_nat = std::make_unique<NatTest>(*m_engine);
    m_nat->install();
    m_links = std::make_unique<PeerLinks>(*m_engine);
    m_links->install();
    m_calls = std::make_unique<CallMachine>(*m_engine);
    m_calls->install();
    m_messages = std::make_unique<ReliableMessages>(*m_engine);
    m_messages->install();
    m_transfers = std::make_unique<FileTransfer>(*m_engine);
    m_transfers->install();
    m_docLists = std::make_unique<DocListBroadcast>(*m_engine);
    m_docLists->install();
    // An empty data folder is passed on as empty; joining the name to it would give a relative
    // "WbFRDir" in the working directory.
    m_documentFetch = std::make_unique<DocumentFetch>(
        *m_engine, m_dataFolder.empty() ? m_dataFolder : m_dataFolder / "WbFRDir");
    m_documentFetch->install();

    // Calls, messages, notices and file offers of a blocked user are refused by asking here.
    // Without a data folder (some tests) the list lives in memory only.
    if (!options.dataFolder.empty() && m_blockList.load() == BlockList::LoadResult::Unreadable)
        Log(LogLevel::Warning, kTag, "Norvelo.blk cannot be read; no user is blocked for now");
    // The hook holds a bare pointer to the list, which works because m_blockList is declared
    // before m_engine and so is destroyed after it.
    m_engine->hooks.IsBlocked = [list = &m_blockList](const UserIdBytes& id) {
        return list->isBlocked(id);
    };

    // A backend given in the options wins, then the one NORVELO_AUDIO names. A bad setting ends in
    // the null backend, so m_audio is set on each path and can be dereferenced below.
    if (options.audio) {
        m_audio = std::move(options.audio);
    } else if (auto audio = audioBackendFromEnvironment()) {
        m_audio = std::move(audio.value());
    } else {
        Log(LogLevel::Error, kTag,
            "NORVELO_AUDIO: " + audio.error().message + "; calls are silent");
        m_audio = std::move(makeAudioBackend("null").value());
    }
    // Without a sound card the run goes on silent, saying so once instead of failing at every
    // call and every notification sound.
    bool silent = false;
    // Only a PortAudio backend is probed for an output device. The swap has to come before the
    // voice engine is built, since that is handed *m_audio.
    if (dynamic_cast<PortAudioBackend*>(m_audio.get()) && !PortAudioHasOutputDevice()) {
        std::fprintf(stderr, "norvelo: no sound device found; running without sound\n");
        m_audio = std::move(makeAudioBackend("null").value());
        silent = true;
    }
    // The link and the voice engine need each other: the link is built first, the engine gets a
    // reference to it, and attach() then closes the circle.
    m_voiceLink = std::make_unique<EngineVoiceLink>(*m_engine, *m_calls);
    m_voice = std::make_unique<VoiceAudioEngine>(*m_audio, m_codec, *m_voiceLink);
    m_voiceLink->attach(*m_voice);
    m_voice->setInputFailureHandler([this](const std::string& why) {
        Log(LogLevel::Warning, kTag, "no microphone: " + why);
        // The hook is looked up when the failure happens, so it may be set after this constructor
        // has run, or not at all.
        if (m_engine->hooks.MicrophoneFailed)
            m_engine->hooks.MicrophoneFailed();
    });
    // Only the partner's voice is recorded, frame by frame as the receive path plays it.
    m_voice->setRecordingTap(
        [recorder = &m_recorder](std::span<const std::uint8_t, kCodecFrameBytes> frame) {
            recorder->append(frame);
        });
    m_engine->hooks.IsCallRecording = [recorder = &m_recorder] { return recorder->active(); };

    // Recordings play on the voice engine between calls; a call starting closes the message.
    m_player = std::make_unique<VoiceMessagePlayer>(
        *m_voice, [this] { return m_started && !m_stopped; },
        [e = m_engine.get()] { return e->IsCallAudioActive() == 1; },
        [e = m_engine.get()] { e->ui().post(UiMsg::WM_PLAYER_CHANGED, 0, 0); });
    m_player->setStartedListener([e = m_engine.get()] { e->playbackStarted(); });
    m_engine->hooks.PlaybackPlaying = [p = m_player.get()] { return p->isPlaying(); };
    m_engine->hooks.PlaybackPump = [p = m_player.get()] { p->PlaybackPump(); };
    m_engine->hooks.IsPlaybackActive = [p = m_player.get()] { return p->IsPlaybackActive(); };
    m_engine->hooks.StopPlayback = [p = m_player.get()] { p->StopPlayback(); };
    // The same stop is reachable in two ways: the engine calls it through its hook, and
    // stopPlaybackAndCodec() runs it as a shut-down step.
    steps.StopPlayback = [p = m_player.get()] { p->StopPlayback(); };

    if (options.capture) {
        m_capture = std::move(options.capture);
    } else {
        ChosenCapture chosen = videoCaptureFromEnvironment();
        if (!chosen.status.empty())
            Log(LogLevel::Warning, kTag, "video: " + chosen.status);
        m_capture = std::move(chosen.capture);
    }
    m_video = std::make_unique<VideoEngine>(*m_engine, *m_calls, *m_capture);
    m_video->install();
    steps.InitVideoSettings = [v = m_video.get()] { v->InitVideoSettings(); };
    steps.AllocVideoBuffer = [v = m_video.get()] { v->AllocVideoBuffer(); };
    steps.CreateCaptureObject = [v = m_video.get()] { return v->CreateCaptureObject(); };
    steps.ResetVideoSendState = [v = m_video.get()] { v->ResetVideoSendState(); };
    steps.ResetVideoSettings = [v = m_video.get()] { v->ResetVideoSettings(); };
    steps.FreeVideoCapture = [v = m_video.get()] { v->FreeVideoCapture(); };

    // Notification sounds: the user's own switches and files, a default file beside the
    // executable where none is set. The options may change them while the engine runs.
    setNotificationSounds(options.sounds);
    m_autoAnswer = options.autoAnswer;
    // A hook that is already set is kept. Ours reads the atomic at each call, so setAutoAnswer()
    // needs no rewiring.
    if (!m_engine->hooks.AutoAnswerOn)
        m_engine->hooks.AutoAnswerOn = [this] { return m_autoAnswer.load(); };

    if (!options.soundOutput) {
        const char* audioSpec = std::getenv("NORVELO_AUDIO");
        // When the missing sound card was found above, the notification sounds go to "null" as
        // well, whatever NORVELO_AUDIO says.
        options.soundOutput = soundOutputFor(silent ? "null" : audioSpec ? audioSpec : "");
    }
    m_sounds = std::make_unique<SoundPlayer>(std::move(options.soundOutput));
    // Plays one of the six sounds, by its place in the options, unless it is switched off.
    auto play = [this](std::size_t sound, bool loop) {
        ClientOptions::NotificationSound choice;
        {
            // The choice is copied under the mutex and played after its release, so a change of
            // options never waits for the player.
            std::lock_guard lock(m_soundChoiceMutex);
            choice = m_soundChoices[sound];
        }
        if (!choice.on)
            return;
        if (auto ok = m_sounds->play(choice.file.string(), loop); !ok)
            Log(LogLevel::Warning, kTag, "sound not played: " + ok.error().message);
    };
    // Engine threads or the interface thread, without EngineLock: the player takes its own.
    m_engine->hooks.PlaySound = [play](EngineHooks::SoundKind kind) {
        // The numbers are places in m_soundChoices and must keep the order of kDefaultFiles. The
        // two call signals loop until StopSound; the others play once.
        switch (kind) {
        case EngineHooks::SoundKind::Ringing:
            play(0, true);
            break;
        case EngineHooks::SoundKind::Incoming:
            play(1, true);
            break;
        case EngineHooks::SoundKind::Away:
            play(2, false);
            break;
        case EngineHooks::SoundKind::Ended:
            play(3, false);
            break;
        }
    };
    m_engine->hooks.StopSound = [player = m_sounds.get()] { player->stop(); };
    m_engine->hooks.PlayChatSound = [play](EngineHooks::ChatSound sound) {
        play(sound == EngineHooks::ChatSound::Text ? 4 : 5, false);
    };

    // A friend added or removed is on disk shortly after, not only at an orderly end: a crash
    // or a lost session must not take him with it. Changes close together make one write.
    m_engine->hooks.FriendsChanged = [this] {
        // A pending timer is not restarted; it takes later changes with it. Changes at 0 s and 1.5
        // s are both in the write at 2 s, and one at 2.5 s sets a new timer. An id of 0 means that
        // none is pending.
        if (m_friendSave || m_stopped)
            return;
        m_friendSave = m_reactor.singleShot(kFriendSaveDelay, [this] {
            // Cleared before the write, so that a later change can set a timer again.
            m_friendSave = 0;
            saveFriendsNow();
        });
    };
}

void Client::setNotificationSounds(const std::array<ClientOptions::NotificationSound, 6>& sounds)
{
    static constexpr const char* kDefaultFiles[] = {"tcall.wav",   "fcall.wav", "already.wav",
                                                    "telstop.wav", "rtxt.wav",  "Alame.wav"};
    // The new set is built before the lock is taken, so the mutex covers just the move. An entry
    // without a file gets the default at the same index: entry 3 becomes telstop.wav in the sound
    // folder.
    std::array<ClientOptions::NotificationSound, 6> choices;
    for (std::size_t i = 0; i < choices.size(); ++i)
        choices[i] = {sounds[i].on,
                      sounds[i].file.empty() ? m_soundFolder / kDefaultFiles[i] : sounds[i].file};
    std::lock_guard lock(m_soundChoiceMutex);
    m_soundChoices = std::move(choices);
}

std::array<ClientOptions::NotificationSound, 6> Client::notificationSounds() const
{
    std::lock_guard lock(m_soundChoiceMutex);
    return m_soundChoices;
}

void Client::saveFriendsNow()
{
    std::vector<FriendRecord> records;
    {
        // The table is copied under EngineLock and written after its release, so the engine does
        // not wait for the disk.
        EngineLockGuard guard(m_engine->lock());
        records = m_engine->friends().snapshot();
    }
    if (!m_friendDb.WriteFriendDb(std::move(records)))
        Log(LogLevel::Error, kTag, "fdb.dat not saved: " + m_friendDb.lastError());
}

Client::~Client()
{
    // The timer's callback uses this object, so it must not fire once destruction has begun.
    if (m_friendSave) {
        m_reactor.cancelTimer(m_friendSave);
        m_friendSave = 0;
    }
    if (m_started && !m_stopped) {
        stopEngine();
        stopPlaybackAndCodec();
    }
    // The engine's threads and socket go before the parts whose steps they run: a thread that
    // overran the stop's bound is waited for, since its step reaches into them.
    m_engine->StopEngineThreads();
    m_engine->JoinEngineThreads();
    m_engine->CloseUdpSocket();
}

void Client::startComponents()
{
    if (m_started)
        return;
    m_started = true;
    // A missing codec is logged and the start goes on; messages and transfers do not depend on it
    // here.
    if (!m_codec.LoadCodecLibrary())
        Log(LogLevel::Warning, kTag, "the voice codec module is missing; calls carry no voice");
    run(steps.RegisterCaptureLibrary);
    run(steps.InitVideoSettings);
    {
        // The table is filled before StartEngineThreads(), so the threads find the saved friends
        // from their first step.
        EngineLockGuard guard(m_engine->lock());
        m_friendDb.OpenFriendDb(m_engine->friends());
    }
    if (!m_friendDb.lastError().empty())
        Log(LogLevel::Warning, kTag, m_friendDb.lastError());
    run(steps.InstallVirtualPrinter);
    run(steps.AllocVideoBuffer);
    m_engine->StartEngineThreads();
    // An empty step counts as no cameras.
    m_cameras = steps.CreateCaptureObject ? steps.CreateCaptureObject() : 0;
    run(steps.ResetVideoSendState);
}

int Client::startNetwork()
{
    return m_engine->StartNetwork();
}

void Client::stopEngine()
{
    if (m_stopped)
        return;
    // Set before anything is torn down: from here on FriendsChanged schedules no more writes.
    m_stopped = true;
    if (m_friendSave) {
        // The delayed write is dropped because the full save below covers its changes.
        m_reactor.cancelTimer(m_friendSave);
        m_friendSave = 0;
    }
    m_engine->StopEngineThreads();
    {
        // The lock is still needed here, as a thread may have overrun the bounded stop.
        EngineLockGuard guard(m_engine->lock());
        if (!m_friendDb.SaveFriendDb(m_engine->friends()))
            Log(LogLevel::Error, kTag, "fdb.dat not saved: " + m_friendDb.lastError());
    }
    run(steps.CloseVideoWindows);
    run(steps.ResetVideoSettings);
    m_engine->ShutdownServerLink();
    run(steps.FreeVideoCapture);
    m_voice->StopVoiceAudio();
}

void Client::stopPlaybackAndCodec()
{
    // Playback runs on the voice engine, which was built on m_codec, so it has to end before the
    // codec is unloaded.
    run(steps.StopPlayback);
    m_codec.unload();
}

std::optional<int> Client::presenceChoice()
{
    EngineLockGuard guard(m_engine->lock());
    const LocalUserRecord* me = m_engine->localUser();
    // No local user record gives no value, which callers can tell from a choice of 0.
    if (!me)
        return std::nullopt;
    return static_cast<int>(me->PresenceChoice);
}

void Client::setPresenceChoice(int choice)
{
    EngineLockGuard guard(m_engine->lock());
    // Without a local user record the choice is dropped silently.
    if (LocalUserRecord* me = m_engine->localUser())
        me->PresenceChoice = static_cast<std::uint32_t>(choice);
}

CallState Client::callState()
{
    EngineLockGuard guard(m_engine->lock());
    const LocalUserRecord* me = m_engine->localUser();
    // Without a local user record the state reads as idle.
    return me ? me->CallState : CallState::CallIdle;
}

void Client::setCallState(CallState state)
{
    EngineLockGuard guard(m_engine->lock());
    // Stores the field only; no CallMachine step is run from here.
    if (LocalUserRecord* me = m_engine->localUser())
        me->CallState = state;
}

std::u16string Client::partnerId()
{
    EngineLockGuard guard(m_engine->lock());
    const CallPartnerRecord* p = m_engine->callPartner();
    // The id is converted to a string of its own under the lock, so the result stays valid when
    // the partner record changes. No partner gives an empty string.
    return p ? UserIdToWide(p->UserId) : std::u16string();
}

std::u16string Client::ownId()
{
    EngineLockGuard guard(m_engine->lock());
    const LocalUserRecord* me = m_engine->localUser();
    return me ? UserIdToWide(me->UserId) : std::u16string();
}

} // namespace norvelo
