// SPDX-License-Identifier: GPL-3.0-or-later
// The periodic work of the engine's threads and the CP thread's interface steps.
#include "engine/engine.h"
#include "engine/user_id.h"
#include "res/string_ids.h"
#include "res/strings.h"

namespace norvelo {

namespace {

// A hook left empty counts as a step that does nothing; calling an empty std::function would throw
// std::bad_function_call.
void run(const std::function<void()>& step)
{
    if (step)
        step();
}

} // namespace

// Retries run on every tick, then one of three hooks by rotation, so at 30 ms a tick each hook
// comes round about every 90 ms. Without a local user nothing runs and the rotation stays where it
// is.
void Engine::FThreadTick()
{
    {
        // The guard covers only this check, because the hooks below are run without EngineLock.
        EngineLockGuard guard(m_lock);
        if (!m_localUser)
            return;
    }
    ProcessRetries();
    switch (FThreadRotation) {
    case 0:
        run(hooks.StepCall);
        break;
    case 1:
        run(hooks.StepPeerLinkA);
        break;
    default:
        run(hooks.StepPeerLinkB);
        break;
    }
    FThreadRotation = FThreadRotation >= 2 ? 0 : FThreadRotation + 1;
}

void Engine::FThreadOnEvent()
{
    // The delete is taken before the add, so when both mailboxes are filled the removal is applied
    // first.
    if (const auto id = FriendDeleteRequest.take()) {
        EngineLockGuard guard(m_lock);
        m_friends.DeleteFriendRecord(*id);
    }
    if (const auto id = FriendAddRequest.take()) {
        EngineLockGuard guard(m_lock);
        m_friends.AddFriendRecord(*id, hooks.IsBlocked);
    }
}

void Engine::CpThreadTick()
{
    switch (CpThreadRotation) {
    case 0:
        UpdateCallButtons();
        break;
    case 1:
        RequestUiRefresh();
        break;
    case 2:
        UpdatePresenceWord();
        break;
    default:
        run(hooks.StepNatTest);
        break;
    }
    // Four steps at 50 ms a tick: each comes round about every 200 ms.
    CpThreadRotation = CpThreadRotation >= 3 ? 0 : CpThreadRotation + 1;

    // Sending and completing alternate, each on every second tick. The toggle flips even when
    // there was nothing to send, so completion is never held up by an idle sender.
    if (TextChannelToggle == 0) {
        if (hooks.TextSenderHasWork && hooks.TextSenderHasWork())
            run(hooks.SendTextPieces);
    } else {
        run(hooks.CompleteTextMessages);
    }
    TextChannelToggle ^= 1;

    if (SyncChannelToggle == 0) {
        if (hooks.SyncSenderHasWork && hooks.SyncSenderHasWork())
            run(hooks.SendSyncPieces);
    } else {
        run(hooks.CompleteSyncMessages);
    }
    SyncChannelToggle ^= 1;

    bool chunksReady = false;
    {
        // ChunksReady is copied under the lock and acted on after its release, since the hooks
        // must not run with it held.
        EngineLockGuard guard(m_lock);
        chunksReady = m_localUser && m_localUser->ChunksReady == 1;
    }
    switch (DocListRotation) {
    case 0:
        if (chunksReady)
            run(hooks.SendDocListChunks);
        break;
    case 1:
        if (chunksReady)
            run(hooks.ResendDocListChunks);
        break;
    default:
        run(hooks.CompleteDocListChunks);
        break;
    }
    DocListRotation = DocListRotation >= 2 ? 0 : DocListRotation + 1;
}

void Engine::RbThreadTick()
{
    {
        EngineLockGuard guard(m_lock);
        if (!m_localUser)
            return;
    }
    RbTickCounter += 10;
    // The counter passes 100 on the eleventh tick (110), so a frame is shown about every 110 ms.
    if (RbTickCounter > 100) {
        RbTickCounter = 0;
        run(hooks.ShowNextVideoFrame);
    }
    if (VideoActive == 1)
        run(hooks.StepVideo);
}

void Engine::SbThreadTick()
{
    {
        EngineLockGuard guard(m_lock);
        if (!m_localUser || m_localUser->CallState != CallState::CallTalking)
            return;
    }
    if (MyVideoOn != 1 || PartnerWantsVideo != 1)
        return;
    // A pending frame goes out piece by piece first; a new one is captured only when none is
    // pending.
    if (FramePending == 1)
        run(hooks.SendVideoPiece);
    else if (hooks.CaptureVideoFrame)
        NewFrameStarted = hooks.CaptureVideoFrame() ? 1 : 0;
}

void Engine::FileTransTick()
{
    {
        EngineLockGuard guard(m_lock);
        if (!m_localUser)
            return;
    }
    // The four transfers are independent: one tick steps every one whose flag is set.
    if (FileSendBusy)
        run(hooks.StepFileSend);
    if (FileRecvBusy)
        run(hooks.StepFileReceive);
    if (DocSendBusy)
        run(hooks.StepDocSend);
    if (DocRecvBusy)
        run(hooks.StepDocFetch);
}

void Engine::FileTransOnEvent()
{
    bool rebuild = false;
    {
        EngineLockGuard guard(m_lock);
        if (m_localUser && m_localUser->ListChanged == 1) {
            // Cleared under the lock before the rebuild, so a change made during the rebuild sets
            // the flag again and is not lost.
            m_localUser->ListChanged = 0;
            rebuild = true;
        }
    }
    if (rebuild && hooks.RebuildDocList && hooks.RebuildDocList())
        run(hooks.CutDocList);
    if (FileSendBusy || FileRecvBusy || DocSendBusy || DocRecvBusy)
        setFileTransPeriod(std::chrono::milliseconds(1));
}

void Engine::RequestUiRefresh()
{
    // This send waits for the interface thread, so callers must not hold EngineLock.
    ui().send(UiMsg::WM_REFRESH_FRIEND_LIST, 0, 0);
}

void Engine::UpdatePresenceWord()
{
    EngineLockGuard guard(m_lock);
    if (!m_localUser)
        return;
    const bool video = MyVideoOn == 1;
    // Video adds 2 to choices 1 and 2, giving 3 and 4; choice 0 stays 0 whatever the camera does,
    // and an unknown choice leaves Presence as it was.
    switch (m_localUser->PresenceChoice) {
    case 0:
        m_localUser->Presence = 0;
        break;
    case 1:
        m_localUser->Presence = video ? 3 : 1;
        break;
    case 2:
        m_localUser->Presence = video ? 4 : 2;
        break;
    default:
        break;
    }
}

void Engine::UpdateCallButtons()
{
    std::uint32_t presenceChoice = 0;
    CallState callState = CallState::CallReset;
    {
        EngineLockGuard guard(m_lock);
        if (!m_retryAllocated || !m_localUser)
            return;
        presenceChoice = m_localUser->PresenceChoice;
        callState = m_localUser->CallState;
    }

    // An empty optional means leave that button alone, as for a call state not listed below.
    std::optional<bool> call;
    std::optional<bool> stop;
    if (presenceChoice == 0) {
        call = false;
        stop = false;
    } else {
        switch (callState) {
        case CallState::CallReset:
            call = false;
            stop = false;
            break;
        case CallState::CallIdle:
            if (CallTargetSource == 1) {
                call = true;
            } else {
                // Without a friend row as target, the combo must hold text other than its hint in
                // the current language.
                std::u16string text;
                {
                    std::lock_guard lock(m_comboMutex);
                    text = m_callComboText.substr(0, 32);
                }
                call =
                    !text.empty() && text != Strings::getUtf16(string_id::kCallBoxHint,
                                                               uiLanguageFromInt(EngineLanguage));
            }
            stop = false;
            break;
        case CallState::CallDial:
        case CallState::CallWaitLink:
        case CallState::CallRingOut:
        case CallState::CallAccepted:
        case CallState::CallTalking:
            call = false;
            stop = true;
            break;
        case CallState::CallIncoming:
        case CallState::CallRingIn:
            call = true;
            stop = true;
            break;
        default:
            break;
        }
    }

    // Only a change is sent, and never while holding the lock.
    if (call && CallButtonEnabled.exchange(*call ? 1 : 0) != (*call ? 1 : 0))
        ui().send(UiMsg::WM_ENABLE_CALL_BUTTON, *call ? 1 : 0, 0);
    // The exchange stores the new state and returns the old. Going from CallIdle to CallDial, stop
    // turns true, the exchange returns 0 and a 1 is sent; on the next pass it returns 1 and
    // nothing is sent.
    if (stop && StopButtonEnabled.exchange(*stop ? 1 : 0) != (*stop ? 1 : 0))
        ui().send(UiMsg::WM_ENABLE_STOP_BUTTON, *stop ? 1 : 0, 0);
}

} // namespace norvelo
