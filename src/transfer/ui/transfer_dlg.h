// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "res/ui_language.h"

#include <QDialog>

#include <cstdint>
#include <string>

class QLabel;
class QProgressBar;

namespace norvelo {

class UiSink;

// What the file-send and file-receive windows have in common: the blue status line, the file's
// name and size with their labels, the progress bar, and a close that never destroys the window
// (the main window hides it once the transfer is told to end). UI thread only.
class TransferDlg : public QDialog {
    Q_OBJECT
public:
    ~TransferDlg() override;

    void SetLanguage(UiLanguage lang) { m_language = lang; }
    UiLanguage language() const { return m_language; }
    // Builds the controls; the window stays hidden.
    virtual bool CreateModeless() = 0;
    void SetProgress(int percent);

    QString statusText() const;
    int progress() const;

protected:
    struct RowIds {
        int status;
        int nameLabel;
        int name;
        int sizeLabel;
        int size;
        int progress;
    };

    explicit TransferDlg(UiSink& mainWindow);
    // Makes the shared controls once, with their control ids; the caller lays them out.
    void makeFileRows(const RowIds& ids);
    // A new transfer: remembers it, shows the name and size, and sets the progress back to 0.
    void showFile(std::u16string peerId, std::u16string fileName, std::uint64_t size);
    QString peer() const { return QString::fromStdU16String(m_peerId); }
    // The title bar's close and Escape both come here.
    virtual void closeRequested() = 0;

    void closeEvent(QCloseEvent* event) override;
    void reject() override;

    UiSink& m_mainWindow;
    UiLanguage m_language = kDefaultUiLanguage;
    std::u16string m_peerId;
    std::u16string m_fileName;
    QLabel* m_status = nullptr;
    QLabel* m_nameLabel = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_sizeLabel = nullptr;
    QLabel* m_sizeText = nullptr;
    QProgressBar* m_progress = nullptr;
};

} // namespace norvelo
