// SPDX-License-Identifier: GPL-3.0-or-later
#include "whiteboard/ui/print_import_feature.h"

#include "controls/control_ids.h"
#include "controls/hover_buttons.h"
#include "controls/ui_text.h"
#include "platform/data_folder.h"
#include "platform/log.h"
#include "shell/main_pages.h"
#include "shell/main_poller.h"
#include "shell/norvelo_dlg.h"
#include "shell/relay_channel.h"
#include "shell/ui_bus.h"
#include "whiteboard/page_import.h"
#include "whiteboard/printed_pages.h"
#include "whiteboard/ui/document_dialogs.h"
#include "whiteboard/ui/whiteboard_feature.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

namespace norvelo {

namespace {

// Turns printed pages or a file the user opens into a new own document. handleUiMessage takes
// printed pages over, importFile has a file rendered on a worker thread, and both ways meet in
// pagesReady. From there a job passes from m_ready through the title dialog and the page
// conversion to m_due, where printedDocumentDue picks it up, writes it and may have it opened. A
// job owns its page folder, so the step that ends the job must remove it; the destructor does so
// for jobs still queued.
constexpr const char* kTag = "print import";

// The constants below fill this by position, so the order Japanese, English, Chinese has to be
// kept.
struct Text {
    const char* ja;
    const char* en;
    const char* zh;
};

constexpr Text kUnreadable{"このファイルを読み込めません。", "This file cannot be read.",
                           "无法读取此文件。"};
constexpr Text kUnknownKind{"この種類のファイルは開けません。",
                            "Files of this kind cannot be opened.", "无法打开此类文件。"};
constexpr Text kNoOffice{"このファイルを開くには LibreOffice が必要ですが、インストールされて"
                         "いません。",
                         "LibreOffice is needed to open this file, and it is not installed.",
                         "打开此文件需要 LibreOffice，但尚未安装。"};
constexpr Text kConversionFailed{"LibreOffice はこのファイルを変換できませんでした。",
                                 "LibreOffice could not convert this file.",
                                 "LibreOffice 无法转换此文件。"};
constexpr Text kPageFailed{"ページを書き込めませんでした。", "A page could not be written.",
                           "无法写入页面。"};
constexpr Text kTooManyPages{"ページが多すぎます。", "The file has too many pages.", "页数太多。"};
constexpr Text kNoFolder{"ページ用の専用フォルダを作れません。",
                         "No private folder for the pages could be made.",
                         "无法创建存放页面的专用文件夹。"};
constexpr Text kPrintedMissing{"印刷されたページが見つかりません。",
                               "The printed pages were not found.", "找不到打印的页面。"};
constexpr Text kNoPageConverted{"ページを一つも変換できなかったため、文書は作られませんでした。",
                                "No page could be converted; no document was made.",
                                "没有页面能够转换，因此未创建文件。"};
// %1 is the number of failed pages and %2 the total. The numbers let the Japanese and Chinese
// texts name the total first while the arguments keep one order.
constexpr Text kSomePagesMissing{"%2 ページのうち %1 ページを変換できませんでした。",
                                 "%1 of %2 pages could not be converted.",
                                 "%2 页中有 %1 页无法转换。"};
constexpr Text kNoFreeName{"文書名の空きがありません (1,000 文書)。",
                           "No free document name is left (1,000 documents).",
                           "没有可用的文件名（1,000 个文件）。"};
constexpr Text kWriteFailed{"文書を書き込めませんでした。", "The document could not be written.",
                            "无法写入文件。"};
constexpr Text kOpenFailed{"文書を開けませんでした。", "The document could not be opened.",
                           "无法打开文件。"};
// The message the whiteboard has always shown for a folder it cannot make, as it stands.
constexpr const char* kFolderError = "WhiteBoard Direcory Create Error";

QStringList fileFilters()
{
    return {QStringLiteral("Document Files (*.doc)"), QStringLiteral("Text Files (*.txt)"),
            QStringLiteral("Bmp Files (*.bmp)"), QStringLiteral("PowerPoint Files (*.ppt)"),
            QStringLiteral("All Files (*)")};
}

} // namespace

PrintImportFeature::Options PrintImportFeature::DefaultOptions()
{
    Options options;
    options.dataFolder = DataFolder();
    // Without a private runtime folder the option stays empty: printed pages are then refused, and
    // imports go to the temporary folder.
    if (const auto runtime = PrivateRuntimeFolder())
        options.runtimeFolder = runtime->toStdString();
    options.officeProgram = FindOfficeProgram();
    return options;
}

PrintImportFeature::PrintImportFeature(CNorveloDlg& window, WhiteboardFeature& whiteboard,
                                       Options options)
    : m_window(window)
    , m_whiteboard(whiteboard)
    , m_options(std::move(options))
{}

PrintImportFeature::~PrintImportFeature()
{
    // The worker uses this object's cancel flag and call queue, so it is told to stop and waited
    // for before any member is destroyed.
    m_cancel = true;
    if (m_worker)
        m_worker->wait();
    // A render whose result was posted but not yet handled still has its folder named here.
    RemovePageFolder(m_renderFolder);
    for (const auto* jobs : {&m_ready, &m_due})
        for (const Job& job : *jobs)
            RemovePageFolder(job.folder);
}

std::vector<UiMsg> PrintImportFeature::handledMessages() const
{
    return {UiMsg::WM_PRINTED_PAGES_READY};
}

std::vector<int> PrintImportFeature::handledCommands() const
{
    return {toInt(ControlId::WbOpenFileButton)};
}

void PrintImportFeature::handleCommand(int commandId)
{
    if (commandId == toInt(ControlId::WbOpenFileButton))
        openFile();
}

// Returns 1 when the pages have been taken over and 0 when they are refused; a refusal also shows
// a message.
std::intptr_t PrintImportFeature::handleUiMessage(const UiMessage& message)
{
    if (message.msg != UiMsg::WM_PRINTED_PAGES_READY)
        return 0;
    const auto count = static_cast<std::uint32_t>(message.wParam);
    // The count comes with the message, so its range is checked before it is narrowed to int and
    // used to take the pages.
    if (count < 1 || count > kMaxRelayPages || m_options.runtimeFolder.empty()) {
        showMessage(PickText(kPrintedMissing, m_window.language()));
        return 0;
    }
    // Taken at once, before the print side is answered, so that its next print cannot touch
    // them; the title is asked for after the answer.
    const int pages = static_cast<int>(count);
    auto folder = TakePrintedPages(m_options.runtimeFolder, pages);
    if (!folder) {
        Log(LogLevel::Warning, kTag, "printed pages not taken: " + folder.error().message);
        showMessage(PickText(kPrintedMissing, m_window.language()));
        return 0;
    }
    // The title dialog blocks, so it starts from the event loop after this method has returned its
    // answer.
    QTimer::singleShot(0, this, [this, job = Job{*folder, pages, {}, false}] { pagesReady(job); });
    return 1;
}

void PrintImportFeature::openFile()
{
    if (m_rendering)
        return;
    QFileDialog dialog(&m_window, uiString(255, m_window.language()));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(fileFilters());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    importFile(dialog.selectedFiles().front());
}

// True means only that rendering has started; its failures are reported later by rendered().
bool PrintImportFeature::importFile(const QString& path)
{
    if (m_rendering)
        return false;
    auto folder = MakePrivateFolder(importBase(), "import-");
    if (!folder) {
        Log(LogLevel::Error, kTag, folder.error().message);
        showMessage(PickText(kNoFolder, m_window.language()));
        return false;
    }
    // The state is set before the thread starts: m_rendering keeps out a second import, and
    // m_renderFolder lets the destructor remove the folder if the result is never handled.
    m_rendering = true;
    m_renderFolder = *folder;
    m_cancel = false;
    setOpenFileEnabled(false);
    m_wait = new CWaitNotify(m_window.language(), &m_window);
    // The box deletes itself when closed, by the user as well; m_wait is a QPointer and then
    // becomes null, which the later checks rely on.
    m_wait->setAttribute(Qt::WA_DeleteOnClose);
    m_wait->show();

    RasterOptions raster;
    raster.officeProgram = m_options.officeProgram;
    // A thread of Qt's own: the text layout and the picture readers use its timers.
    m_worker.reset(QThread::create([this, path, folder = *folder, raster] {
        // This runs on the worker thread. It works on copies and otherwise touches only the atomic
        // cancel flag and the call queue, which carries the result to rendered(). Window and job
        // state must stay out of it.
        RasterResult result = RasterizeFile(path, folder, raster, m_cancel);
        m_workerCalls.post([this, folder, result] { rendered(folder, result); });
    }));
    m_worker->start();
    return true;
}

bool PrintImportFeature::busy() const
{
    return m_rendering || m_asking || m_opening > 0 || !m_ready.empty() || !m_due.empty();
}

void PrintImportFeature::languageChanged(UiLanguage lang)
{
    // The wait box is replaced by a new one in the new language, while the running title dialog is
    // switched in place and keeps what was typed.
    if (m_wait) {
        m_wait->close();
        m_wait = new CWaitNotify(lang, &m_window);
        m_wait->setAttribute(Qt::WA_DeleteOnClose);
        m_wait->show();
    }
    if (m_titleDialog)
        m_titleDialog->setLanguage(lang);
}

void PrintImportFeature::rendered(std::filesystem::path folder, RasterResult result)
{
    // The result is posted from inside the thread's function, so the thread may still be
    // finishing. A QThread must not be destroyed while it runs, hence the wait before the reset.
    if (m_worker) {
        m_worker->wait();
        m_worker.reset();
    }
    m_rendering = false;
    // From here the local folder is the owner's record; leaving the member set would let the
    // destructor remove a folder that now belongs to a job.
    m_renderFolder.clear();
    if (m_wait)
        m_wait->close();
    // On failure no job is made, so the folder is removed here and the button comes back at once.
    // A cancelled render ends without a message.
    if (result.error) {
        RemovePageFolder(folder);
        setOpenFileEnabled(true);
        if (*result.error == RasterError::Cancelled)
            return;
        Log(LogLevel::Warning, kTag, "file not imported: " + result.detail.toStdString());
        showMessage(errorText(*result.error));
        return;
    }
    pagesReady(Job{std::move(folder), result.pages, {}, false});
}

void PrintImportFeature::pagesReady(Job job)
{
    m_ready.push_back(std::move(job));
    askNextTitle();
}

void PrintImportFeature::askNextTitle()
{
    // One title dialog at a time; pages that arrive meanwhile wait their turn.
    if (m_asking)
        return;
    m_asking = true;
    // exec() runs its own event loop, in which pagesReady can be called again. That inner call
    // returns at the m_asking test, and this loop finds the added job on its next round.
    while (!m_ready.empty()) {
        Job job = std::move(m_ready.front());
        m_ready.pop_front();
        const UiLanguage lang = m_window.language();
        CWbFileNameSetDlg dialog(lang, &m_window);
        // The dialog lives on the stack, so the pointer is valid only while exec() runs and is
        // cleared right after it.
        m_titleDialog = &dialog;
        const bool named = dialog.exec() == QDialog::Accepted && !dialog.title().isEmpty();
        m_titleDialog = nullptr;
        // Cancelling and an empty title both discard the pages.
        if (!named) {
            RemovePageFolder(job.folder);
            continue;
        }
        job.title = dialog.title().toStdU16String();
        job.openAfter = dialog.openOnWhiteboard();

        int made = 0;
        // A page that fails does not stop the others. With 5 pages of which 3 convert, the user
        // reads that 2 of 5 failed and the document is still made; only with none converted is the
        // job dropped.
        for (int i = 0; i < job.pages; ++i)
            made += ConvertPrintedPage(job.folder, i) ? 1 : 0;
        if (made == 0) {
            RemovePageFolder(job.folder);
            showMessage(PickText(kNoPageConverted, m_window.language()));
            continue;
        }
        if (made < job.pages)
            showMessage(PickText(kSomePagesMissing, m_window.language())
                            .arg(job.pages - made)
                            .arg(job.pages));
        // The job is queued before the flag is set and the timer started, so the polling step
        // finds it.
        m_due.push_back(std::move(job));
        m_window.poller().PrintImportDone = 1;
        m_window.startTimerId(IDT_POLL);
    }
    m_asking = false;
    // After a successful render the button has stayed disabled until now; it remains so if another
    // file is being rendered.
    setOpenFileEnabled(!m_rendering);
}

void PrintImportFeature::printedDocumentDue()
{
    while (!m_due.empty()) {
        // The job leaves the queue before it is written, so a nested call could not write it
        // twice.
        Job job = std::move(m_due.front());
        m_due.pop_front();
        writeDocument(std::move(job));
    }
}

void PrintImportFeature::writeDocument(Job job)
{
    const std::filesystem::path myDocs = WhiteboardFolders::In(m_options.dataFolder).myDocs;
    DocumentError error{};
    const auto written =
        WriteWhiteboardDocument(ImportFolders(myDocs, job.folder), job.pages, job.title, &error);
    // The page images have been read into the document by now, and on failure they are not kept
    // for another try.
    RemovePageFolder(job.folder);
    const UiLanguage lang = m_window.language();
    if (!written) {
        Log(LogLevel::Error, kTag, "document not written");
        switch (error) {
        case DocumentError::FolderUnavailable:
            showMessage(QString::fromUtf8(kFolderError));
            break;
        case DocumentError::NoFreeName:
            showMessage(PickText(kNoFreeName, lang));
            break;
        case DocumentError::TitleTooLong:
        case DocumentError::WriteFailed:
            showMessage(PickText(kWriteFailed, lang));
            break;
        }
        return;
    }
    SharedDocEntry entry;
    entry.state = 1;
    entry.pages = static_cast<std::uint32_t>(written->pages);
    entry.title = job.title;
    entry.path = written->path;
    // The entry is added before the reload so that the reloaded list can include it.
    m_whiteboard.ownDocuments().AddDocument(std::move(entry));
    m_whiteboard.reloadDocuments();
    if (!job.openAfter)
        return;
    // Opened from a queued call, not inside the polling step: the opening serves events while
    // it shows its wait box.
    ++m_opening;
    QTimer::singleShot(0, this, [this, path = written->path] {
        // The count covers the wait for this call, not the opening itself, and drops whether or
        // not the document opens.
        --m_opening;
        if (!m_whiteboard.openDocument(path))
            showMessage(PickText(kOpenFailed, m_window.language()));
    });
}

void PrintImportFeature::showMessage(const QString& text)
{
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Norvelo"), text,
                                QMessageBox::Ok, &m_window);
    // open() returns at once, unlike exec(), so callers go on while the box is shown; it frees
    // itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void PrintImportFeature::setOpenFileEnabled(bool enabled)
{
    // The whiteboard page may not exist, and then there is no button to change.
    if (WhiteboardPage* page = m_window.whiteboardPage())
        page->openFileButton->setEnabled(enabled);
}

QString PrintImportFeature::errorText(RasterError error) const
{
    const UiLanguage lang = m_window.language();
    switch (error) {
    case RasterError::Unreadable:
        return PickText(kUnreadable, lang);
    case RasterError::UnknownKind:
        return PickText(kUnknownKind, lang);
    case RasterError::NoOfficeConverter:
        return PickText(kNoOffice, lang);
    case RasterError::ConversionFailed:
        return PickText(kConversionFailed, lang);
    case RasterError::PageFailed:
        return PickText(kPageFailed, lang);
    case RasterError::TooManyPages:
        return PickText(kTooManyPages, lang);
    // rendered() returns before asking for this text, so a cancelled render yields an empty string
    // here.
    case RasterError::Cancelled:
        break;
    }
    return {};
}

std::filesystem::path PrintImportFeature::importBase() const
{
    if (!m_options.runtimeFolder.empty())
        return m_options.runtimeFolder;
    std::error_code ec;
    // With an error code the call does not throw for a missing temporary folder but returns an
    // empty path.
    return std::filesystem::temp_directory_path(ec);
}

} // namespace norvelo
