// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/icon_menu.h"

#include "controls/command_action.h"
#include "res/resource_images.h"

namespace norvelo {
namespace {

// Builds a popup menu whose items pair a command number with a picture cut from a strip.
// loadImages() has to run before addItem(), because the icon is taken from m_images at the moment
// an item is added and a later load does not refresh it. The number that commandIdOf() reads from
// an action serves for reporting a choice, finding duplicates and listing.
const char* const kImageIndexProperty = "norvelo_image_index";

} // namespace

CIconMenu::CIconMenu(QWidget* parent)
    : QMenu(parent)
{
    connect(this, &QMenu::triggered, this, [this](QAction* action) {
        // A command number of 0 is not reported, so this handler never emits commandChosen(0).
        if (const int id = commandIdOf(action))
            emit commandChosen(id);
    });
}

bool CIconMenu::loadImages(int bitmapId, int imageWidth, QRgb transparent)
{
    return loadImages(ResourceImages::bitmap(bitmapId), imageWidth, transparent);
}

bool CIconMenu::loadImages(const QImage& strip, int imageWidth, QRgb transparent)
{
    // A missing strip leaves the images loaded earlier in place.
    if (strip.isNull())
        return false;
    m_images = ResourceImages::sliceStrip(strip, imageWidth, transparent);
    return true;
}

QAction* CIconMenu::addItem(int commandId, const QString& text, int imageIndex)
{
    const QString cut = text.left(kMaxText);
    QAction* action = nullptr;
    for (QAction* existing : actions()) {
        if (commandIdOf(existing) == commandId) {
            action = existing;
            break;
        }
    }
    if (!action) {
        action = addAction(cut);
        setCommandId(action, commandId);
    } else {
        action->setText(cut);
    }
    // The index is stored as given, even without a matching picture: with 3 images, index 3 gives
    // an empty icon and items() still reports 3.
    action->setProperty(kImageIndexProperty, imageIndex);
    const bool hasImage = imageIndex >= 0 && imageIndex < m_images.size();
    action->setIcon(hasImage ? QIcon(m_images.at(imageIndex)) : QIcon());
    return action;
}

QList<CIconMenu::Item> CIconMenu::items() const
{
    QList<Item> list;
    for (const QAction* action : actions()) {
        if (action->isSeparator())
            continue;
        list.append(
            {commandIdOf(action), action->text(), action->property(kImageIndexProperty).toInt()});
    }
    return list;
}

} // namespace norvelo
