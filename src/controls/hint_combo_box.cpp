// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/hint_combo_box.h"

#include "controls/ui_text.h"
#include "res/string_ids.h"

#include <QEvent>
#include <QLineEdit>

namespace norvelo {
namespace {

// The call box reads at most this many characters, as a user id field.
constexpr int kMaxText = 80;

} // namespace

CHintComboBox::CHintComboBox(QWidget* parent)
    : QComboBox(parent)
{
    // Must come first: lineEdit() is null until the box is editable, and the calls below use it.
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    lineEdit()->setMaxLength(kMaxText);
    setLanguage(UiLanguage::Japanese);
    applyColors();
}

void CHintComboBox::setColors(QColor hint, QColor normalBack, QColor text, QColor hoverBack)
{
    m_hintColor = hint;
    m_normalBack = normalBack;
    m_textColor = text;
    m_hoverBack = hoverBack;
    applyColors();
}

void CHintComboBox::setLanguage(UiLanguage lang)
{
    m_language = lang;
    // Only the placeholder changes, so text already typed survives a language switch.
    lineEdit()->setPlaceholderText(hintText());
}

QString CHintComboBox::hintText() const
{
    return uiString(string_id::kCallBoxHint, m_language);
}

void CHintComboBox::setTooltipText(const QString& text, bool activate)
{
    // An empty but non-null text passes this test: it clears the tip and still updates the flag.
    if (text.isNull())
        return;
    setToolTip(text);
    m_tooltipActive = activate;
}

void CHintComboBox::applyColors()
{
    QPalette pal = lineEdit()->palette();
    pal.setColor(QPalette::PlaceholderText, m_hintColor);
    // Until m_textFlag is set, text placed in the box by code is drawn in the hint colour too.
    pal.setColor(QPalette::Text, m_textFlag ? m_textColor : m_hintColor);
    pal.setColor(QPalette::Base, m_hover ? m_hoverBack : m_normalBack);
    lineEdit()->setPalette(pal);
    lineEdit()->update();
}

void CHintComboBox::focusInEvent(QFocusEvent* event)
{
    QComboBox::focusInEvent(event);
    const QString text = currentText().left(kMaxText);
    if (text.isEmpty() || text == hintText()) {
        lineEdit()->clear();
        // Set before applyColors(), which reads the flag to pick the text colour.
        m_textFlag = true;
        applyColors();
        emit hintCleared();
    }
    // Sent after hintCleared(), so its receivers find the edit text and colours already settled.
    emit focused();
}

void CHintComboBox::enterEvent(QEnterEvent* event)
{
    if (!m_hover) {
        m_hover = true;
        applyColors();
    }
    QComboBox::enterEvent(event);
}

void CHintComboBox::leaveEvent(QEvent* event)
{
    if (m_hover) {
        m_hover = false;
        applyColors();
    }
    QComboBox::leaveEvent(event);
}

bool CHintComboBox::event(QEvent* event)
{
    // Returning true ends the handling before Qt shows the tip. The flag starts false, so no tip
    // appears until setTooltipText() activates it.
    if (event->type() == QEvent::ToolTip && !m_tooltipActive)
        return true;
    return QComboBox::event(event);
}

} // namespace norvelo
