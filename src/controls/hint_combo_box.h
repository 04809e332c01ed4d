// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "res/ui_language.h"

#include <QColor>
#include <QComboBox>

namespace norvelo {

// The call box: an editable combo box that shows a grey hint until it is used.
//
// The hint is the edit part's placeholder, in the box's language (string 103 and its English
// and Chinese copies), so the edit text is never the hint and "nothing typed" is simply an
// empty text. The edit part takes the normal background, and the mouse-over background while
// the mouse is over the box; typed text is drawn in the text colour once the box has been used
// (hint colour before). The list part keeps the default colours. UI thread only.
class CHintComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit CHintComboBox(QWidget* parent = nullptr);

    // Hint text, normal background, text and mouse-over background colours.
    void setColors(QColor hint, QColor normalBack, QColor text, QColor hoverBack);

    // The language whose hint the box shows (Japanese until set).
    void setLanguage(UiLanguage lang);
    UiLanguage language() const { return m_language; }
    QString hintText() const;

    // False while the box shows its hint and has not been focused since; true from the first
    // focus that found it empty. Never reset by the box itself.
    bool textFlag() const { return m_textFlag; }

    // True while the mouse is over the box.
    bool isHovered() const { return m_hover; }

    // Tool tip, as for the bitmap buttons: a null text does nothing; `activate` shows or
    // silences the tip.
    void setTooltipText(const QString& text, bool activate = true);

signals:
    // Every time the box gets the focus.
    void focused();
    // When a focus found the box empty (or showing exactly the hint): the owner forgets a
    // friend-list row as the call target.
    void hintCleared();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void applyColors();

    QColor m_hintColor{128, 128, 128};
    QColor m_normalBack{Qt::white};
    QColor m_textColor{Qt::black};
    QColor m_hoverBack{Qt::white};
    bool m_hover = false;
    bool m_textFlag = false;
    bool m_tooltipActive = false;
    UiLanguage m_language = UiLanguage::Japanese;
};

} // namespace norvelo
