// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/record_button.h"

#include "res/resource_images.h"

namespace norvelo {

// Feeds three bitmaps to the BitmapButton base, with setBitmaps() looking up the numbers and
// setImages() assigning the results to slots.
CRecordButton::CRecordButton(QWidget* parent)
    : BitmapButton(ButtonKind::Record, parent)
{}

bool CRecordButton::setBitmaps(int normalId, int hoverId, int pressedId)
{
    // Missing bitmaps are not sorted out here; the result is whatever setSlotImages() reports.
    return setImages(ResourceImages::bitmap(normalId), ResourceImages::bitmap(hoverId),
                     ResourceImages::bitmap(pressedId));
}

bool CRecordButton::setImages(const QImage& normal, const QImage& hover, const QImage& pressed)
{
    return setSlotImages(
        {{BitmapSlot::Normal, normal}, {BitmapSlot::Hover, hover}, {BitmapSlot::Pressed, pressed}},
        false);
}

} // namespace norvelo
