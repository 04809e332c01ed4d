// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "friends/profile_record.h"
#include "res/ui_language.h"

#include <QDialog>

#include <array>

class QLabel;
class QPushButton;

namespace norvelo {

// A known user's personal details, read only. It has no caption and moves when dragged at any
// point.
class CProfileDialog : public QDialog {
    Q_OBJECT
public:
    explicit CProfileDialog(QWidget* parent = nullptr);

    void SetLanguage(UiLanguage lang);
    void SetProfile(ProfileRecord profile);

    // The shown text of a value, by its control id.
    QString valueText(int controlId) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void applyTexts();

    struct Row {
        int valueId;
        int labelId;
        int labelText;
        QLabel* label = nullptr;
        QLabel* value = nullptr;
    };
    UiLanguage m_lang = kDefaultUiLanguage;
    ProfileRecord m_profile;
    std::array<Row, 7> m_rows;
    QPushButton* m_close;
    QPoint m_dragOffset;
};

} // namespace norvelo
