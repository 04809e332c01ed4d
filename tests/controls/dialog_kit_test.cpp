// SPDX-License-Identifier: GPL-3.0-or-later
// A box whose only button is OK: only a click on it is an answer.
#include "controls/dialog_kit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace norvelo {
namespace {

// Runs `act` on the box once it is shown, and returns what the box answered.
bool answerWith(const std::function<void(QMessageBox&)>& act)
{
    auto poke = std::make_shared<std::function<void()>>();
    *poke = [act, poke] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            return act(*box);
        QTimer::singleShot(10, *poke);
    };
    QTimer::singleShot(0, *poke);
    const bool answer = AskOkOnly(nullptr, QStringLiteral("Norvelo"), QStringLiteral("text"));
    *poke = nullptr;
    return answer;
}

TEST(AskOkOnly, OnlyAClickOnOkAgrees)
{
    EXPECT_TRUE(answerWith([](QMessageBox& box) { box.button(QMessageBox::Ok)->click(); }));
    EXPECT_FALSE(answerWith([](QMessageBox& box) {
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&box, &esc);
    }));
    EXPECT_FALSE(answerWith([](QMessageBox& box) { box.close(); })) << "the title bar's close";
}

} // namespace
} // namespace norvelo
