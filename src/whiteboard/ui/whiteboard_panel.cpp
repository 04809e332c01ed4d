// SPDX-License-Identifier: GPL-3.0-or-later
#include "whiteboard/ui/whiteboard_panel.h"

#include "whiteboard/ui/color_menu.h"
#include "whiteboard/ui/paint_static.h"
#include "whiteboard/ui/paint_tool_bar.h"

namespace norvelo {

// Connects a canvas, a tool bar and the WhiteboardSync that keeps the partner's board alike, and
// holds the page count of the document shown. Commands from the bar go to the canvas; the canvas
// answers with button states for the bar and with board actions that m_sync sends, while arriving
// actions are handed to m_sync. The canvas must exist before m_sync, which works on its board. The
// page that shows the widgets may delete them first, so the methods that draw or load check the
// canvas for null.
WhiteboardPanel::WhiteboardPanel(BoardLink& link, WhiteboardFolders folders, QObject* parent)
    : QObject(parent)
    , m_canvas(new CPaintStatic(folders.pageImages))
    , m_toolBar(new CPaintToolBarCtrl)
    , m_folders(std::move(folders))
{
    m_sync = std::make_unique<WhiteboardSync>(m_canvas->board(), link, [this] {
        if (m_enableClear)
            m_enableClear();
    });
    // Undo commands keep the tool; the width selector follows the drawing tools only.
    connect(m_toolBar, &CPaintToolBarCtrl::toolCommand, m_canvas, &CPaintStatic::OnToolCommand);
    // Colour commands are numbered in a row: kFirstCommand becomes index 0, kFirstCommand + 3
    // becomes index 3.
    connect(m_toolBar, &CPaintToolBarCtrl::colourCommand, m_canvas,
            [this](int command) { m_canvas->SetColourIndex(command - CColorMenu::kFirstCommand); });
    connect(m_toolBar, &CPaintToolBarCtrl::penWidthChosen, m_canvas, &CPaintStatic::SetPenWidth);
    // The signal and enableButton() take their two arguments in opposite order, so a direct
    // connection would not fit.
    connect(m_canvas, &CPaintStatic::enableBoardButton, m_toolBar,
            [this](bool enable, int command) { m_toolBar->enableButton(command, enable); });
    connect(m_canvas, &CPaintStatic::sendBoardAction, this,
            [this](int kind) { m_sync->OnSendBoardAction(kind); });
    // The board's first page was made before the bar was connected.
    for (int command : {215, 216, 217, 218})
        m_toolBar->enableButton(command, false);
}

WhiteboardPanel::~WhiteboardPanel()
{
    // Widgets not yet taken over by a page are ours.
    if (m_canvas && !m_canvas->parent())
        delete m_canvas.data();
    if (m_toolBar && !m_toolBar->parent())
        delete m_toolBar.data();
}

CPaintStatic* WhiteboardPanel::canvas() const
{
    return m_canvas.data();
}

CPaintToolBarCtrl* WhiteboardPanel::toolBar() const
{
    return m_toolBar.data();
}

void WhiteboardPanel::clearBoard()
{
    if (!m_canvas)
        return;
    // Counted before the canvas drops to one blank page; taken afterwards, the number would no
    // longer cover the pages on which the partner holds strokes.
    const int pagesBefore = m_canvas->board().PageCount();
    m_canvas->ClearToBlankPage();
    m_sync->SendClear(pagesBefore);
    // With three pages, the images 0 to 2 go, each with the .bmp of the same name. A missing file
    // is no error, and a failed removal does not stop the loop.
    for (int i = 0; i < m_tabPageCount; ++i) {
        std::error_code ec;
        const std::filesystem::path image = PageImagePath(m_folders, i);
        std::filesystem::remove(image, ec);
        std::filesystem::remove(std::filesystem::path(image).replace_extension(".bmp"), ec);
    }
    // A second Clear then finds no images to delete.
    m_tabPageCount = 0;
}

std::optional<int> WhiteboardPanel::openDocument(const std::filesystem::path& document)
{
    if (!m_canvas)
        return std::nullopt;
    // Reading comes before any change to the counts or the canvas, so an unreadable document
    // leaves the board as it is.
    const auto pages = ReadWhiteboardDocument(m_folders, document);
    if (!pages)
        return std::nullopt;
    m_sync->DocPageCount = *pages;
    m_tabPageCount = static_cast<int>(*pages);
    m_canvas->OpenDocumentPages(static_cast<int>(*pages));
    if (m_enableClear)
        m_enableClear();
    return static_cast<int>(*pages);
}

void WhiteboardPanel::showPage(int index)
{
    if (m_canvas)
        m_canvas->LoadPageImage(index);
}

void WhiteboardPanel::onBoardActionArrived(std::span<const std::uint8_t> bytes)
{
    if (!m_canvas)
        return;
    m_sync->OnBoardActionArrived(bytes);
}

} // namespace norvelo
