// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/norvelo_dlg.h"

#include "client/client.h"
#include "controls/command_action.h"
#include "controls/control_ids.h"
#include "controls/custom_status_bar.h"
#include "controls/dialog_kit.h"
#include "controls/flat_bitmap_button.h"
#include "controls/hint_combo_box.h"
#include "controls/hover_buttons.h"
#include "controls/standard_bar_ctrl.h"
#include "controls/ui_text.h"
#include "engine/user_id.h"
#include "media/voice_codec.h"
#include "platform/log.h"
#include "res/resource_images.h"
#include "shell/about_dlg.h"
#include "shell/main_menu.h"
#include "shell/main_pages.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDesktopServices>
#include <QDropEvent>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace norvelo {

namespace {

// Ties the engine, the pages and bars, and the registered features together on one window.
// Commands from the menu, tool bar, tray and page buttons meet in onCommand and private messages
// in handleUiMessage; what the window does not settle itself goes to the feature that owns the
// number. Timers drive m_poller, which calls back into the polling ports near the end, and the
// engine's hooks reach the window through m_engineCalls. Features are registered before
// OnInitDialog, the first paint starts the network, and requestShutdown waits for nested loops to
// return before ShutdownApplication stops the engine.
constexpr const char* kTag = "window";

// Any thread: the poll timer starts again on the window's thread.
class PollWake final : public UiRequestListener {
public:
    // Owns neither the queue nor the window; the window's destructor takes this listener off the
    // engine before either of them goes.
    PollWake(CallQueue& calls, CNorveloDlg* window)
        : m_calls(calls)
        , m_window(window)
    {}
    void requestArrived() override
    {
        // The window pointer is copied into the queued call, so the call does not need this
        // listener when it runs.
        m_calls.post([window = m_window] { window->startTimerId(IDT_POLL); });
    }

private:
    CallQueue& m_calls;
    CNorveloDlg* m_window;
};
constexpr QRgb kWhite = 0xFFFFFFFF;

// Tool-bar buttons in their order, with their image in bitmap 424.
constexpr std::array<std::pair<CommandId, int>, 7> kToolButtons{{
    {CommandId::AddFriend, 0},
    {CommandId::SendMessage, 1},
    {CommandId::ShowMyVideo, 2},
    {CommandId::ViewContactVideo, 3},
    {CommandId::SpeakerHold, 4},
    {CommandId::SendFile, 5},
    {CommandId::Search, 6},
}};

// The tool bar's own tips, by command; the rest come from the menu.
int toolTipString(int command)
{
    switch (static_cast<CommandId>(command)) {
    case CommandId::SendMessage:
        return 168;
    case CommandId::ShowMyVideo:
        return 170;
    case CommandId::ViewContactVideo:
        return 171;
    case CommandId::SpeakerHold:
        return 172;
    case CommandId::SendFile:
        return 173;
    case CommandId::Search:
        return 174;
    // 0 means no tip of its own; the provider set in InitBars turns it into an empty string.
    // AddFriend, the first of kToolButtons, goes this way.
    default:
        return 0;
    }
}

// The index is the page number. The tabs, the page array in setPageVisible and SwitchMainTab count
// the same way, so an entry moved here has to move there too.
constexpr std::array<CommandId, 4> kPageCommands{CommandId::ViewPhone, CommandId::ViewWhiteboard,
                                                 CommandId::ViewRecord, CommandId::ViewLog};

// A call that a hang-up has to end: everything between the dial and the end.
bool CallStateRunning(CallState state)
{
    // The states named here are those without a call. A state added to CallState later counts as
    // running until it is listed.
    switch (state) {
    case CallState::CallReset:
    case CallState::CallIdle:
    case CallState::CallRemoteHangUp:
    case CallState::CallLocalHangUp:
        return false;
    default:
        return true;
    }
}

// Asked when the phone page is switched to, so that the display is restored from the engine's
// state and not from what the page showed last. A state missing both here and in
// CallStateRunning's list would count as a running call and still show no status.
bool callStatusShown(CallState callState)
{
    return callState == CallState::CallWaitLink || callState == CallState::CallRingOut ||
           callState == CallState::CallTalking || callState == CallState::CallIncoming ||
           callState == CallState::CallRingIn;
}

} // namespace

// Hangs the window on the engine; the pages and bars do not exist yet and are built by InitBars.
// The listener, the bus handler, the hooks and the link's callbacks set here hold this window and
// are taken off again in the destructor.
CNorveloDlg::CNorveloDlg(Client& engine, UiBus& bus, const Clock& clock, QWidget* parent)
    : QMainWindow(parent)
    , m_engine(engine)
    , m_bus(bus)
    , m_clock(clock)
    , m_poller(*this, engine.engine().uiRequests, clock)
{
    // Japanese is also the language OnInitDialog begins with. switchLanguage leaves the title
    // alone, and WM_LOGGED_IN replaces it with one that carries the user's id.
    setWindowTitle(uiString(57344, UiLanguage::Japanese));
    setWindowIcon(ResourceImages::icon(IconId::Application));
    setAcceptDrops(true);
    m_engine.engine().ResetWindowReferences();

    // Milliseconds, indexed directly by timer id, which leaves slot 0 unused. The ids must run
    // without a gap from IDT_POLL to IDT_CALL_STATUS_HIDE and stay below 5. The poll takes the 10
    // ms entry, the hundred ticks a second spoken of below.
    const int periods[5] = {0, 10, 5000, 1000, 500};
    for (int id = IDT_POLL; id <= IDT_CALL_STATUS_HIDE; ++id) {
        auto* timer = new QTimer(this);
        timer->setInterval(periods[id]);
        // The hiding of the call status fires once per start; the other timers repeat until they
        // are stopped.
        timer->setSingleShot(id == IDT_CALL_STATUS_HIDE);
        connect(timer, &QTimer::timeout, this, [this, id] {
            // A request that a worker makes while this handler is stopping the timer still gets
            // its poll: PollWake posts the start to this thread, where it runs after the handler
            // has returned.
            m_poller.poll(id);
            // With nothing left to poll the timer waits for the next request instead of
            // ticking a hundred times a second for nothing.
            if (id == IDT_POLL && !m_poller.needsPolling())
                stopTimerId(IDT_POLL);
        });
        m_timers[static_cast<std::size_t>(id)] = timer;
    }

    m_bus.setHandler(this);
    // The engine gets a bare pointer while this window owns the object, which is why the
    // destructor sets the listener back to null.
    m_pollWake = std::make_unique<PollWake>(m_engineCalls, this);
    m_engine.engine().uiRequests.setListener(m_pollWake.get());
    m_engine.engine().hooks.ShowError = [this](std::string_view text) {
        // The view belongs to the hook's caller and may not outlive the call, so the text is
        // copied before the box is queued.
        const QString message = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        m_engineCalls.post(
            [message] { QMessageBox::warning(nullptr, QStringLiteral("Norvelo"), message); });
    };
    m_engine.engine().hooks.MicrophoneFailed = [this] {
        m_engineCalls.post([this] {
            // Not waited for: the call it belongs to goes on meanwhile.
            auto* box = new QMessageBox(QMessageBox::Critical, QStringLiteral("ERROR"),
                                        QStringLiteral("PCM CODEC Error"), QMessageBox::Ok, this);
            // open() returns at once and nothing here keeps the pointer: the box deletes itself
            // when it is closed, or goes with the window, its parent.
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->open();
        });
    };
    // This callback returns the answer to its caller, so the box runs right here instead of being
    // posted as the hooks above do.
    m_engine.serverLink().ui.AskNewVersion = [] {
        // Only a click on OK opens the home page.
        return AskOkOnly(nullptr, QStringLiteral("Norvelo"),
                         QStringLiteral("新しいバージョンをインストールしてください。"));
    };
    m_engine.serverLink().ui.OpenHomePage = [] {
        const QUrl url(QStringLiteral(NORVELO_HOME_PAGE));
        // Only a web address is handed to the desktop; a home page built in with another scheme,
        // such as file:, opens nothing.
        if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
            QDesktopServices::openUrl(url);
    };
    // Installed on the whole application because the Escape and Return rules in eventFilter must
    // see a key before the child widget that has the focus does.
    qApp->installEventFilter(this);
}

