// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/flat_bitmap_button.h"

#include "res/resource_images.h"

namespace norvelo {

// Files four bitmaps, given as resource ids or ready images, under the slots of the flat kind. The
// id setter loads each bitmap and hands over to setImages(), so both ways end in one
// setSlotImages() call.
CFlatBitmapButton::CFlatBitmapButton(QWidget* parent)
    : BitmapButton(ButtonKind::Flat, parent)
{}

bool CFlatBitmapButton::setBitmaps(int normalId, int raisedId, int sunkenId, int disabledId)
{
    // Keep the argument order of both setters alike; a swapped pair would still compile.
    return setImages(ResourceImages::bitmap(normalId), ResourceImages::bitmap(raisedId),
                     ResourceImages::bitmap(sunkenId), ResourceImages::bitmap(disabledId));
}

bool CFlatBitmapButton::setImages(const QImage& normal, const QImage& raised, const QImage& sunken,
                                  const QImage& disabled)
{
    return setSlotImages({{BitmapSlot::Normal, normal},
                          {BitmapSlot::Raised, raised},
                          {BitmapSlot::Sunken, sunken},
                          {BitmapSlot::Disabled, disabled}},
                         false);
}

} // namespace norvelo
