// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/qt/call_queue.h"
#include "shell/main_window_feature.h"
#include "whiteboard/ui/page_rasterizer.h"

#include <QObject>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>

namespace norvelo {

class CNorveloDlg;
class CWaitNotify;
class CWbFileNameSetDlg;
class WhiteboardFeature;

// New own documents from printed pages and from files the user opens on the whiteboard page.
// Either way the pages arrive as bitmaps in a private folder of their own; the user names the
// document, the pages become JPEG page images, and the next polling step packs them into a
// document, lists and publishes it and, when asked, opens it on the whiteboard. UI thread.
class PrintImportFeature final : public QObject, public MainWindowFeature {
    Q_OBJECT
public:
    struct Options {
        std::filesystem::path dataFolder;
        // The user's private runtime folder, where the print side leaves its pages; also where
        // the import folders are made (the temporary folder when empty).
        std::filesystem::path runtimeFolder;
        // LibreOffice's program; empty when it is not installed.
        QString officeProgram;
    };
    // The program's folders and LibreOffice as found on PATH.
    static Options DefaultOptions();

    PrintImportFeature(CNorveloDlg& window, WhiteboardFeature& whiteboard,
                       Options options = DefaultOptions());
    ~PrintImportFeature() override;

    std::vector<UiMsg> handledMessages() const override;
    std::vector<int> handledCommands() const override;
    std::intptr_t handleUiMessage(const UiMessage& message) override;
    void handleCommand(int commandId) override;
    void printedDocumentDue() override;
    void languageChanged(UiLanguage lang) override;

    // Open File: asks for a file and imports it.
    void openFile();
    // Renders `path` on a worker thread, then asks for the title. False while an earlier file
    // is still being rendered.
    bool importFile(const QString& path);
    // A file is being rendered, or its pages wait for their title, their document or its
    // opening.
    bool busy() const;

private:
    struct Job {
        std::filesystem::path folder;
        int pages = 0;
        std::u16string title;
        bool openAfter = false;
    };

    void rendered(std::filesystem::path folder, RasterResult result);
    void pagesReady(Job job);
    void askNextTitle();
    void writeDocument(Job job);
    void showMessage(const QString& text);
    void setOpenFileEnabled(bool enabled);
    QString errorText(RasterError error) const;
    std::filesystem::path importBase() const;

    CNorveloDlg& m_window;
    WhiteboardFeature& m_whiteboard;
    Options m_options;

    CallQueue m_workerCalls; // from the rendering thread
    std::unique_ptr<QThread> m_worker;
    std::atomic_bool m_cancel{false};
    bool m_rendering = false;
    std::filesystem::path m_renderFolder; // of the file being rendered
    QPointer<CWaitNotify> m_wait;
    bool m_asking = false;
    CWbFileNameSetDlg* m_titleDialog = nullptr; // while it runs
    std::deque<Job> m_ready;                    // waiting for their title
    std::deque<Job> m_due;                      // named, waiting for the polling step
    int m_opening = 0;                          // written, waiting to be opened
};

} // namespace norvelo