// Undoes what the constructor hung on the application and the engine. This is needed because the
// engine lives longer: run() destroys the window in an inner scope while the Client goes on, and
// the callbacks would then reach a dead window.
CNorveloDlg::~CNorveloDlg()
{
    qApp->removeEventFilter(this);
    m_engine.engine().uiRequests.setListener(nullptr);
    m_bus.setHandler(nullptr);
    m_engine.engine().hooks.ShowError = nullptr;
    m_engine.engine().hooks.MicrophoneFailed = nullptr;
    m_engine.serverLink().ui = ServerLinkUi{};
}

// ---------------------------------------------------------------- features

namespace {

// The private messages and commands the window handles itself: no feature may take them.
constexpr std::array kWindowMessages{UiMsg::WM_SHOW_MAIN_WINDOW, UiMsg::WM_EXIT_REQUEST,
                                     UiMsg::WM_SERVER_LINK_UP, UiMsg::WM_LOGGED_IN,
                                     UiMsg::WM_SOCKET_EVENT};

} // namespace

// Works in two passes: both lists are checked in full before either is entered. A feature with a
// free message and a taken command is therefore refused at the command, with its message still
// free for another. The maps and the list keep bare pointers; the caller owns the features and
// calls clearFeatures before destroying them.
bool CNorveloDlg::registerFeature(MainWindowFeature& feature)
{
    const std::vector<UiMsg> messages = feature.handledMessages();
    const std::vector<int> commands = feature.handledCommands();
    for (const UiMsg msg : messages) {
        // The window's own messages are not in m_messageOwners, so they need this separate look.
        // Messages that the window acts on and then passes along, such as WM_ENABLE_CALL_BUTTON,
        // are left out of kWindowMessages and may have an owner.
        const bool window =
            std::find(kWindowMessages.begin(), kWindowMessages.end(), msg) != kWindowMessages.end();
        if (window || m_messageOwners.count(msg)) {
            Log(LogLevel::Error, kTag,
                "a feature was refused: private message " +
                    std::to_string(static_cast<std::uint32_t>(msg)) + " has its handler already");
            return false;
        }
    }
    for (const int command : commands) {
        if (m_commandOwners.count(command)) {
            Log(LogLevel::Error, kTag,
                "a feature was refused: command " + std::to_string(command) +
                    " has its handler already");
            return false;
        }
    }
    for (const UiMsg msg : messages)
        m_messageOwners[msg] = &feature;
    for (const int command : commands)
        m_commandOwners[command] = &feature;
    m_features.push_back(&feature);
    return true;
}

// True when a feature owns the message. The window's own messages give false, since
// registerFeature keeps them out of the map.
bool CNorveloDlg::handles(UiMsg msg) const
{
    return m_messageOwners.count(msg) > 0;
}

// Keeps the pointer without owning it; null stands for no list. The buttons are refreshed at once
// so that they fit the selected row of the new list.
void CNorveloDlg::setFriendSelection(FriendSelection* selection)
{
    m_selection = selection;
    UpdateSelectionButtons();
}

std::u16string CNorveloDlg::GetSelectedUserId() const
{
    // The phone and log pages each have a list of their own. The whiteboard and recordings pages
    // have no user to select, so the id is empty there, as it is before a list has been set.
    switch (currentPage()) {
    case PagePhone:
        return m_selection ? m_selection->selectedId() : std::u16string();
    case PageLog:
        return m_logSelection ? m_logSelection->selectedId() : std::u16string();
    default:
        return {};
    }
}

// run() calls this after the loop has ended with Accepted and before clearFeatures; once the list
// is cleared it would reach no feature.
void CNorveloDlg::SaveAtExit()
{
    tellFeatures([](MainWindowFeature& f) { f.saveAtExit(); });
}

// Has to come before the features are destroyed, so that an event or message arriving meanwhile
// finds no pointer to them.
void CNorveloDlg::clearFeatures()
{
    m_features.clear();
    m_messageOwners.clear();
    m_commandOwners.clear();
    m_selection = nullptr;
}

template <typename Event> void CNorveloDlg::tellFeatures(Event&& event)
{
    // A copy: a feature's handler may open a window that registers nothing, but the list must
    // not move under the loop.
    const std::vector<MainWindowFeature*> features = m_features;
    // The copy keeps the loop steady but not the objects: a feature must not be destroyed while an
    // event is going round.
    for (MainWindowFeature* f : features)
        event(*f);
}

