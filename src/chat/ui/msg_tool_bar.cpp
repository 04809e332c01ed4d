// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/ui/msg_tool_bar.h"

#include "controls/command_action.h"
#include "controls/ui_text.h"
#include "res/resource_images.h"
#include "res/strings.h"

namespace norvelo::chat {

namespace {

// Builds a tool bar from two image strips, with actions that carry command numbers. The normal
// strip must be loaded before Create(), which takes the icon size from its first image and fails
// without one. Both strips must be loaded before AddButton(), which puts the pictures into each
// icon as it is made.
constexpr int kCheckButtonImage = 2;

} // namespace

CMsgToolBarCtrl::CMsgToolBarCtrl(QWidget* parent)
    : QToolBar(parent)
{
    setMovable(false);
    setFloatable(false);
    // No customisation: neither a context menu nor a dialog on double-click.
    setContextMenuPolicy(Qt::PreventContextMenu);
}

bool CMsgToolBarCtrl::LoadNormalImages(int bitmapId, int imageWidth, QRgb transparent)
{
    // The old strip is replaced even when nothing could be loaded, so a failed call leaves no
    // normal images and Create() then fails.
    m_normal = ResourceImages::strip(bitmapId, imageWidth, transparent);
    m_lastBitmap = bitmapId;
    return !m_normal.isEmpty();
}

bool CMsgToolBarCtrl::LoadHotImages(int bitmapId, int imageWidth, QRgb transparent)
{
    m_hot = ResourceImages::strip(bitmapId, imageWidth, transparent);
    m_lastBitmap = bitmapId;
    return !m_hot.isEmpty();
}

bool CMsgToolBarCtrl::Create()
{
    if (m_normal.isEmpty())
        return false;
    setIconSize(m_normal.front().size());
    m_created = true;
    return true;
}

QAction* CMsgToolBarCtrl::AddButton(int imageIndex, int commandId, const QString& tip)
{
    // A button without a hot image keeps its normal one under the mouse.
    QIcon icon;
    // An index outside the strip, such as -1, still adds the button, only without a normal
    // picture.
    if (imageIndex >= 0 && imageIndex < m_normal.size())
        icon.addPixmap(m_normal[imageIndex], QIcon::Normal);
    if (imageIndex >= 0 && imageIndex < m_hot.size())
        icon.addPixmap(m_hot[imageIndex], QIcon::Active);
    QAction* a = addAction(icon, QString());
    setCommandId(a, commandId);
    a->setCheckable(imageIndex == kCheckButtonImage);
    a->setToolTip(Strings::contains(commandId) ? uiStringById(commandId) : tip);
    return a;
}

} // namespace norvelo::chat
