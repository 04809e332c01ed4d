// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The whiteboard canvas without its window: the pages of the document shown, the current tool,
// pen and colour, and the stroke being drawn from button-down to button-up. The canvas widget
// feeds it mouse input in client coordinates with its scroll positions and paints from it.
// Interface thread only.

#include "whiteboard/dib_image.h"
#include "whiteboard/paint_page.h"
#include "whiteboard/whiteboard_action.h"

#include <filesystem>
#include <memory>
#include <vector>

namespace norvelo {

// What the canvas tells the window that holds it.
class PaintBoardEvents {
public:
    virtual ~PaintBoardEvents() = default;
    // Enable or disable the tool-bar button of an undo command (215..218).
    virtual void EnableBoardButton(bool enable, PaintTool command) = 0;
    // A whiteboard action to send to the partner: 0 the visible count, 1 the newest stroke.
    virtual void SendBoardAction(int kind) = 0;
    // The board changed and must be painted again.
    virtual void Repaint() = 0;
};

struct ClientPoint {
    int x = 0;
    int y = 0;
    bool operator==(const ClientPoint&) const = default;
};

// Kind of the board actions the canvas asks for.
inline constexpr int kActionVisibleCount = 0;
inline constexpr int kActionStroke = 1;

class PaintBoard {
public:
    // The most points one stroke action can carry: 18 + 4n bytes stay within a reliable
    // message of 65,535 bytes. A longer brush or pencil stroke is cut there and goes on as a
    // new stroke from its last point.
    static constexpr std::size_t kMaxStrokePoints = 16379;

    // pageFolder: where the page images "Norvelo<N>.jpg" of the open document lie.
    PaintBoard(PaintBoardEvents& events, std::filesystem::path pageFolder);

    // --- commands
    void OnToolCommand(int code);
    void SetPenWidth(int index);
    void SetColourIndex(int index);
    // Shows page `index` with its image. A page whose image is missing or does not decode is
    // still shown, blank, so that strokes never go to a page other than the one shown; false
    // then. False and no change for a page the board does not have.
    bool LoadPageImage(int index);
    void OpenDocumentPages(int n);
    void DeleteAllPages();
    void AddFirstPage();

    // --- mouse, in client coordinates with the current scroll positions
    void ButtonDown(ClientPoint at, ClientPoint scroll);
    // leftOnly: the left button is the only button or modifier held.
    void MouseMove(ClientPoint at, ClientPoint scroll, bool leftOnly);
    void ButtonUp(ClientPoint at, ClientPoint scroll);

    // --- the action side
    // The stroke action of the newest visible own stroke of the current page; none when the
    // page has no visible own stroke.
    std::optional<WhiteboardAction> SerializeLastStroke() const;
    // A received stroke: added to the page's partner strokes unless its page, tool (205..218),
    // colour, width or point count is out of range; false then.
    bool ApplyPeerStroke(const WhiteboardAction& stroke);
    void SetPeerVisibleCount(int page, std::int32_t count);
    void ClearPeerStrokes(int page);

    // --- state
    int PageCount() const { return static_cast<int>(Pages.size()); }
    PaintPage& page(int i) { return *Pages[static_cast<std::size_t>(i)]; }
    const PaintPage& page(int i) const { return *Pages[static_cast<std::size_t>(i)]; }
    PaintPage& currentPage() { return page(CurrentPage); }
    const PaintPage& currentPage() const { return page(CurrentPage); }
    bool StrokeInProgress() const { return StrokeTool != 0; }
    // The wave points of a wave line from `start` towards x, for a pen of `penPx` pixels.
    static std::vector<ClientPoint> MakeWave(ClientPoint start, int x, int penPx);

    std::vector<std::unique_ptr<PaintPage>> Pages;
    CDibImage Loader;
    std::int32_t CurrentPage = 0;
    std::int32_t StrokeTool = 0;
    std::uint8_t WidthIndex = 0;
    std::uint8_t ColourIndex = 0;
    ClientPoint StartPoint;
    std::int32_t StrokeIndex = 0;
    std::vector<ClientPoint> WavePoints;
    std::int32_t Tool = toInt(PaintTool::Brush);
    ClientPoint LastPoint;

private:
    void updateUndoButtons();
    void enableUndoSide(bool undo, bool redo);
    void appendOwnPoint(PaintPoint p);
    std::filesystem::path pageImagePath(int index) const;

    PaintBoardEvents& m_events;
    std::filesystem::path m_pageFolder;
};

} // namespace norvelo