// ---------------------------------------------------------------- initialisation

void CNorveloDlg::OnInitDialog()
{
    // The order of the steps counts from here. The menu reads the language and must be filled
    // before InitBars, whose first page switch ticks an entry in it; windowReady comes last, when
    // the pages, bars and menu marks are in place.
    m_language = UiLanguage::Japanese;
    FillMainMenu(menuBar(), m_language);
    // Connected to the menu bar and not to single actions, so it still holds after switchLanguage
    // has filled the menu again.
    connect(menuBar(), &QMenuBar::triggered, this,
            [this](QAction* a) { onCommand(commandIdOf(a)); });
    // These flags hold the user's choice. isVisible() of a bar could not stand in for them, as it
    // is also false while the whole window is hidden.
    m_toolBarShown = true;
    m_statusBarShown = true;
    // The window cannot be made smaller than its minimum, so it starts at that size.
    setMinimumSize(420, 450);
    resize(420, 450);

    InitBars();
    m_engine.startComponents();

    // Both buttons wait for WM_ENABLE_CALL_BUTTON and WM_ENABLE_STOP_BUTTON, where a wParam of 1
    // enables and another value disables.
    m_phone->callButton->setEnabled(false);
    m_phone->stopButton->setEnabled(false);
    m_whiteboard->spare->hide();
    // Depends on m_trayAvailable, so setTrayAvailable has to be called before OnInitDialog, as
    // run() does.
    AddTrayIcon();
    m_phone->setLanguage(m_language);

    m_toolBar->setButtonEnabled(toInt(CommandId::SendMessage), false);
    m_toolBar->setButtonEnabled(toInt(CommandId::ViewContactVideo), false);
    m_toolBar->setButtonEnabled(toInt(CommandId::SendFile), false);
    m_toolBar->setButtonEnabled(toInt(CommandId::ShowMyVideo), m_engine.cameraCount() > 0);
    m_toolBar->setButtonEnabled(toInt(CommandId::Search), true);
    // No status code has come yet, so this text stands until showStatusText is called;
    // switchLanguage repeats it in the new language for the same case.
    m_statusBar->setStatusText(uiString(111, m_language));
    m_toolBar->setTooltipMenu(menuBar());
    m_statusBar->setPresenceMenuSource(menuBar());
    updateMenuChecks();
    tellFeatures([](MainWindowFeature& f) { f.windowReady(); });
}

void CNorveloDlg::InitBars()
{
    m_toolBar = new CStandardBarCtrl(this);
    m_toolBar->loadImages(toInt(BitmapId::ToolBarImages), 24, kWhite);
    m_toolBar->loadHotImages(toInt(BitmapId::ToolBarHotImages), 24, kWhite);
    m_toolBar->create();
    // At the start a button's position equals its image number, 0 to 6. speakerButtonRequest
    // counts on these positions when it replaces 4, 5 and 6.
    for (const auto& [command, image] : kToolButtons)
        m_toolBar->addButton(toInt(command), image);
    // m_language is read at the time a tip is asked for, so a change of language needs no new
    // provider.
    m_toolBar->setTooltipProvider([this](int command) {
        const int id = toolTipString(command);
        return id ? uiString(id, m_language) : QString();
    });
    connect(m_toolBar, &CStandardBarCtrl::commandTriggered, this, &CNorveloDlg::onCommand);
    addToolBar(Qt::TopToolBarArea, m_toolBar);

    m_statusBar = new CCustomStatusBar(this);
    connect(m_statusBar, &CCustomStatusBar::presenceCommand, this, &CNorveloDlg::onCommand);
    setStatusBar(m_statusBar);

    m_central = new QWidget(this);
    m_central->setAutoFillBackground(true);
    QPalette p = m_central->palette();
    p.setColor(QPalette::Window, Qt::white);
    m_central->setPalette(p);
    m_central->installEventFilter(this);
    setCentralWidget(m_central);

    m_mainTab = new QTabBar(m_central);
    setControlId(m_mainTab, ControlId::MainTab);
    const auto images = ResourceImages::strip(toInt(BitmapId::MainTabImages), 22, kWhite);
    for (int i = 0; i < 4; ++i) {
        const QString caption =
            MenuText(toInt(kPageCommands[static_cast<std::size_t>(i)]), m_language);
        // Should the strip hold fewer than four images, the remaining tabs get their caption
        // alone.
        if (i < images.size())
            m_mainTab->addTab(QIcon(images[i]), caption);
        else
            m_mainTab->addTab(caption);
    }
    // Connected after the tabs are added: the first tab added to a QTabBar becomes current and
    // emits currentChanged, which would run SwitchMainTab while the page pointers are not yet set.
    connect(m_mainTab, &QTabBar::currentChanged, this, &CNorveloDlg::SwitchMainTab);

    m_pageFrame = new QFrame(m_central);
    setControlId(m_pageFrame, ControlId::PageFrame);
    m_pageFrame->setFrameShape(QFrame::StyledPanel);
    m_phone = new PhonePage(m_central);
    m_whiteboard = new WhiteboardPage(m_central);
    m_recordings = new RecordingsPage(m_central);
    m_log = new LogPage(m_central);
    connect(m_phone->callButton, &QAbstractButton::clicked, this, &CNorveloDlg::OnCall);
    // Sent as a command, so that Stop is the work of the feature that owns the number;
    // SetPresenceOffline uses the same path.
    connect(m_phone->stopButton, &QAbstractButton::clicked, this,
            [this] { onCommand(toInt(ControlId::StopButton)); });
    // The whiteboard page's buttons are commands of the features that own them.
    const std::pair<QAbstractButton*, ControlId> whiteboardButtons[] = {
        {m_whiteboard->loadButton, ControlId::WbLoadButton},
        {m_whiteboard->clearButton, ControlId::WbClearButton},
        {m_whiteboard->passwordButton, ControlId::WbPasswordButton},
        {m_whiteboard->openFileButton, ControlId::WbOpenFileButton},
        {m_whiteboard->deleteButton, ControlId::WbDeleteButton},
        {m_whiteboard->myDocsToggle, ControlId::MyDocsToggle},
        {m_whiteboard->friendDocsToggle, ControlId::FriendDocsToggle}};
    // A structured binding cannot be captured by name before C++20, hence id = id. It copies the
    // number, which is needed because the array ends with this method.
    for (const auto& [button, id] : whiteboardButtons)
        connect(button, &QAbstractButton::clicked, this, [this, id = id] { onCommand(toInt(id)); });

    LayoutMainWindow();
    // The first tab became current before the signal was connected, so this switch is made by
    // hand. It hides the other three pages and ticks the menu entry.
    SwitchMainTab(PagePhone);

    m_toolBar->setButtonEnabled(toInt(CommandId::SendMessage), false);
    m_toolBar->setButtonEnabled(toInt(CommandId::SendFile), false);
    m_toolBar->setButtonEnabled(toInt(CommandId::SpeakerHold), false);
    m_engine.engine().uiRequests.SpeakerButtonRequest.put(0);
    m_engine.engine().uiRequests.RecordingRequest.put(0);

    m_statusBar->setPresenceIcon(ResourceImages::icon(IconId::PresenceOnline));
    m_menuPresence = 0;
    m_statusBar->setStatusIcon(ResourceImages::icon(IconId::StatusIdle));
}

