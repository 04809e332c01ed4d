// SPDX-License-Identifier: GPL-3.0-or-later
#include "whiteboard/ui/whiteboard_feature.h"

#include "client/client.h"
#include "controls/control_ids.h"
#include "controls/flat_bitmap_button.h"
#include "controls/hover_buttons.h"
#include "controls/ui_text.h"
#include "shell/main_pages.h"
#include "shell/norvelo_dlg.h"
#include "shell/ui_bus.h"
#include "whiteboard/ui/document_dialogs.h"
#include "whiteboard/ui/friend_docs_controller.h"
#include "whiteboard/ui/my_file_list.h"
#include "whiteboard/ui/paint_static.h"
#include "whiteboard/ui/paint_tool_bar.h"
#include "whiteboard/whiteboard_document.h"

#include <QApplication>
#include <QMessageBox>
#include <QTabBar>

namespace norvelo {

namespace {

// Tabs beyond these pages are not made; their pages cannot be reached by a tab.
constexpr int kMaxPageTabs = 100;

} // namespace

// The members are built in the order the class declares them: m_link exists before the panel that
// takes it by reference, and m_own before the list made over it. Moving a declaration in the
// header changes that order.
WhiteboardFeature::WhiteboardFeature(CNorveloDlg& window, Client& client,
                                     const std::filesystem::path& dataFolder)
    : m_window(window)
    , m_client(client)
    , m_link(client.engine())
    , m_panel(std::make_unique<WhiteboardPanel>(m_link, WhiteboardFolders::In(dataFolder)))
    , m_own(WhiteboardFolders::In(dataFolder).myDocs)
    , m_list(new CWbMyFileList(m_own))
{
    // Before the engine's threads start: the File Trans thread rebuilds the published list.
    m_own.install(client.engine());
    client.documentFetch().setDocuments(&m_ownSource);
    m_friendDocs = std::make_unique<FriendDocsController>(client, &window);
}

WhiteboardFeature::~WhiteboardFeature()
{
    // m_ownSource is a member, so its address is withdrawn here, while the members still exist.
    m_client.documentFetch().setDocuments(nullptr);
    // A list the page took over goes with the page.
    if (m_list && !m_list->parent())
        delete m_list.data();
}

CWbMyFileList* WhiteboardFeature::ownList() const
{
    return m_list.data();
}

// Each message named here needs its own branch in handleUiMessage().
std::vector<UiMsg> WhiteboardFeature::handledMessages() const
{
    return {UiMsg::WM_BOARD_ACTION_ARRIVED};
}

// The ids match the cases of handleCommand(); a new button needs an entry in both places.
std::vector<int> WhiteboardFeature::handledCommands() const
{
    return {toInt(ControlId::WbClearButton),    toInt(ControlId::WbLoadButton),
            toInt(ControlId::WbPasswordButton), toInt(ControlId::WbDeleteButton),
            toInt(ControlId::MyDocsToggle),     toInt(ControlId::FriendDocsToggle)};
}

std::intptr_t WhiteboardFeature::handleUiMessage(const UiMessage& message)
{
    if (message.msg == UiMsg::WM_BOARD_ACTION_ARRIVED)
        m_panel->onBoardActionArrived(message.payload);
    return 0;
}

void WhiteboardFeature::handleCommand(int commandId)
{
    switch (static_cast<ControlId>(commandId)) {
    case ControlId::WbClearButton:
        clearBoard();
        break;
    case ControlId::MyDocsToggle:
        toggleMyDocs();
        break;
    case ControlId::FriendDocsToggle:
        toggleFriendDocs();
        break;
    case ControlId::WbLoadButton:
        // One button serves both panes. The two flags are never set together, since each toggle
        // clears the other one when it switches its own side on.
        if (m_myDocsShown) {
            openSelectedDocument();
        } else if (m_friendDocsShown) {
            // With no copy chosen there is nothing to open, and the command ends without a
            // message.
            if (const auto copy = m_friendDocs->selectedCopy())
                openFriendCopy(*copy);
        }
        break;
    case ControlId::WbDeleteButton:
        deleteSelectedDocument();
        break;
    case ControlId::WbPasswordButton:
        setSelectedPassword();
        break;
    default:
        break;
    }
}

void WhiteboardFeature::windowReady()
{
    WhiteboardPage* page = m_window.whiteboardPage();
    if (!page)
        return;
    page->setToolBar(m_panel->toolBar());
    page->setCanvas(m_panel->canvas());
    // Open, Password and Delete wait for a document to be chosen, Clear for a stroke.
    for (QWidget* b :
         {static_cast<QWidget*>(page->loadButton), static_cast<QWidget*>(page->clearButton),
          static_cast<QWidget*>(page->passwordButton), static_cast<QWidget*>(page->deleteButton)})
        b->setEnabled(false);
    // The panel also calls this after a document has opened, so Clear can be used then even before
    // a stroke is drawn.
    m_panel->setEnableClear([page] { page->clearButton->setEnabled(true); });
    // A count of 0 still gives one tab, for the blank page the board starts with.
    showPageTabs(0);
    // m_panel is the context object of each connection made in this method. Qt drops them when the
    // panel is destroyed, so none of the lambdas that capture this feature runs after that.
    QObject::connect(page->pageTabs, &QTabBar::currentChanged, m_panel.get(), [this](int index) {
        // Qt reports -1 when the bar has no current tab.
        if (index >= 0)
            m_panel->showPage(index);
    });
    QObject::connect(m_list, &CWbMyFileList::selectedRowChanged, m_panel.get(),
                     [this](bool) { updateDocumentButtons(); });
    QObject::connect(m_list, &CWbMyFileList::rowCommand, m_panel.get(), [this](int command) {
        if (command == CWbMyFileList::kOpen)
            openSelectedDocument();
        else if (command == CWbMyFileList::kDelete)
            deleteSelectedDocument();
        else if (command == CWbMyFileList::kSetPassword)
            setSelectedPassword();
    });
    m_list->setLanguage(m_window.language());
    QObject::connect(m_friendDocs.get(), &FriendDocsController::openRequested, m_panel.get(),
                     [this](const std::filesystem::path& path) { openFriendCopy(path); });
    QObject::connect(m_friendDocs.get(), &FriendDocsController::selectionChanged, m_panel.get(),
                     [this] { updateDocumentButtons(); });
    m_friendDocs->setLanguage(m_window.language());
}

void WhiteboardFeature::networkStarted()
{
    // The scan comes before the reload, so that the list is rebuilt from what the scan found.
    m_own.ScanMyDocuments();
    m_list->model().reload();
}

void WhiteboardFeature::languageChanged(UiLanguage lang)
{
    m_list->setLanguage(lang);
    m_friendDocs->setLanguage(lang);
}

void WhiteboardFeature::showPageTabs(int pages)
{
    WhiteboardPage* page = m_window.whiteboardPage();
    if (!page)
        return;
    QTabBar* tabs = page->pageTabs;
    // Without the blocker, removing and adding tabs would emit currentChanged and load page images
    // in the middle of the rebuild. The setCurrentIndex(0) below is silent too, so the canvas must
    // already show the first page when this method is called.
    const QSignalBlocker quiet(tabs);
    while (tabs->count() > 0)
        tabs->removeTab(0);
    // Labels count from 1 while page indexes count from 0. A count of 0 gives the single tab "1",
    // 3 gives "1" to "3", and 250 stops at "100".
    for (int i = 0; i < std::clamp(pages, 1, kMaxPageTabs); ++i)
        tabs->addTab(QString::number(i + 1));
    tabs->setCurrentIndex(0);
    // The page gets the count as it was passed in, not the number of tabs: 0 for a blank board,
    // and 250 where only 100 tabs were made.
    page->setTabPageCount(pages);
}

void WhiteboardFeature::clearBoard()
{
    m_panel->clearBoard();
    showPageTabs(0);
    // Clear stays disabled until the panel's callback, set in windowReady(), enables it again.
    if (WhiteboardPage* page = m_window.whiteboardPage())
        page->clearButton->setEnabled(false);
}

void WhiteboardFeature::toggleMyDocs()
{
    WhiteboardPage* page = m_window.whiteboardPage();
    if (!page)
        return;
    // The flag changes only once the page is known to exist, so it cannot get out of step with the
    // pane.
    m_myDocsShown = !m_myDocsShown;
    // The friends' side only has to be told that it is hidden; its pane is replaced by the list
    // just below.
    if (m_myDocsShown && m_friendDocsShown) {
        m_friendDocsShown = false;
        m_friendDocs->setShown(false);
    }
    if (m_myDocsShown) {
        page->setDocumentsPane(m_list);
        // The model is reloaded at each opening, so documents added or removed while the pane was
        // hidden show correctly.
        m_list->model().reload();
    } else {
        page->setDocumentsPane(nullptr);
    }
    updateDocumentButtons();
}

void WhiteboardFeature::toggleFriendDocs()
{
    WhiteboardPage* page = m_window.whiteboardPage();
    if (!page)
        return;
    m_friendDocsShown = !m_friendDocsShown;
    // Only the flag needs clearing here, because the own list has no shown state to switch off and
    // the next line puts another pane in its place.
    if (m_friendDocsShown)
        m_myDocsShown = false;
    page->setDocumentsPane(m_friendDocsShown ? m_friendDocs->pane() : nullptr);
    m_friendDocs->setShown(m_friendDocsShown);
    updateDocumentButtons();
}

bool WhiteboardFeature::openFriendCopy(const std::filesystem::path& path)
{
    // A friend's copy is not one of the own documents.
    return showDocument(path, std::nullopt);
}

void WhiteboardFeature::updateDocumentButtons()
{
    WhiteboardPage* page = m_window.whiteboardPage();
    if (!page)
        return;
    // A selection left in the list does not count while the pane is hidden. With a row chosen in
    // the shown list all three buttons are enabled; with a friend's copy chosen only Load is,
    // since copies are neither deleted nor protected from here.
    const bool row = m_myDocsShown && m_list->selectedRow().has_value();
    page->loadButton->setEnabled(row || (m_friendDocsShown && m_friendDocs->copySelected()));
    page->deleteButton->setEnabled(row);
    page->passwordButton->setEnabled(row);
}

bool WhiteboardFeature::openSelectedDocument()
{
    const auto row = m_list->selectedRow();
    // The selection belongs to the list and the rows to m_own, so the index is checked against the
    // rows before it is used.
    if (!row || *row >= m_own.rows().size())
        return false;
    return openDocument(m_own.rows()[*row].path);
}

bool WhiteboardFeature::openDocument(const std::filesystem::path& path)
{
    // The path is given twice: as the file to read and as the own document that m_own records as
    // opened.
    return showDocument(path, path);
}

bool WhiteboardFeature::showDocument(const std::filesystem::path& path,
                                     std::optional<std::filesystem::path> own)
{
    CWaitNotify wait(m_window.language(), &m_window);
    wait.show();
    // Lets the wait notice be painted before the reading below blocks the interface thread. User
    // input is held back, so a click cannot start a second command in the meantime.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    const auto pages = m_panel->openDocument(path);
    // On failure the tabs and the record of the opened document stay as they were.
    if (!pages)
        return false;
    // The panel already shows the first page, which agrees with the first tab being selected
    // without a signal.
    showPageTabs(*pages);
    // For a friend's copy `own` is empty, which also clears the record of an own document opened
    // earlier.
    m_own.setOpened(std::move(own));
    return true;
}

void WhiteboardFeature::reloadDocuments()
{
    m_list->model().reload();
    // The row chosen before the reload may be gone, so the buttons are worked out again.
    updateDocumentButtons();
}

void WhiteboardFeature::deleteSelectedDocument()
{
    const auto row = m_list->selectedRow();
    if (!row || *row >= m_own.rows().size())
        return;
    // The title is copied into a QString, so the dialog does not depend on the row while it is
    // open.
    CWbMyFileDel ask(QString::fromStdU16String(m_own.rows()[*row].title), m_window.language(),
                     &m_window);
    if (ask.exec() != QDialog::Accepted)
        return;
    bool wasOpened = false;
    // Delete() also reports through wasOpened whether the document was the one last recorded with
    // setOpened().
    if (!m_own.Delete(*row, &wasOpened)) {
        showFileError();
        return;
    }
    // Only the page count is forgotten; the canvas keeps what it shows.
    if (wasOpened)
        m_panel->forgetDocument();
    m_list->model().reload();
}

void WhiteboardFeature::setSelectedPassword()
{
    const auto row = m_list->selectedRow();
    if (!row || *row >= m_own.rows().size())
        return;
    CWbPwdSetDlg dlg(m_window.language(), &m_window);
    if (dlg.exec() != QDialog::Accepted)
        return;
    if (!m_own.SetPassword(*row, dlg.password().toStdU16String()))
        showFileError();
    // Runs after a failure too, so the list shows the rows as m_own holds them in either case.
    m_list->model().reload();
    // The row stays chosen, as it was before the dialog.
    m_list->selectRow(static_cast<int>(*row));
}

void WhiteboardFeature::showFileError()
{
    struct {
        const char* ja;
        const char* en;
        const char* zh;
    } constexpr kText{"文書ファイルを変更できませんでした。",
                      "The document file could not be changed.", "无法更改文件。"};
    // open() returns at once, so the box has to outlive this method: it is made on the heap and
    // deletes itself when closed. A local box would vanish immediately.
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Norvelo"),
                                PickText(kText, m_window.language()), QMessageBox::Ok, &m_window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

} // namespace norvelo
