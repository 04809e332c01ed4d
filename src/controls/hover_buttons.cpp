// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/hover_buttons.h"

#include "res/resource_images.h"

namespace norvelo {

// Gives three kinds of bitmap button their images. Each class tells BitmapButton its kind and has
// a setter taking resource ids, which loads the bitmaps through ResourceImages and calls the
// setter taking images; that one pairs each image with its slot.
CBoxButton::CBoxButton(QWidget* parent)
    : BitmapButton(ButtonKind::Box, parent)
{}

bool CBoxButton::SetBitmap(int bitmapId)
{
    return setImage(ResourceImages::bitmap(bitmapId));
}

bool CBoxButton::setImage(const QImage& image)
{
    return setSlotImages({{BitmapSlot::Normal, image}}, true);
}

CFourBitmapButton::CFourBitmapButton(QWidget* parent)
    : BitmapButton(ButtonKind::FourBitmap, parent)
{}

bool CFourBitmapButton::setBitmaps(int normalId, int hoverId, int pressedId, int disabledId)
{
    return setImages(ResourceImages::bitmap(normalId), ResourceImages::bitmap(hoverId),
                     ResourceImages::bitmap(pressedId), ResourceImages::bitmap(disabledId));
}

bool CFourBitmapButton::setImages(const QImage& normal, const QImage& hover, const QImage& pressed,
                                  const QImage& disabled)
{
    // Mouse-over and pressed images go under Hover and Pressed here, where the flat button fills
    // Raised and Sunken.
    return setSlotImages({{BitmapSlot::Normal, normal},
                          {BitmapSlot::Hover, hover},
                          {BitmapSlot::Pressed, pressed},
                          {BitmapSlot::Disabled, disabled}},
                         true);
}

CHoverButton::CHoverButton(QWidget* parent)
    : BitmapButton(ButtonKind::Hover, parent)
{}

bool CHoverButton::setBitmaps(int normalId, int disabledId)
{
    return setImages(ResourceImages::bitmap(normalId), ResourceImages::bitmap(disabledId));
}

bool CHoverButton::setImages(const QImage& normal, const QImage& disabled)
{
    // Only two slots are filled, so this kind has no separate bitmap for mouse-over or pressed.
    return setSlotImages({{BitmapSlot::Normal, normal}, {BitmapSlot::Disabled, disabled}}, true);
}

} // namespace norvelo