void CNorveloDlg::LayoutMainWindow()
{
    // A resize event may arrive before InitBars has run. The tab bar stands for the whole set
    // here, since the frame and the pages are made in the same method.
    if (!m_mainTab)
        return;
    const QRect client = m_central->rect();
    const int strip = m_mainTab->sizeHint().height();
    m_mainTab->setGeometry(0, 0, client.width(), strip);
    // With a central area of 420 by 400 and a strip 25 high, the frame lies at (2, 30) and
    // measures 416 by 368; the page inside it lies at (4, 32) and measures 412 by 364. The max
    // keeps a very small window from giving the frame a negative size.
    const QRect frame(2, strip + 5, std::max(0, client.width() - 4),
                      std::max(0, client.height() - strip - 7));
    m_pageFrame->setGeometry(frame);
    const QRect page = frame.adjusted(2, 2, -2, -2);
    for (QWidget* w : {static_cast<QWidget*>(m_phone), static_cast<QWidget*>(m_whiteboard),
                       static_cast<QWidget*>(m_recordings), static_cast<QWidget*>(m_log)})
        w->setGeometry(page);
    // The frame and the pages are siblings under m_central, so the frame must stay lowest or it
    // would cover them.
    m_pageFrame->lower();
}

void CNorveloDlg::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    LayoutMainWindow();
}

// ---------------------------------------------------------------- pages

int CNorveloDlg::currentPage() const
{
    return m_mainTab ? m_mainTab->currentIndex() : 0;
}

// Does not check the range of the page; SwitchMainTab has done so. m_menuPage moves on a show and
// not on a hide, so it names the page last shown, and updateMenuChecks sets the marks from it.
void CNorveloDlg::setPageVisible(int page, bool visible)
{
    QWidget* pages[4] = {m_phone, m_whiteboard, m_recordings, m_log};
    pages[page]->setVisible(visible);
    if (QAction* a =
            findCommandAction(menuBar(), toInt(kPageCommands[static_cast<std::size_t>(page)])))
        a->setChecked(visible);
    if (visible)
        m_menuPage = page;
}

void CNorveloDlg::SwitchMainTab(int index)
{
    // QTabBar reports -1 when it has no current tab.
    if (index < 0 || index > 3)
        return;
    // True when the switch comes from the menu, as the tab bar then still stands on the old page.
    // The blocker keeps its currentChanged from calling this method a second time from within.
    if (m_mainTab->currentIndex() != index) {
        const QSignalBlocker block(m_mainTab);
        m_mainTab->setCurrentIndex(index);
    }
    // The others are hidden first, so that two pages sharing the same rectangle are not shown over
    // each other.
    for (int page = 0; page < 4; ++page)
        if (page != index)
            setPageVisible(page, false);
    setPageVisible(index, true);
    m_pageFrame->setVisible(index == PagePhone || index == PageLog);
    m_whiteboard->spare->setVisible(index == PageWhiteboard);
    if (index == PagePhone) {
        m_phone->setCallStatusVisible(callStatusShown(m_engine.callState()));
        UpdateSelectionButtons();
    } else {
        // ViewContactVideo is not touched here and keeps the state the last selection gave it.
        m_toolBar->setButtonEnabled(toInt(CommandId::SendMessage), false);
        m_toolBar->setButtonEnabled(toInt(CommandId::SendFile), false);
    }
}

void CNorveloDlg::UpdateSelectionButtons()
{
    // setFriendSelection may be called before InitBars has built the tool bar.
    if (!m_toolBar)
        return;
    // The buttons act on the phone page's selection: on the other pages they stay off, whatever
    // a refresh of the list meanwhile says about the selected row.
    if (m_mainTab && currentPage() != PagePhone) {
        m_toolBar->setButtonEnabled(toInt(CommandId::SendMessage), false);
        m_toolBar->setButtonEnabled(toInt(CommandId::SendFile), false);
        return;
    }
    const auto image = m_selection ? m_selection->selectedImage() : std::nullopt;
    // Without a selected row the buttons keep the state they have.
    if (!image)
        return;
    // Image 0 turns all three buttons off, 1 and 2 turn on SendMessage and SendFile, and 3 and 4
    // turn on ViewContactVideo as well.
    m_toolBar->setButtonEnabled(toInt(CommandId::ViewContactVideo), *image == 3 || *image == 4);
    const bool online = *image >= 1 && *image <= 4;
    m_toolBar->setButtonEnabled(toInt(CommandId::SendMessage), online);
    // The action itself is needed because its check mark has to go too: a SendFile button that is
    // down when the selected user goes offline is released before it is disabled.
    if (QAction* sendFile = m_toolBar->button(toInt(CommandId::SendFile))) {
        if (!online)
            sendFile->setChecked(false);
        sendFile->setEnabled(online);
    }
}

