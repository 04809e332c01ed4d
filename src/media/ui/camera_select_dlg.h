// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "res/ui_language.h"

#include <QDialog>

#include <string>
#include <vector>

class QComboBox;

namespace norvelo {

// The camera choice: the cameras in a list, the first one chosen. OK makes the list's row the
// dialog's index. UI thread.
class CCameraSelect final : public QDialog {
    Q_OBJECT
public:
    CCameraSelect(const std::vector<std::string>& cameras, UiLanguage lang,
                  QWidget* parent = nullptr);

    // The chosen row; -1 until OK, or when the list is empty.
    int index() const { return m_index; }
    QComboBox* cameraList() const { return m_combo; }

private:
    void onOk();

    QComboBox* m_combo = nullptr;
    int m_index = -1;
};

} // namespace norvelo
