// SPDX-License-Identifier: GPL-3.0-or-later
#include "friends/ui/block_list_feature.h"

#include "client/client.h"
#include "controls/control_ids.h"
#include "controls/custom_status_bar.h"
#include "engine/engine_lock.h"
#include "friends/block_list.h"
#include "platform/log.h"
#include "shell/norvelo_dlg.h"

namespace norvelo {

namespace {

// Joins the block list to the main window and acts as the store that the block-list dialog edits.
// A menu command opens the dialog, whose edits come back through addBlockedId and removeBlockedId;
// a window message toggles the selected user instead. Both ways try to load the list first and
// write the file only after a real change. Edits from the dialog reach the friend records when
// ApplyBlockList runs after it closes.
constexpr const char* kTag = "blocklist";

QString saveFailedText(UiLanguage lang)
{
    switch (lang) {
    case UiLanguage::Chinese:
        return QStringLiteral("无法保存阻止列表");
    case UiLanguage::English:
        return QStringLiteral("The block list could not be saved");
    default:
        return QStringLiteral("ブロックリストを保存できませんでした");
    }
}

} // namespace

BlockListFeature::BlockListFeature(CNorveloDlg& window, Client& client)
    : m_window(window)
    , m_engine(client.engine())
    , m_list(client.blockList())
{}

std::vector<UiMsg> BlockListFeature::handledMessages() const
{
    return {UiMsg::WM_BLOCK_SELECTED};
}

std::vector<int> BlockListFeature::handledCommands() const
{
    return {toInt(CommandId::ManageBlocked)};
}

std::intptr_t BlockListFeature::handleUiMessage(const UiMessage& message)
{
    // The 1 below means that the message was taken, even if no user was selected and nothing was
    // toggled.
    if (message.msg != UiMsg::WM_BLOCK_SELECTED)
        return 0;
    OnBlockSelected();
    return 1;
}

void BlockListFeature::handleCommand(int commandId)
{
    if (commandId == toInt(CommandId::ManageBlocked))
        OnBlockList();
}

bool BlockListFeature::ensureLoaded()
{
    if (m_list.loaded())
        return true;
    // Only Unreadable counts as a failure; every other load result leaves a list that can be used.
    // A failure is tried again on the next call.
    if (m_list.load() != BlockList::LoadResult::Unreadable)
        return true;
    Log(LogLevel::Warning, kTag, m_list.path().string() + " cannot be read");
    return false;
}

void BlockListFeature::OnBlockList()
{
    ensureLoaded();
    CBlockListDialog dlg(*this, &m_window);
    dlg.SetLanguage(m_window.language());
    // exec returns only when the dialog has closed, so the records are updated once for all edits
    // together.
    dlg.exec();
    ApplyBlockList(m_engine, m_list);
}

BlockToggle BlockListFeature::OnBlockSelected()
{
    ensureLoaded();
    const std::u16string id = m_window.GetSelectedUserId();
    // With no id there is nothing to toggle, and the file is not written.
    if (id.empty())
        return BlockToggle::NoRecord;
    const BlockToggle done = ToggleBlockedUser(m_engine, m_list, id);
    if (done != BlockToggle::NoRecord)
        save();
    return done;
}

std::vector<std::u16string> BlockListFeature::blockedIds() const
{
    return m_list.entries();
}

BlockList::AddResult BlockListFeature::addBlockedId(std::u16string_view id)
{
    // Declared outside the block so that the guard ends before save(): the lock covers the change
    // in memory, not the file write or the status bar.
    BlockList::AddResult added;
    {
        EngineLockGuard guard(m_engine.lock());
        added = m_list.add(id);
    }
    // Any other result left nothing new to write, so the file is not touched.
    if (added == BlockList::AddResult::Added)
        save();
    return added;
}

void BlockListFeature::removeBlockedId(std::u16string_view id)
{
    bool removed;
    {
        EngineLockGuard guard(m_engine.lock());
        removed = m_list.remove(id);
    }
    // Removing an id that was not listed causes no write.
    if (removed)
        save();
}

void BlockListFeature::save()
{
    // The list in memory keeps the change either way; only the file may lag behind.
    std::string error;
    if (m_list.save(&error))
        return;
    Log(LogLevel::Error, kTag, "Norvelo.blk not saved: " + error);
    // The window may have no status bar; the failure is then told in the log alone.
    if (m_window.statusBarCtrl())
        m_window.statusBarCtrl()->setStatusText(saveFailedText(m_window.language()));
}

} // namespace norvelo