void CNorveloDlg::switchLanguage(UiLanguage lang)
{
    if (lang == m_language)
        return;
    // Set before the rest, because the steps below and the features' handlers may ask for texts
    // through methods that read it, such as statusText.
    m_language = lang;
    FillMainMenu(menuBar(), lang);
    for (int i = 0; i < 4; ++i)
        m_mainTab->setTabText(i, MenuText(toInt(kPageCommands[static_cast<std::size_t>(i)]), lang));
    m_phone->setLanguage(lang);
    m_whiteboard->setLanguage(lang);
    m_log->setLanguage(lang);
    // The menu has just been filled anew, so the marks for language, bars, page and presence are
    // set again.
    updateMenuChecks();
    tellFeatures([lang](MainWindowFeature& f) { f.languageChanged(lang); });
    m_engine.engine().EngineLanguage = static_cast<int>(lang);
    // The poll shows the current status again, now in the new language; before any status
    // came, the start's text is still the one to show.
    if (m_lastStatusCode)
        m_engine.engine().uiRequests.StatusTextRequest.put(*m_lastStatusCode);
    else
        m_statusBar->setStatusText(uiString(111, lang));
    update();
}

void CNorveloDlg::updateMenuChecks()
{
    // An entry the menu does not have is passed over.
    auto check = [this](CommandId id, bool on) {
        if (QAction* a = findCommandAction(menuBar(), toInt(id)))
            a->setChecked(on);
    };
    check(CommandId::LanguageJapanese, m_language == UiLanguage::Japanese);
    check(CommandId::LanguageEnglish, m_language == UiLanguage::English);
    check(CommandId::LanguageChinese, m_language == UiLanguage::Chinese);
    check(CommandId::ViewToolbar, m_toolBarShown);
    check(CommandId::ViewStatusbar, m_statusBarShown);
    for (int i = 0; i < 4; ++i)
        check(kPageCommands[static_cast<std::size_t>(i)], m_menuPage == i);
    check(CommandId::PresenceOnline, m_menuPresence == 0);
    check(CommandId::PresenceOffline, m_menuPresence == 1);
    check(CommandId::PresenceAway, m_menuPresence == 2);
}

// ---------------------------------------------------------------- presence

void CNorveloDlg::showPresence(int menuPresence)
{
    // The menu counts 0 online, 1 offline and 2 away. The engine's presence choice counts
    // differently, 1 online, 0 offline and 2 away, so the two numbers must not be passed for one
    // another. The argument is used as an index unchecked.
    const IconId icons[3] = {IconId::PresenceOnline, IconId::PresenceOffline, IconId::PresenceAway};
    m_statusBar->setPresenceIcon(ResourceImages::icon(icons[menuPresence]));
    m_statusBar->update();
    m_menuPresence = menuPresence;
    updateMenuChecks();
}

void CNorveloDlg::reconnectIfDown()
{
    if (!m_engine.hasServerLink())
        return;
    // A reconnect is asked for from these two states alone; in another state the link is left as
    // it is.
    const ServerLinkState link = m_engine.engine().serverLinkState();
    if (link == ServerLinkState::ServerLost || link == ServerLinkState::ServerConnectFailed)
        m_engine.serverLink().StartReconnectTimer();
}

void CNorveloDlg::SetPresenceOnline()
{
    // Online also brings a logged-in user back from Away (auto-away would otherwise be for
    // good); only a link that is down is asked to connect again.
    const bool inCall = CallStateRunning(m_engine.callState());
    showPresence(0);
    // A running call keeps its partner marked and its status text.
    if (!inCall)
        for (FriendSelection* list : {m_selection, m_logSelection})
            if (list)
                list->setCallPartner({});
    // Has to come before reconnectIfDown, since with the choice still at 0 the link would not
    // reconnect by itself.
    m_engine.setPresenceChoice(1);
    if (!inCall)
        m_engine.engine().uiRequests.StatusTextRequest.put(0);
    reconnectIfDown();
}

void CNorveloDlg::SetPresenceOffline()
{
    showPresence(1);
    // Read once, before anything below changes it. A running call is hung up while the server link
    // still stands, an idle state is set back to CallReset, and a call that has already ended is
    // left as it is.
    const CallState state = m_engine.callState();
    if (CallStateRunning(state)) {
        // Hung up as Stop does, so that the partner is told now rather than noticing only when
        // his keep-alives go unanswered.
        if (m_commandOwners.count(toInt(ControlId::StopButton)))
            onCommand(toInt(ControlId::StopButton));
        else
            m_engine.calls().HangUpCall();
    } else if (state == CallState::CallIdle) {
        m_engine.setCallState(CallState::CallReset);
    }
    for (FriendSelection* list : {m_selection, m_logSelection})
        if (list)
            list->setCallsBarred();
    m_engine.setPresenceChoice(0);
    // Code 4 gives the offline text; showStatusText also passes it on to the features as
    // callStatusShown(4).
    m_engine.engine().uiRequests.StatusTextRequest.put(4);
    // With the choice at 0 the link does not reconnect by itself.
    if (m_engine.hasServerLink())
        m_engine.serverLink().CloseServerConnection();
}

void CNorveloDlg::SetPresenceAway()
{
    // Read before setPresenceChoice overwrites it, as it tells whether the user comes from
    // Offline. Without a choice so far the comparison with 0 is false and no reconnect is asked
    // for.
    const std::optional<int> before = m_engine.presenceChoice();
    showPresence(2);
    m_engine.setPresenceChoice(2);
    // Away is a way of being online: from Offline the link comes back as it does for Online.
    if (before == 0)
        reconnectIfDown();
}

// ---------------------------------------------------------------- commands

