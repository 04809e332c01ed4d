// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/ui/format_bar.h"

#include "chat/ui/chat_ids.h"
#include "controls/command_action.h"
#include "controls/ui_text.h"
#include "res/resource_images.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QToolButton>

#include <algorithm>

namespace norvelo::chat {

namespace {

// Builds the formatting bar and keeps its lists in step with a font. The widgets sit at fixed
// pixel positions, without a layout. The free functions turn a face name or a point size into a
// list index, with -1 for no match, and the bar's methods apply that index to the lists. What the
// user does leaves through two signals, fontChanged and commandTriggered, while changes made from
// code emit neither, so the owner can show the caret's format without causing an edit.
constexpr int kButtonWidth = 20;
constexpr int kImageHeight = 16;
constexpr int kBarHeight = 22;
constexpr int kFontComboLeft = 120;
constexpr int kFontComboRight = 240;
constexpr int kSizeComboLeft = 250;
constexpr int kSizeComboRight = 310;
constexpr int kDropDownItems = 8; // about the 120 pixels of the lists' drop-down
constexpr QRgb kImageMask = qRgb(192, 192, 192);

// The order ties three things together: the index here is also the index in m_buttons and in the
// image strip. SetEffects relies on the first three places too.
constexpr ChatCommand kButtonCommands[] = {ChatCommand::Bold, ChatCommand::Italic,
                                           ChatCommand::Underline, ChatCommand::TextColor};

bool beginsWith(const QString& entry, const QString& prefix)
{
    return entry.startsWith(prefix, Qt::CaseInsensitive);
}

} // namespace

// With the entries "Arial Black" and "Arial Narrow", the face "Arial" has no exact match and gives
// 1, because the first entry is tried last. An empty face would be a prefix of every entry, so it
// is turned away at the start.
int findFaceIndex(const QStringList& entries, const QString& face)
{
    if (face.isEmpty())
        return -1;
    // An exact name first, so that "Arial" is never taken for a later "Arial Black".
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (entries[i].compare(face, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    for (qsizetype i = 1; i < entries.size(); ++i)
        if (beginsWith(entries[i], face))
            return static_cast<int>(i);
    if (!entries.isEmpty() && beginsWith(entries[0], face))
        return 0;
    return -1;
}

// A size between two entries goes to the larger one: for 13, the entry 14 is above it and the
// previous 12 below, so the result is 5. Sizes 1 to 7 give entry 0, since previous starts at 0.
// Zero and negative sizes give -1.
int findSizeIndex(int points)
{
    int previous = 0;
    for (std::size_t i = 0; i < kFontSizes.size(); ++i) {
        if (kFontSizes[i] == points || (kFontSizes[i] > points && previous < points))
            return static_cast<int>(i);
        previous = kFontSizes[i];
    }
    return -1;
}

int pointsFromLogHeight(int height, int dpi)
{
    if (height >= 0 || dpi <= 0)
        return height;
    // A height of -13 at 96 dpi is 936 / 96, which integer division cuts to 9 points; -16 gives
    // exactly 12.
    return -height * 72 / dpi;
}

QStringList listedFontFaces(QStringList families)
{
    families.erase(std::remove_if(families.begin(), families.end(),
                                  [](const QString& f) {
                                      return f.isEmpty() || f.startsWith(QLatin1Char('@'));
                                  }),
                   families.end());
    // unique drops only neighbours, so the sort must come first and compare in the same case-blind
    // way.
    std::sort(families.begin(), families.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    families.erase(std::unique(families.begin(), families.end(),
                               [](const QString& a, const QString& b) {
                                   return a.compare(b, Qt::CaseInsensitive) == 0;
                               }),
                   families.end());
    return families;
}

CFormatToolBarCtrl::CFormatToolBarCtrl(QWidget* parent, const QStringList& faces)
    : QWidget(parent)
{
    build(faces);
}

CFormatToolBarCtrl::CFormatToolBarCtrl(QWidget* parent)
    : QWidget(parent)
{
    build(QFontDatabase::families());
}

// Called once from each constructor. The buttons must exist before SetLanguage at the end, which
// sets their tool tips.
void CFormatToolBarCtrl::build(const QStringList& faces)
{
    setControlId(this, toInt(ChatControl::FormatBar));
    const QList<QPixmap> images =
        ResourceImages::strip(toInt(BitmapId::FormatBarImages), kButtonWidth, kImageMask);
    for (std::size_t i = 0; i < m_buttons.size(); ++i) {
        const ChatCommand command = kButtonCommands[i];
        auto* b = new QToolButton(this);
        b->setObjectName(QStringLiteral("cmd_%1").arg(toInt(command)));
        b->setAutoRaise(true);
        // A click must not take the focus away from the text being formatted.
        b->setFocusPolicy(Qt::NoFocus);
        // Text colour has no on or off state, so its button does not stay pressed.
        b->setCheckable(command != ChatCommand::TextColor);
        b->setIconSize(QSize(kButtonWidth, kImageHeight));
        // A strip with too few images, or none, leaves the remaining buttons without an icon but
        // still working.
        if (static_cast<qsizetype>(i) < images.size())
            b->setIcon(QIcon(images[static_cast<qsizetype>(i)]));
        b->setGeometry(static_cast<int>(i) * kButtonWidth, 0, kButtonWidth, kBarHeight);
        connect(b, &QToolButton::clicked, this,
                [this, command] { Q_EMIT commandTriggered(toInt(command)); });
        m_buttons[i] = b;
    }

    m_fontCombo = new QComboBox(this);
    setControlId(m_fontCombo, toInt(ChatControl::FontNameCombo));
    m_fontCombo->setGeometry(kFontComboLeft, 0, kFontComboRight - kFontComboLeft, kBarHeight);
    m_fontCombo->setMaxVisibleItems(kDropDownItems);
    m_fontCombo->addItems(listedFontFaces(faces));

    m_sizeCombo = new QComboBox(this);
    setControlId(m_sizeCombo, toInt(ChatControl::FontSizeCombo));
    m_sizeCombo->setGeometry(kSizeComboLeft, 0, kSizeComboRight - kSizeComboLeft, kBarHeight);
    m_sizeCombo->setMaxVisibleItems(kDropDownItems);
    for (int size : kFontSizes)
        m_sizeCombo->addItem(QString::number(size));

    // Only the user's own choice changes the font: selecting the caret's face or size to show
    // it must not reformat the text.
    connect(m_fontCombo, &QComboBox::activated, this, [this] { Q_EMIT fontChanged(); });
    // activated also fires when the entry already shown is picked again, so the user can apply the
    // current face or size to another selection.
    connect(m_sizeCombo, &QComboBox::activated, this, [this] { Q_EMIT fontChanged(); });
    SetLanguage(m_language);
}

QSize CFormatToolBarCtrl::sizeHint() const
{
    return {kSizeComboRight, kBarHeight};
}

// The font serves twice: the lists are drawn in it, and its face and size become the selected
// entries. setCurrentIndex does not emit activated, so no fontChanged follows.
void CFormatToolBarCtrl::SetBarFont(const QFont& font)
{
    m_fontCombo->setFont(font);
    m_sizeCombo->setFont(font);
    QStringList entries;
    for (int i = 0; i < m_fontCombo->count(); ++i)
        entries.push_back(m_fontCombo->itemText(i));
    const int face = findFaceIndex(entries, font.family());
    m_fontCombo->setCurrentIndex(face >= 0 ? face : (entries.isEmpty() ? -1 : 0));
    // A font set in pixels reports no point size. Its pixel size is negated to mark it as a
    // character height, so 16 pixels at 96 dpi select 12 points.
    const int points = font.pointSize() > 0 ? font.pointSize()
                                            : pointsFromLogHeight(-font.pixelSize(), logicalDpiY());
    m_sizeCombo->setCurrentIndex(findSizeIndex(points));
}

QString CFormatToolBarCtrl::FontName() const
{
    return m_fontCombo->currentIndex() >= 0 ? m_fontCombo->currentText() : QString();
}

int CFormatToolBarCtrl::FontSize() const
{
    return m_sizeCombo->currentIndex() >= 0 ? m_sizeCombo->currentText().toInt() : 0;
}

bool CFormatToolBarCtrl::SelectFontName(const QString& name)
{
    QStringList entries;
    for (int i = 0; i < m_fontCombo->count(); ++i)
        entries.push_back(m_fontCombo->itemText(i));
    const int index = findFaceIndex(entries, name);
    if (index < 0)
        return false;
    m_fontCombo->setCurrentIndex(index);
    return true;
}

// The list may end up on a larger size than the one asked for, as 13 selects 14. On failure the
// old selection stays.
bool CFormatToolBarCtrl::SelectFontSize(int points)
{
    const int index = findSizeIndex(points);
    if (index < 0)
        return false;
    m_sizeCombo->setCurrentIndex(index);
    return true;
}

void CFormatToolBarCtrl::SetLanguage(UiLanguage lang)
{
    m_language = lang;
    for (std::size_t i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setToolTip(uiString(toInt(kButtonCommands[i]), lang));
}

void CFormatToolBarCtrl::SetEffects(bool bold, bool italic, bool underline)
{
    // setChecked does not emit clicked, so showing the caret's effects sends no command back to
    // the window.
    m_buttons[0]->setChecked(bold);
    m_buttons[1]->setChecked(italic);
    m_buttons[2]->setChecked(underline);
}

QToolButton* CFormatToolBarCtrl::button(int commandId) const
{
    for (std::size_t i = 0; i < m_buttons.size(); ++i)
        if (toInt(kButtonCommands[i]) == commandId)
            return m_buttons[i];
    return nullptr;
}

bool CFormatToolBarCtrl::isChecked(int commandId) const
{
    const QToolButton* b = button(commandId);
    // False for an unknown command as well, and for Text colour, which cannot be checked.
    return b && b->isChecked();
}

void CFormatToolBarCtrl::keyPressEvent(QKeyEvent* event)
{
    // Enter and Escape in a list neither send the message nor close the window.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
        event->key() == Qt::Key_Escape) {
        // Keys that a child list ignores travel up to this widget; accepting them here ends their
        // way to the window.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace norvelo::chat
