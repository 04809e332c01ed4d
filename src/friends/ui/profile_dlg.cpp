// SPDX-License-Identifier: GPL-3.0-or-later
#include "friends/ui/profile_dlg.h"

#include "controls/dialog_kit.h"
#include "friends/search_result_rows.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace norvelo {

namespace {

// Shows one profile as seven label and value rows in a frameless dialog. The constructor builds
// the widgets from the m_rows table, and the setters store the language or the record and then
// call applyTexts, which writes all texts anew from both. The setters can therefore be called in
// either order.
constexpr int kIdValue = 986;
constexpr int kNameValue = 919;
constexpr int kSexValue = 913;
constexpr int kBirthdayValue = 979;
constexpr int kLanguageValue = 915;
constexpr int kPhoneValue = 921;
constexpr int kMailValue = 942;

constexpr int kFemaleText = 107;
constexpr int kMaleText = 105;
constexpr int kCloseText = 1023;

} // namespace

// Each entry of m_rows gives the value's id, the label's id and the label's text id, and the order
// of entries is the order on screen. The label pointers stay null until the loop below fills them.
CProfileDialog::CProfileDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , m_rows{{{kIdValue, 1089, 158},
              {kNameValue, 1090, 159},
              {kSexValue, 1091, 160},
              {kBirthdayValue, 1094, 162},
              {kLanguageValue, 1095, 163},
              {kPhoneValue, 1092, 120},
              {kMailValue, 1093, 161}}}
    , m_close(named(new QPushButton(this), 2))
{
    setObjectName(QStringLiteral("dlg_316"));
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::StyledPanel);
    auto* grid = new QGridLayout(frame);
    grid->setHorizontalSpacing(16);
    int line = 0;
    for (Row& row : m_rows) {
        row.label = named(new QLabel(frame), row.labelId);
        row.value = named(new QLabel(frame), row.valueId);
        // A profile's name or mail may contain characters that look like markup; plain text shows
        // them literally.
        row.value->setTextFormat(Qt::PlainText);
        row.value->setMinimumWidth(180);
        grid->addWidget(row.label, line, 0);
        grid->addWidget(row.value, line, 1);
        ++line;
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addLayout(buttons);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    applyTexts();
}

void CProfileDialog::SetLanguage(UiLanguage lang)
{
    m_lang = lang;
    applyTexts();
}

void CProfileDialog::SetProfile(ProfileRecord profile)
{
    // substr from 0 accepts a shorter or empty string and returns it whole, so only text over the
    // limit is cut.
    profile.name = profile.name.substr(0, ProfileRecord::kNameUnits);
    profile.phone = profile.phone.substr(0, ProfileRecord::kPhoneUnits);
    profile.mail = profile.mail.substr(0, ProfileRecord::kMailUnits);
    m_profile = std::move(profile);
    applyTexts();
}

void CProfileDialog::applyTexts()
{
    for (Row& row : m_rows)
        row.label->setText(textOf(row.labelText, m_lang));
    m_close->setText(textOf(kCloseText, m_lang));
    // Gives null for an id not in m_rows. The calls below use the result unchecked, so a row taken
    // out of the table must lose its line here too.
    auto value = [this](int id) -> QLabel* {
        for (Row& row : m_rows)
            if (row.valueId == id)
                return row.value;
        return nullptr;
    };
    value(kIdValue)->setText(fromU16(m_profile.id));
    value(kNameValue)->setText(fromU16(m_profile.name));
    // Any value that IsFemale does not accept is shown with the male text.
    value(kSexValue)->setText(textOf(IsFemale(m_profile.sex) ? kFemaleText : kMaleText, m_lang));
    value(kBirthdayValue)->setText(fromU16(BirthdayText(m_profile.birthday)));
    value(kLanguageValue)->setText(fromU16(LanguageWord(m_profile.language)));
    value(kPhoneValue)->setText(fromU16(m_profile.phone));
    value(kMailValue)->setText(fromU16(m_profile.mail));
}

// An unknown id gives an empty string, the same as a value that is blank.
QString CProfileDialog::valueText(int controlId) const
{
    for (const Row& row : m_rows)
        if (row.valueId == controlId)
            return row.value->text();
    return {};
}

void CProfileDialog::mousePressEvent(QMouseEvent* event)
{
    // Keeps the distance from the window's corner to the cursor. Pressed at (500, 300) with the
    // corner at (400, 250) it is (100, 50); a move to (520, 310) then puts the corner at (420,
    // 260).
    if (event->button() == Qt::LeftButton)
        m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    QDialog::mousePressEvent(event);
}

void CProfileDialog::mouseMoveEvent(QMouseEvent* event)
{
    // Tests buttons(), the buttons held down, because button() is NoButton in a move event.
    if (event->buttons() & Qt::LeftButton)
        move(event->globalPosition().toPoint() - m_dragOffset);
    QDialog::mouseMoveEvent(event);
}

} // namespace norvelo