void CNorveloDlg::onCommand(int commandId)
{
    // The window's own commands are settled first, then the owners' map is asked. The page buttons
    // send their ControlId numbers through here too, so these share one range of numbers with
    // CommandId; a number without a case falls to the default.
    switch (static_cast<CommandId>(commandId)) {
    case CommandId::TrayOpen:
        showAndRaise();
        return;
    case CommandId::TrayQuit:
        requestShutdown(QDialog::Accepted);
        return;
    case CommandId::Close:
        // Goes through closeEvent, so with a tray this hides the window and the run goes on.
        close();
        return;
    case CommandId::ViewToolbar:
        m_toolBarShown = !m_toolBarShown;
        m_toolBar->setVisible(m_toolBarShown);
        updateMenuChecks();
        LayoutMainWindow();
        return;
    case CommandId::ViewStatusbar:
        m_statusBarShown = !m_statusBarShown;
        m_statusBar->setVisible(m_statusBarShown);
        updateMenuChecks();
        LayoutMainWindow();
        return;
    case CommandId::ViewPhone:
    case CommandId::ViewWhiteboard:
    case CommandId::ViewRecord:
    case CommandId::ViewLog:
        for (int i = 0; i < 4; ++i)
            if (toInt(kPageCommands[static_cast<std::size_t>(i)]) == commandId &&
                currentPage() != i)
                SwitchMainTab(i);
        // Qt flips a checkable entry on the click, before the command arrives. Choosing the page
        // already shown would otherwise take its mark away.
        updateMenuChecks();
        return;
    case CommandId::LanguageJapanese:
        switchLanguage(UiLanguage::Japanese);
        return;
    case CommandId::LanguageEnglish:
        switchLanguage(UiLanguage::English);
        return;
    case CommandId::LanguageChinese:
        switchLanguage(UiLanguage::Chinese);
        return;
    case CommandId::PresenceOnline:
        SetPresenceOnline();
        return;
    case CommandId::PresenceOffline:
        SetPresenceOffline();
        return;
    case CommandId::PresenceAway:
        SetPresenceAway();
        return;
    case CommandId::Help:
        OnHelp();
        return;
    case CommandId::About:
    case CommandId::SystemAbout:
        OnAbout();
        return;
    default:
        break;
    }
    if (auto it = m_commandOwners.find(commandId); it != m_commandOwners.end()) {
        it->second->handleCommand(commandId);
        return;
    }
    Log(LogLevel::Debug, kTag, "command " + std::to_string(commandId) + " has no handler yet");
    // With nobody to act on the command, a mark the click may have flipped goes back to the
    // window's real state.
    updateMenuChecks();
}

// Shared by the call button and by the Return key in eventFilter; the call itself is the work of
// the feature that owns CallButton.
void CNorveloDlg::OnCall()
{
    onCommand(toInt(ControlId::CallButton));
}

void CNorveloDlg::OnHelp()
{
    // Our own file beside the program, not a name from outside.
    const QString path = QString::fromStdString(executableDir()) + QStringLiteral("/norvelo.chm");
    if (QFileInfo::exists(path))
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    else
        Log(LogLevel::Info, kTag, "no help file beside the program");
}

void CNorveloDlg::OnAbout()
{
    // This exec() is one of the nested loops that a shut-down has to end and wait for, because the
    // dialog lives on this method's stack.
    CAboutDlg about(this);
    about.exec();
}

// ---------------------------------------------------------------- tray

void CNorveloDlg::AddTrayIcon()
{
    // A second call leaves the existing icon alone.
    if (!m_trayAvailable || m_tray)
        return;
    m_tray = new QSystemTrayIcon(ResourceImages::icon(IconId::Application), this);
    m_tray->setToolTip(QStringLiteral("Norvelo"));
    connect(m_tray, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason r) { OnTrayActivated(static_cast<int>(r)); });
    m_tray->show();
}

void CNorveloDlg::RemoveTrayIcon()
{
    // Although the icon is a child of the window, it is removed at shut-down so that it does not
    // stay until the window is destroyed. The null pointer makes a further call do nothing.
    if (m_tray) {
        m_tray->hide();
        delete m_tray;
        m_tray = nullptr;
    }
}

void CNorveloDlg::OnTrayActivated(int reason)
{
    switch (static_cast<QSystemTrayIcon::ActivationReason>(reason)) {
    case QSystemTrayIcon::Trigger:
    case QSystemTrayIcon::Context: {
        // Held in a member because popup() returns at once and a local menu would be gone before
        // it was used. Each click builds a new one, in the current language, and deletes the one
        // before.
        m_trayMenu = std::make_unique<QMenu>();
        FillTrayMenu(m_trayMenu.get(), m_language);
        if (QAction* open = findCommandAction(m_trayMenu.get(), toInt(CommandId::TrayOpen)))
            open->setEnabled(!isVisible());
        connect(m_trayMenu.get(), &QMenu::triggered, this,
                [this](QAction* a) { onCommand(commandIdOf(a)); });
        m_trayMenu->popup(QCursor::pos());
        break;
    }
    case QSystemTrayIcon::DoubleClick:
        showAndRaise();
        break;
    default:
        break;
    }
}

void CNorveloDlg::showAndRaise()
{
    // showNormal also brings back a minimised window, which a plain show() would leave minimised.
    showNormal();
    raise();
    activateWindow();
}

// ---------------------------------------------------------------- window behaviour

void CNorveloDlg::closeEvent(QCloseEvent* event)
{
    // Once the shut-down has begun a close is let through. Before that it is refused, and becomes
    // either a hide or a request to end the run.
    if (m_shuttingDown) {
        event->accept();
        return;
    }
    event->ignore();
    if (m_trayAvailable)
        hide();
    else
        requestShutdown(QDialog::Accepted); // without a tray a hidden window could not come back
}

void CNorveloDlg::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        // Gaining and losing the focus both count.
        m_poller.noteActivity();
    } else if (event->type() == QEvent::WindowStateChange && m_trayAvailable &&
               (windowState() & Qt::WindowMinimized)) {
        // Minimising hides the window to the tray, once the state change is through.
        QMetaObject::invokeMethod(
            this,
            [this] {
                hide();
                // Cleared while the window is hidden, so that it does not come back minimised when
                // it is shown again.
                setWindowState(windowState() & ~Qt::WindowMinimized);
            },
            Qt::QueuedConnection);
    }
}

bool CNorveloDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_central) {
        if (event->type() == QEvent::Paint && !m_firstPaintDone) {
            // The events of m_central pass here twice, through the application's filter and
            // through its own. The flag is set before the call is queued, so the network is
            // started once.
            m_firstPaintDone = true;
            // Queued so that the start of the network and the features' networkStarted run after
            // the paint and not inside it.
            QMetaObject::invokeMethod(this, &CNorveloDlg::onFirstPaint, Qt::QueuedConnection);
        } else if (event->type() == QEvent::Resize) {
            LayoutMainWindow();
        }
        return false;
    }
    // The window() test limits this to the main window's own widgets. Dialogs are windows of their
    // own, so Escape and Return keep their usual meaning there.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape)
            return true;
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (currentPage() == PagePhone && m_phone->callButton->isEnabled())
                OnCall();
            // Swallowed in either case, so a focused widget of this window does not see Return
            // even on the pages without a call button.
            return true;
        }
    }
    return false;
}

