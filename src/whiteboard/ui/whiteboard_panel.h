// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The whiteboard as the main window's whiteboard page shows it: the tool bar and the canvas,
// wired together, and the actions that keep the call partner's board alike. Interface thread.

#include "whiteboard/whiteboard_document.h"
#include "whiteboard/whiteboard_sync.h"

#include <QObject>
#include <QPointer>

#include <filesystem>
#include <functional>
#include <optional>
#include <span>

namespace norvelo {

class CPaintStatic;
class CPaintToolBarCtrl;

class WhiteboardPanel final : public QObject {
    Q_OBJECT
public:
    // The widgets are made without a parent; the page that shows them takes them over.
    WhiteboardPanel(BoardLink& link, WhiteboardFolders folders, QObject* parent = nullptr);
    ~WhiteboardPanel() override;

    CPaintStatic* canvas() const;
    CPaintToolBarCtrl* toolBar() const;
    WhiteboardSync& sync() { return *m_sync; }

    // Enables the page's Clear button (a stroke was drawn or received).
    void setEnableClear(std::function<void()> enableClear)
    {
        m_enableClear = std::move(enableClear);
    }

    // The Clear command: back to one blank page, the page images of the document shown are
    // deleted, and the partner drops this side's strokes of every page.
    void clearBoard();
    // Unpacks a document into the page images and shows its first page. The page count, or none
    // when the document cannot be read (nothing changes then).
    std::optional<int> openDocument(const std::filesystem::path& document);
    // Shows page `index` of the document (a page tab was chosen).
    void showPage(int index);
    // The page count shown on the page tabs; 0 after Clear.
    int tabPageCount() const { return m_tabPageCount; }
    // The document shown was deleted: its pages no longer bound what the partner may draw on.
    void forgetDocument()
    {
        m_tabPageCount = 0;
        m_sync->DocPageCount = 0;
    }
    // A complete action from the sync channel; the bytes are valid during the call only.
    void onBoardActionArrived(std::span<const std::uint8_t> bytes);

private:
    // The page that takes the widgets over may delete them first.
    QPointer<CPaintStatic> m_canvas;
    QPointer<CPaintToolBarCtrl> m_toolBar;
    std::unique_ptr<WhiteboardSync> m_sync;
    std::function<void()> m_enableClear;
    WhiteboardFolders m_folders;
    int m_tabPageCount = 0;
};

} // namespace norvelo
