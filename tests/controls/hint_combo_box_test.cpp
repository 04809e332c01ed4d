// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/hint_combo_box.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace norvelo {
namespace {

// Checks how the combo box moves between showing its hint and holding typed text, with focus and
// mouse events sent straight to a box that is never shown. The hint is the line edit's
// placeholder, so the current text stays empty while it is visible. The fixture gives the box four
// distinct colours and counts its two signals, and the tests read both.
void focus(QWidget& w)
{
    QFocusEvent e(QEvent::FocusIn, Qt::MouseFocusReason);
    QCoreApplication::sendEvent(&w, &e);
}

class HintComboBoxTest : public ::testing::Test {
protected:
    HintComboBoxTest()
    {
        // In order: hint text, normal background, typed text, background under the mouse. The
        // tests below look for exactly these values.
        box.setColors(QColor(128, 128, 128), QColor(240, 240, 240), QColor(0, 0, 0),
                      QColor(255, 255, 255));
        // Counters rather than flags, because the tests tell one emission from two.
        QObject::connect(&box, &CHintComboBox::focused, &box, [this] { ++focused; });
        QObject::connect(&box, &CHintComboBox::hintCleared, &box, [this] { ++cleared; });
    }
    CHintComboBox box;
    int focused = 0;
    int cleared = 0;
};

TEST_F(HintComboBoxTest, ShowsTheHintOfItsLanguage)
{
    // No language has been set yet, so this is the default.
    EXPECT_EQ(box.lineEdit()->placeholderText(), QStringLiteral("相手のユーザー名を入力"));
    box.setLanguage(UiLanguage::English);
    EXPECT_EQ(box.lineEdit()->placeholderText(), QStringLiteral("Type Norvelo Name"));
    box.setLanguage(UiLanguage::Chinese);
    EXPECT_EQ(box.hintText(), QStringLiteral("请键入要拨呼叫的用户名"));
    EXPECT_TRUE(box.currentText().isEmpty());
}

TEST_F(HintComboBoxTest, FirstFocusClearsTheHintAndTurnsTheTextBlack)
{
    EXPECT_EQ(box.lineEdit()->palette().color(QPalette::Text), QColor(128, 128, 128));
    focus(box);
    EXPECT_TRUE(box.textFlag());
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(focused, 1);
    EXPECT_EQ(box.lineEdit()->palette().color(QPalette::Text), QColor(0, 0, 0));
}

TEST_F(HintComboBoxTest, FocusWithATypedIdKeepsItAndTheCallTarget)
{
    focus(box);
    box.setEditText(QStringLiteral("bob1"));
    // The second focus finds text in the box: focused goes to 2, but cleared stays at 1 and the
    // text is kept.
    focus(box);
    EXPECT_EQ(box.currentText(), QStringLiteral("bob1"));
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(focused, 2);
}

TEST_F(HintComboBoxTest, TextEqualToTheHintCountsAsEmpty)
{
    // Here the hint's words are real text, not the placeholder, and the first focus still removes
    // them.
    box.setEditText(QStringLiteral("相手のユーザー名を入力"));
    focus(box);
    EXPECT_TRUE(box.currentText().isEmpty());
    EXPECT_EQ(cleared, 1);
}

TEST_F(HintComboBoxTest, MouseOverSwitchesTheEditBackground)
{
    EXPECT_EQ(box.lineEdit()->palette().color(QPalette::Base), QColor(240, 240, 240));
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(&box, &enter);
    EXPECT_TRUE(box.isHovered());
    EXPECT_EQ(box.lineEdit()->palette().color(QPalette::Base), QColor(255, 255, 255));
    // Leaving must restore the first background, so the hover colour does not stick.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&box, &leave);
    EXPECT_EQ(box.lineEdit()->palette().color(QPalette::Base), QColor(240, 240, 240));
}

} // namespace
} // namespace norvelo