void CNorveloDlg::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CNorveloDlg::dropEvent(QDropEvent* event)
{
    const bool inside = rect().contains(event->position().toPoint());
    // The list is a copy and the drop is accepted before the boxes open, as each box runs an event
    // loop of its own while the loop below waits for it.
    const auto urls = event->mimeData()->urls();
    event->acceptProposedAction();
    if (!inside)
        return;
    for (const QUrl& url : urls)
        QMessageBox::information(this, QStringLiteral("File Name"),
                                 url.isLocalFile() ? url.toLocalFile() : url.toString());
}

// ---------------------------------------------------------------- timers and first paint

void CNorveloDlg::startTimerId(int id)
{
    QTimer* t = m_timers[static_cast<std::size_t>(id)];
    // A running timer is left alone because QTimer::start() would begin its interval again:
    // requests arriving less than 10 ms apart would keep putting the poll off.
    if (t && !t->isActive())
        t->start();
}

void CNorveloDlg::stopTimerId(int id)
{
    if (QTimer* t = m_timers[static_cast<std::size_t>(id)])
        t->stop();
}

bool CNorveloDlg::timerRunning(int id) const
{
    const QTimer* t = m_timers[static_cast<std::size_t>(id)];
    return t && t->isActive();
}

void CNorveloDlg::onFirstPaint()
{
    // This runs from the queue, so a shut-down may have begun since the paint.
    if (m_shuttingDown)
        return;
    // The start-up measurement (bench/startup_bench) times the run up to here.
    if (std::getenv("NORVELO_STARTUP_PROBE")) {
        std::fputs("first frame\n", stdout);
        // Flushed at once, since output to a pipe is buffered and the reader would otherwise get
        // the line late.
        std::fflush(stdout);
    }
    // A failed start is logged and no more: the poll still begins and the features are still told.
    if (!m_engine.startNetwork())
        Log(LogLevel::Warning, kTag, "the network did not start");
    startTimerId(IDT_POLL);
    tellFeatures([](MainWindowFeature& f) { f.networkStarted(); });
}

// ---------------------------------------------------------------- polling step's ports

void CNorveloDlg::pollingNeeded()
{
    startTimerId(IDT_POLL);
}

std::optional<int> CNorveloDlg::presenceChoice()
{
    return m_engine.presenceChoice();
}

void CNorveloDlg::importPrintedDocument()
{
    // The poller knows nothing of the features; this port, like restartStalledCamera and
    // recordingRequest, turns its finding into an event for them.
    tellFeatures([](MainWindowFeature& f) { f.printedDocumentDue(); });
}

void CNorveloDlg::setPresenceAway()
{
    SetPresenceAway();
}

void CNorveloDlg::restartStalledCamera()
{
    tellFeatures([](MainWindowFeature& f) { f.stalledCameraFound(); });
}

void CNorveloDlg::updateCallClock()
{
    const std::uint32_t s = (m_clock.tickMs() - CallStartTick) / 1000;
    // The parts are not padded: 3725 seconds give 1 hour, 2 minutes and 5 seconds, shown as 1:2:5.
    m_phone->clock->setText(
        QStringLiteral("%1:%2:%3").arg(s / 3600).arg((s % 3600) / 60).arg(s % 60));
}

void CNorveloDlg::hideCallStatus()
{
    stopTimerId(IDT_CALL_STATUS_HIDE);
    m_phone->setCallStatusVisible(false);
}

void CNorveloDlg::queueLogin()
{
    // Lets the poll timer's handler return first, so that a dialog a feature opens for the login
    // does not run inside the polling step.
    QMetaObject::invokeMethod(this, &CNorveloDlg::DoLogin, Qt::QueuedConnection);
}

QString CNorveloDlg::statusText(int code) const
{
    switch (code) {
    case 0:
        return uiString(132, m_language);
    case 1:
    case 2:
        return uiString(133, m_language);
    case 3: {
        const QString partner = QString::fromStdU16String(m_engine.partnerId());
        // The partner's place in the sentence depends on the language. For a partner X the order
        // is X, 134, 135 in Japanese, 135, 134, X in English and 134, X, 135 in Chinese.
        switch (m_language) {
        case UiLanguage::Japanese:
            return QStringLiteral("   ") + partner + uiString(134, m_language) +
                   uiString(135, m_language);
        case UiLanguage::English:
            return uiString(135, m_language) + uiString(134, m_language) + partner;
        case UiLanguage::Chinese:
            return uiString(134, m_language) + partner + uiString(135, m_language);
        }
        return {};
    }
    case 4:
        return m_language == UiLanguage::Japanese
                   ? uiString(136, m_language)
                   : MenuText(toInt(CommandId::PresenceOffline), m_language);
    default:
        return {};
    }
}

void CNorveloDlg::showStatusText(int code)
{
    // Remembered for switchLanguage, which requests the same code again to have it shown in the
    // new language.
    m_lastStatusCode = code;
    m_statusBar->setStatusText(statusText(code));
    // The features are told of codes 1 to 4; 0 changes the status bar alone.
    if (code >= 1 && code <= 4)
        tellFeatures([code](MainWindowFeature& f) { f.callStatusShown(code); });
}

void CNorveloDlg::showStatusIcon(int iconId)
{
    // 0 stands for no icon and clears the one shown.
    m_statusBar->setStatusIcon(iconId ? ResourceImages::icon(iconId) : QIcon());
}

void CNorveloDlg::recordingRequest(int state)
{
    tellFeatures([state](MainWindowFeature& f) { f.recordingRequested(state); });
}

void CNorveloDlg::speakerButtonRequest(int state)
{
    if (state == 0) {
        m_toolBar->setButtonEnabled(toInt(CommandId::SpeakerHold), false);
        return;
    }
    // Deleted from the right: with 4 removed first, the other two would move down and positions 5
    // and 6 would no longer be theirs.
    for (int position : {6, 5, 4})
        m_toolBar->deleteButton(position);
    // State 1 gives the button image 4 and another non-zero state image 7; the command stays the
    // same.
    m_toolBar->insertButton(4, toInt(CommandId::SpeakerHold), state == 1 ? 4 : 7);
    m_toolBar->insertButton(5, toInt(CommandId::SendFile), 5);
    // The SendFile button has just been made anew, so its state is worked out again from the
    // selection.
    UpdateSelectionButtons();
    if (currentPage() != PagePhone)
        m_toolBar->setButtonEnabled(toInt(CommandId::SendFile), false);
    m_toolBar->insertButton(6, toInt(CommandId::Search), 6);
}

