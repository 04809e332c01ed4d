// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The whiteboard's colour menu: five swatches, the current one marked.

#include <QMenu>

class QActionGroup;

namespace norvelo {

class CColorMenu final : public QMenu {
    Q_OBJECT
public:
    static constexpr int kFirstCommand = 11805;
    static constexpr int kColours = 5;

    explicit CColorMenu(QWidget* parent = nullptr);

    void setCurrentId(int command);
    int currentId() const { return m_current; }

signals:
    // 11805..11809; the colour index is the command - 11805.
    void colourCommand(int command);

private:
    QActionGroup* m_group = nullptr;
    int m_current = kFirstCommand;
};

} // namespace norvelo
