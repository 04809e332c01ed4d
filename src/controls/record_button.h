// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "controls/bitmap_button.h"

namespace norvelo {

// A player button of the recordings page: normal, hover and pressed bitmaps, no disabled look.
// Pressed (held with the focus) shows the pressed bitmap; otherwise hover or normal. While
// forced down the pressed bitmap is drawn over it, so the Record button looks pressed for the
// whole of a recording, under the mouse too. Its tip is active once a text is set.
class CRecordButton : public BitmapButton {
    Q_OBJECT
public:
    explicit CRecordButton(QWidget* parent = nullptr);

    bool setBitmaps(int normalId, int hoverId, int pressedId);
    bool setImages(const QImage& normal, const QImage& hover, const QImage& pressed);

    // The owner sets this from the recording request's state (on while it is 2, recording).
    void setForcedDown(bool on) { setForcedDownState(on); }
    bool isForcedDown() const { return forcedDownState(); }
};

} // namespace norvelo