// ---------------------------------------------------------------- login

void CNorveloDlg::DoLogin()
{
    // A shut-down may have begun between queueLogin and this call.
    if (m_shuttingDown)
        return;
    tellFeatures([](MainWindowFeature& f) { f.loginDue(); });
}

// ---------------------------------------------------------------- private messages

std::intptr_t CNorveloDlg::handleUiMessage(const UiMessage& m)
{
    // The cases that return are the window's own, the same five as in kWindowMessages. Those that
    // break do the window's part, after which the owning feature, if there is one, gets the
    // message and gives the result. Other messages go straight to their owner, and 0 is the answer
    // without one.
    switch (m.msg) {
    case UiMsg::WM_SHOW_MAIN_WINDOW:
        showAndRaise();
        return 1;
    case UiMsg::WM_EXIT_REQUEST:
        // The sender gets its answer before the engine stops, as requestShutdown only queues that
        // part.
        requestShutdown(QDialog::Accepted);
        return 1;
    case UiMsg::WM_SERVER_LINK_UP:
        tellFeatures([](MainWindowFeature& f) { f.serverLinkUp(); });
        // Marked after the features have heard of the new link. The login then comes to them from
        // the poll, by way of queueLogin, DoLogin and loginDue.
        m_poller.setLoginPending();
        startTimerId(IDT_POLL);
        return 1;
    case UiMsg::WM_PRINTED_PAGES_READY:
        startTimerId(IDT_POLL);
        break; // the print import's own handler follows
    case UiMsg::WM_LOGGED_IN:
        setWindowTitle(QStringLiteral("Norvelo - ") + QString::fromStdU16String(m_engine.ownId()));
        return 1;
    case UiMsg::WM_SOCKET_EVENT:
        m_engine.engine().OnSocketMessage(m.wParam, static_cast<std::uint32_t>(m.lParam));
        return 1;
    case UiMsg::WM_ENABLE_CALL_BUTTON:
        m_phone->callButton->setEnabled(m.wParam == 1);
        break;
    case UiMsg::WM_ENABLE_STOP_BUTTON:
        m_phone->stopButton->setEnabled(m.wParam == 1);
        break;
    default:
        break;
    }
    if (auto it = m_messageOwners.find(m.msg); it != m_messageOwners.end())
        return it->second->handleUiMessage(m);
    return 0;
}

// ---------------------------------------------------------------- shut-down

void CNorveloDlg::requestShutdown(int result)
{
    // The first request wins: a later one is dropped, whatever its result. m_shutdownQueued covers
    // the time until ShutdownApplication sets m_shuttingDown.
    if (m_shutdownQueued || m_shuttingDown)
        return;
    // Set before the dialogs are ended, because code that runs as they close may ask for the
    // shut-down again.
    m_shutdownQueued = true;
    endModalLoops();
    QMetaObject::invokeMethod(
        this, [this, result] { shutdownWhenUnwound(result, 0); }, Qt::QueuedConnection);
}

void CNorveloDlg::endModalLoops()
{
    // A modal dialog's loop would otherwise go on running over a stopped engine. Each is
    // ended, not asked: a dialog waiting for the server refuses Cancel, and its request is
    // abandoned with it. Bounded, so that a dialog that will not end cannot hold the quit.
    std::vector<QWidget*> ended;
    while (QWidget* popup = QApplication::activePopupWidget()) {
        // The same popup coming up twice means that it did not close, so the loop gives up; each
        // widget is tried once per call.
        if (std::find(ended.begin(), ended.end(), popup) != ended.end())
            break;
        ended.push_back(popup);
        popup->close();
    }
    while (QWidget* modal = QApplication::activeModalWidget()) {
        auto* dialog = qobject_cast<QDialog*>(modal);
        // A modal window that is not a QDialog has no done() to end it with, so the loop stops
        // there.
        if (!dialog || !dialog->isVisible() ||
            std::find(ended.begin(), ended.end(), dialog) != ended.end())
            break;
        ended.push_back(dialog);
        dialog->done(QDialog::Rejected);
    }
}

void CNorveloDlg::shutdownWhenUnwound(int result, int attempt)
{
    // The window runs in the application's one top-level loop. An ended dialog's exec()
    // returns only when the loop it runs is left, and the code after it may still reach into
    // the engine: the shut-down waits until every nested loop has returned.
    constexpr int kAttempts = 500; // 5 s
    // 1 in the application's own loop, and one more for each exec() nested in it.
    const int level = QThread::currentThread()->loopLevel();
    if (level > 1 && attempt < kAttempts) {
        // Repeated at each attempt, because code running after an ended exec() may have opened
        // another dialog.
        endModalLoops();
        QTimer::singleShot(10, this,
                           [this, result, attempt] { shutdownWhenUnwound(result, attempt + 1); });
        return;
    }
    if (level > 1)
        Log(LogLevel::Warning, kTag, "a nested loop did not end; shutting down inside it");
    ShutdownApplication(result);
}

void CNorveloDlg::ShutdownApplication(int result)
{
    // run() also calls this directly when the loop ended without a shut-down; the flag makes the
    // steps below run once.
    if (m_shuttingDown)
        return;
    m_shuttingDown = true;
    // Nothing of the interface thread may touch the engine once its threads are stopping: the
    // poll and the socket notifications stop first, and a worker waiting in a send is let go,
    // since the stop below waits for that worker.
    for (QTimer* t : m_timers)
        if (t)
            t->stop();
    // run() connects this to the reactor's stopAll(). Both ends are on this thread, so the reactor
    // has been stopped by the time emit returns.
    emit notificationsStopping();
    m_bus.close();

    m_engine.stopEngine();
    // run() closes the relay at this point. A second start then finds no one to hand off to and
    // keeps trying until the instance lock is released, after this run's files have been written.
    emit relayClosing();
    m_engine.stopPlaybackAndCodec();
    RemoveTrayIcon();
    hide();
    // run() reads this after the loop and calls SaveAtExit when it is Accepted, so it has to be
    // set before the loop is told to end.
    m_result = result;
    Log(LogLevel::Info, kTag, "shut down");
    // Only a running loop is told to end: without one, exit() would leave its quit standing and
    // end at once the next loop this thread starts (a dialog's, a message box's).
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::exit(0);
}

} // namespace norvelo
