// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The chat window's formatting bar: Bold, Italic, Underline and Text colour buttons, then the
// font-name and font-size lists at fixed places. It tells its window when the user picks a face
// or a size; Enter and Escape inside it neither send the message nor close the window.

#include "res/ui_language.h"

#include <QStringList>
#include <QWidget>

#include <array>

class QComboBox;
class QToolButton;

namespace norvelo::chat {

inline constexpr std::array<int, 15> kFontSizes{8,  9,  10, 11, 12, 14, 16, 18,
                                                20, 22, 24, 26, 28, 36, 48};

// The entry to select for a face name: the entry equal to it (ignoring case), else the first
// that begins with it (ignoring case), the entries from the second on tried before the first;
// -1 when none does.
int findFaceIndex(const QStringList& entries, const QString& face);
// The size entry for a point size: the first that equals it, or lies above it while the one
// before lies below; -1 above the largest.
int findSizeIndex(int points);
// Points of a logical font height: a negative height is a character height in pixels at `dpi`
// pixels per inch (whole points, rounded down); a positive one is taken as it is.
int pointsFromLogHeight(int height, int dpi);
// The faces the bar lists: sorted ignoring case, without those that begin with an at sign
// (the vertical variants of CJK fonts) and without repeats.
QStringList listedFontFaces(QStringList families);

class CFormatToolBarCtrl final : public QWidget {
    Q_OBJECT
public:
    // The bar is ready once created: its buttons, both lists filled with `faces`.
    CFormatToolBarCtrl(QWidget* parent, const QStringList& faces);
    // With the faces of every font family installed.
    explicit CFormatToolBarCtrl(QWidget* parent);

    // Gives both lists the font and selects its face (the first entry when none is found) and
    // its size (none above 48 points).
    void SetBarFont(const QFont& font);
    QString FontName() const;
    // 0 when no size is selected.
    int FontSize() const;
    bool SelectFontName(const QString& name);
    bool SelectFontSize(int points);
    void SetLanguage(UiLanguage lang);

    void SetEffects(bool bold, bool italic, bool underline);
    bool isChecked(int commandId) const;
    // The button of a command (924 to 927); null for another number.
    QToolButton* button(int commandId) const;
    QComboBox* fontCombo() const { return m_fontCombo; }
    QComboBox* sizeCombo() const { return m_sizeCombo; }

    QSize sizeHint() const override;

Q_SIGNALS:
    // The user picked a face or a size, or pressed Enter in a list.
    void fontChanged();
    // A button was clicked; a check button has its new state already.
    void commandTriggered(int commandId);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void build(const QStringList& faces);

    std::array<QToolButton*, 4> m_buttons{};
    QComboBox* m_fontCombo = nullptr;
    QComboBox* m_sizeCombo = nullptr;
    UiLanguage m_language = UiLanguage::Japanese;
};

} // namespace norvelo::chat
