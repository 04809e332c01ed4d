// SPDX-License-Identifier: GPL-3.0-or-later
#include "whiteboard/whiteboard_sync.h"

#include "platform/log.h"

#include <algorithm>

namespace norvelo {

// Carries whiteboard changes both ways between the board and the call partner. Outgoing actions
// are built from the board's current state, encoded and queued on the link; arriving ones are
// decoded, checked against the page limits and applied to the partner's strokes. Both directions
// ask the link whether a call is on at that moment and keep nothing for later. Board and link are
// held by reference and must outlive this object.
WhiteboardSync::WhiteboardSync(PaintBoard& board, BoardLink& link,
                               std::function<void()> enableClear)
    : m_board(board)
    , m_link(link)
    , m_enableClear(std::move(enableClear))
{}

void WhiteboardSync::OnSendBoardAction(int kind)
{
    // Comes before the talking check, so that drawing outside a call enables the button too.
    if (m_enableClear)
        m_enableClear();
    if (!m_link.Talking())
        return;
    WhiteboardAction action;
    action.page = static_cast<std::uint32_t>(m_board.CurrentPage);
    if (kind == kActionVisibleCount) {
        action.kind = static_cast<std::uint32_t>(WhiteboardActionKind::WBA_VISIBLE_COUNT);
        action.count = m_board.currentPage().OwnVisible;
    } else if (kind == kActionStroke) {
        auto stroke = m_board.SerializeLastStroke();
        // Nothing visible to send: an empty stroke action would only be dropped over there.
        if (!stroke)
            return;
        // Replaces the whole action, including the page set above, so the serialized stroke must
        // name its own page.
        action = std::move(*stroke);
    } else {
        action.kind = static_cast<std::uint32_t>(WhiteboardActionKind::WBA_CLEAR);
        action.count = 0;
    }
    const std::vector<std::uint8_t> bytes = EncodeWhiteboardAction(action);
    // An empty encoding is not queued. A failure is only logged, and the action is not tried
    // again.
    if (bytes.empty() || m_link.QueueSyncMessage(bytes) != 1)
        Log(LogLevel::Warning, "whiteboard", "an action could not be queued for the partner");
}

void WhiteboardSync::SendClear(int pagesBefore)
{
    if (m_enableClear)
        m_enableClear();
    if (!m_link.Talking())
        return;
    // A count of 3 clears pages 0, 1 and 2; a count of 0 still clears page 0. One failed page does
    // not stop the rest.
    for (int page = 0; page < std::max(1, pagesBefore); ++page) {
        WhiteboardAction action;
        action.kind = static_cast<std::uint32_t>(WhiteboardActionKind::WBA_CLEAR);
        action.page = static_cast<std::uint32_t>(page);
        if (m_link.QueueSyncMessage(EncodeWhiteboardAction(action)) != 1)
            Log(LogLevel::Warning, "whiteboard", "a clear action could not be queued");
    }
}

void WhiteboardSync::OnBoardActionArrived(std::span<const std::uint8_t> bytes)
{
    // The channel takes actions only from the partner while talking; a call that ended while
    // this one waited to be handled does not draw either.
    if (!m_link.Talking())
        return;
    const auto action = DecodeWhiteboardAction(bytes);
    if (!action)
        return;
    // Without the test for 0 the unsigned subtraction would wrap to 4294967295 and let every page
    // number through.
    const std::uint32_t lastPage = DocPageCount > 0 ? DocPageCount - 1 : 0;
    // The board may hold fewer pages than the document count says, so the page must pass both
    // limits before it is used as an index.
    if (action->page > lastPage || action->page >= static_cast<std::uint32_t>(m_board.PageCount()))
        return;
    const int page = static_cast<int>(action->page);
    switch (static_cast<WhiteboardActionKind>(action->kind)) {
    case WhiteboardActionKind::WBA_VISIBLE_COUNT:
        m_board.SetPeerVisibleCount(page, action->count);
        break;
    case WhiteboardActionKind::WBA_STROKE:
        m_board.ApplyPeerStroke(*action);
        if (m_enableClear)
            m_enableClear();
        break;
    // Any other kind that decodes counts as a clear, as in OnSendBoardAction.
    default:
        m_board.ClearPeerStrokes(page);
        // Set after the strokes are cleared, so the partner's number is the one that stands.
        m_board.page(page).PeerVisible = action->count;
        break;
    }
}

} // namespace norvelo
