// SPDX-License-Identifier: GPL-3.0-or-later
#include "whiteboard/ui/whiteboard_feature.h"

#include "client/client.h"
#include "controls/control_ids.h"
#include "controls/hover_buttons.h"
#include "shell/main_pages.h"
#include "shell/norvelo_dlg.h"
#include "shell/ui_bus.h"
#include "whiteboard/ui/paint_static.h"
#include "whiteboard/ui/paint_tool_bar.h"
#include "whiteboard/whiteboard_document.h"

namespace norvelo {

WhiteboardFeature::WhiteboardFeature(CNorveloDlg& window, Client& client,
                                     const std::filesystem::path& dataFolder)
    : m_window(window)
    , m_link(client.engine())
    , m_panel(std::make_unique<WhiteboardPanel>(m_link, WhiteboardFolders::In(dataFolder)))
{}

WhiteboardFeature::~WhiteboardFeature() = default;

std::vector<UiMsg> WhiteboardFeature::handledMessages() const
{
    return {UiMsg::WM_BOARD_ACTION_ARRIVED};
}

std::vector<int> WhiteboardFeature::handledCommands() const
{
    return {toInt(ControlId::WbClearButton)};
}

std::intptr_t WhiteboardFeature::handleUiMessage(const UiMessage& message)
{
    if (message.msg == UiMsg::WM_BOARD_ACTION_ARRIVED)
        m_panel->onBoardActionArrived(message.payload);
    return 0;
}

void WhiteboardFeature::handleCommand(int commandId)
{
    if (commandId != toInt(ControlId::WbClearButton))
        return;
    m_panel->clearBoard();
    if (WhiteboardPage* page = m_window.whiteboardPage())
        page->clearButton->setEnabled(false);
}

void WhiteboardFeature::windowReady()
{
    WhiteboardPage* page = m_window.whiteboardPage();
    if (!page)
        return;
    page->setToolBar(m_panel->toolBar());
    page->setCanvas(m_panel->canvas());
    // Open, Password and Delete wait for a document to be chosen, Clear for a stroke.
    for (QWidget* b :
         {static_cast<QWidget*>(page->loadButton), static_cast<QWidget*>(page->clearButton),
          static_cast<QWidget*>(page->passwordButton), static_cast<QWidget*>(page->deleteButton)})
        b->setEnabled(false);
    m_panel->setEnableClear([page] { page->clearButton->setEnabled(true); });
}

} // namespace norvelo
