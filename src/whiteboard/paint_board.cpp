// SPDX-License-Identifier: GPL-3.0-or-later
#include "whiteboard/paint_board.h"

#include <string>

namespace norvelo {

namespace {

// Adds the scroll position in 64 bits, so the sum cannot overflow int before clampPoint sees it:
// client x 30 with scroll 100 gives 130.
PaintPoint toCanvas(ClientPoint at, ClientPoint scroll)
{
    return clampPoint(std::int64_t{at.x} + scroll.x, std::int64_t{at.y} + scroll.y);
}

bool twoPointTool(int tool)
{
    return tool >= toInt(PaintTool::WaveLine) && tool <= toInt(PaintTool::FillCircle);
}

} // namespace

// The first page must exist before updateUndoButtons, which reads currentPage(). Events are raised
// from here, so the receiver must be able to take calls before the constructor returns.
PaintBoard::PaintBoard(PaintBoardEvents& events, std::filesystem::path pageFolder)
    : m_events(events)
    , m_pageFolder(std::move(pageFolder))
{
    AddFirstPage();
    updateUndoButtons();
}

void PaintBoard::OnToolCommand(int code)
{
    if (isDrawingTool(code)) {
        // A stroke under way keeps its own tool in StrokeTool, so a change here takes effect at
        // the next ButtonDown.
        Tool = code;
        return;
    }
    if (!isUndoCommand(code))
        return;
    PaintPage& p = currentPage();
    switch (static_cast<PaintTool>(code)) {
    case PaintTool::Undo:
        p.Undo();
        if (p.OwnVisible == 0) {
            m_events.EnableBoardButton(false, PaintTool::Undo);
            m_events.EnableBoardButton(false, PaintTool::AllUndo);
        }
        m_events.EnableBoardButton(true, PaintTool::Redo);
        m_events.EnableBoardButton(true, PaintTool::AllRedo);
        break;
    case PaintTool::Redo:
        p.Redo();
        if (p.OwnVisible == p.OwnCount()) {
            m_events.EnableBoardButton(false, PaintTool::Redo);
            m_events.EnableBoardButton(false, PaintTool::AllRedo);
        }
        m_events.EnableBoardButton(true, PaintTool::Undo);
        m_events.EnableBoardButton(true, PaintTool::AllUndo);
        break;
    case PaintTool::AllUndo:
        p.AllUndo();
        enableUndoSide(false, true);
        break;
    case PaintTool::AllRedo:
        p.AllRedo();
        enableUndoSide(true, false);
        break;
    default:
        return;
    }
    m_events.Repaint();
    m_events.SendBoardAction(kActionVisibleCount);
}

void PaintBoard::SetPenWidth(int index)
{
    if (index >= 0 && index < kPenChoices)
        WidthIndex = static_cast<std::uint8_t>(index);
}

void PaintBoard::SetColourIndex(int index)
{
    if (index >= 0 && index < kPenChoices)
        ColourIndex = static_cast<std::uint8_t>(index);
}

std::filesystem::path PaintBoard::pageImagePath(int index) const
{
    return m_pageFolder / ("Norvelo" + std::to_string(index) + ".jpg");
}

bool PaintBoard::LoadPageImage(int index)
{
    if (index < 0 || index >= PageCount())
        return false;
    const bool loaded = Loader.LoadFile(pageImagePath(index)) == 1;
    // Only the page shown holds its image; it is read again each time the page is shown.
    if (index != CurrentPage && CurrentPage < PageCount())
        currentPage().ReleaseBackground();
    if (loaded)
        page(index).SetBackground(LimitDibSize(Loader.TakeDib()));
    else
        page(index).ReleaseBackground();
    // Set only after the release above, which needs currentPage() to still mean the page being
    // left.
    CurrentPage = index;
    updateUndoButtons();
    return loaded;
}

// A count of 0 or less still leaves one blank page, because currentPage() indexes Pages without a
// check.
void PaintBoard::OpenDocumentPages(int n)
{
    DeleteAllPages();
    for (int i = 0; i < n; ++i)
        Pages.push_back(std::make_unique<PaintPage>());
    if (Pages.empty())
        AddFirstPage();
    CurrentPage = 0;
    LoadPageImage(0);
}

// Leaves Pages empty, so a page must be added before currentPage() is used again. Clearing
// StrokeTool makes later moves and releases do nothing, since their stroke went with its page.
void PaintBoard::DeleteAllPages()
{
    StrokeTool = 0;
    WavePoints.clear();
    Pages.clear();
    CurrentPage = 0;
}

void PaintBoard::AddFirstPage()
{
    Pages.push_back(std::make_unique<PaintPage>());
    CurrentPage = 0;
    updateUndoButtons();
}

void PaintBoard::enableUndoSide(bool undo, bool redo)
{
    m_events.EnableBoardButton(undo, PaintTool::Undo);
    m_events.EnableBoardButton(undo, PaintTool::AllUndo);
    m_events.EnableBoardButton(redo, PaintTool::Redo);
    m_events.EnableBoardButton(redo, PaintTool::AllRedo);
}

void PaintBoard::updateUndoButtons()
{
    const PaintPage& p = currentPage();
    // With 2 of 3 own strokes visible both sides are enabled; with 3 of 3 only undo is.
    enableUndoSide(p.OwnVisible != 0, p.OwnVisible != p.OwnCount());
    m_events.Repaint();
}

void PaintBoard::ButtonDown(ClientPoint at, ClientPoint scroll)
{
    if (Tool == 0 || StrokeInProgress())
        return;
    StrokeTool = Tool;
    StrokeIndex =
        currentPage().AddStroke(Tool, ColourIndex, toCanvas(at, scroll), WidthIndex, true);
    // Kept in client coordinates, unlike the point just stored, because wave and straight lines
    // are worked out there and converted on release.
    StartPoint = at;
    WavePoints.clear();
    enableUndoSide(true, false);
    LastPoint = at;
}

void PaintBoard::appendOwnPoint(PaintPoint p)
{
    PaintPage& page = currentPage();
    if (StrokeIndex < 1 || StrokeIndex > page.OwnCount())
        return;
    PaintStroke& s = page.OwnStrokes[static_cast<std::size_t>(StrokeIndex - 1)];
    // At 16379 points an action takes 18 + 4 x 16379 = 65,534 bytes; one more point would make
    // 65,538 and pass the message limit.
    if (s.PointCount() < kMaxStrokePoints) {
        s.AddPoint(p);
        return;
    }
    // Full: this part goes to the partner now and the stroke carries on as a new one from its
    // last point, so no point is lost and no action is too long to send.
    const PaintPoint last = s.Points.back();
    // Must go out before AddStroke, because it stands for the newest stroke, which after the next
    // line is the continuation.
    m_events.SendBoardAction(kActionStroke);
    StrokeIndex = page.AddStroke(StrokeTool, s.Colour, last, s.Width, true);
    page.AddOwnPoint(StrokeIndex, p);
}

// Only brush and pencil add stored points here. The other tools just update LastPoint or
// WavePoints, and ButtonUp stores their result.
void PaintBoard::MouseMove(ClientPoint at, ClientPoint scroll, bool leftOnly)
{
    if (!StrokeInProgress() || !leftOnly || at == LastPoint)
        return;
    switch (static_cast<PaintTool>(StrokeTool)) {
    case PaintTool::Brush:
    case PaintTool::Pencil:
        appendOwnPoint(toCanvas(at, scroll));
        break;
    case PaintTool::WaveLine:
        // Rebuilt from StartPoint on each move, so dragging back shortens the wave.
        WavePoints = MakeWave(StartPoint, at.x, PenWidthTable[WidthIndex]);
        break;
    case PaintTool::Hline:
        // The y stays on the start row: a drag from (10, 20) to (50, 33) gives (50, 20).
        LastPoint = {at.x, StartPoint.y};
        return;
    case PaintTool::Line:
        LastPoint = at;
        return;
    case PaintTool::Vline:
        LastPoint = {StartPoint.x, at.y};
        return;
    default:
        break;
    }
    LastPoint = at;
}

void PaintBoard::ButtonUp(ClientPoint at, ClientPoint scroll)
{
    if (!StrokeInProgress())
        return;
    const int tool = StrokeTool;
    // Cleared before the events go out, so a handler that asks StrokeInProgress() finds the stroke
    // finished; the local copy still selects the case.
    StrokeTool = 0;
    PaintPage& page = currentPage();
    switch (static_cast<PaintTool>(tool)) {
    case PaintTool::WaveLine:
        for (const ClientPoint& w : WavePoints)
            page.AddOwnPoint(StrokeIndex, toCanvas(w, scroll));
        WavePoints.clear();
        break;
    case PaintTool::Hline:
        page.AddOwnPoint(StrokeIndex, toCanvas({at.x, StartPoint.y}, scroll));
        break;
    case PaintTool::Vline:
        page.AddOwnPoint(StrokeIndex, toCanvas({StartPoint.x, at.y}, scroll));
        break;
    default:
        // A tool inside the range gets its end point here; for one outside it the stroke stays as
        // MouseMove left it.
        if (twoPointTool(tool))
            page.AddOwnPoint(StrokeIndex, toCanvas(at, scroll));
        break;
    }
    m_events.Repaint();
    m_events.SendBoardAction(kActionStroke);
}

// Walks from start towards x in fixed steps while y cycles through the offsets 0, a, e, a. A pen
// of 2 from (10, 20) to x 30 has step 6 and gives start, then (10, 20), (16, 23), (22, 25) and
// (28, 23); the next x, 34, is past the end. When x equals start.x the result is start alone.
std::vector<ClientPoint> PaintBoard::MakeWave(ClientPoint start, int x, int penPx)
{
    int step = 3;
    int a = 2;
    int e = 3;
    if (penPx == 2 || penPx == 3) {
        step = 3 * penPx;
        a = 3;
        e = 5;
    } else if (penPx >= 4) {
        step = 3 * penPx;
        a = 4;
        e = 6;
    }
    const int offsets[4] = {0, a, e, a};
    const bool rising = x - start.x > 0;
    std::vector<ClientPoint> points;
    points.push_back(start);
    int x0 = start.x;
    for (int i = 0; rising ? x0 < x : x0 > x; ++i) {
        points.push_back({x0, start.y + offsets[i % 4]});
        x0 += rising ? step : -step;
    }
    return points;
}

std::optional<WhiteboardAction> PaintBoard::SerializeLastStroke() const
{
    const PaintPage& p = currentPage();
    if (p.OwnVisible < 1 || p.OwnVisible > p.OwnCount())
        return std::nullopt;
    // OwnVisible doubles as the 1-based number of the newest visible stroke, so after an undo this
    // takes the last one still shown.
    const PaintStroke& s = p.OwnStrokes[static_cast<std::size_t>(p.OwnVisible - 1)];
    WhiteboardAction a;
    a.kind = static_cast<std::uint32_t>(WhiteboardActionKind::WBA_STROKE);
    a.page = static_cast<std::uint32_t>(CurrentPage);
    a.tool = s.Tool;
    a.colour = s.Colour;
    a.width = s.Width;
    a.points = s.Points;
    return a;
}

bool PaintBoard::ApplyPeerStroke(const WhiteboardAction& a)
{
    // Compared as unsigned, so a page of 0xFFFFFFFF is refused here and cannot become -1 in the
    // cast below.
    if (a.page >= static_cast<std::uint32_t>(PageCount()))
        return false;
    if (a.tool < toInt(PaintTool::Brush) || a.tool > toInt(PaintTool::AllRedo) ||
        a.colour >= kPenChoices || a.width >= kPenChoices || a.points.empty())
        return false;
    PaintPage& p = page(static_cast<int>(a.page));
    const int index = p.AddStroke(a.tool, a.colour, a.points.front(), a.width, false);
    PaintStroke& s = p.PeerStrokes[static_cast<std::size_t>(index - 1)];
    // Replaces the point AddStroke was given, so the first point is not stored twice.
    s.Points.assign(a.points.begin(), a.points.end());
    m_events.Repaint();
    return true;
}

void PaintBoard::SetPeerVisibleCount(int pageIndex, std::int32_t count)
{
    if (pageIndex < 0 || pageIndex >= PageCount())
        return;
    page(pageIndex).PeerVisible = count;
    // The undo buttons follow own strokes alone, so a change on the partner's side needs only a
    // repaint.
    m_events.Repaint();
}

void PaintBoard::ClearPeerStrokes(int pageIndex)
{
    if (pageIndex < 0 || pageIndex >= PageCount())
        return;
    page(pageIndex).ClearPeer();
    m_events.Repaint();
}

} // namespace norvelo
