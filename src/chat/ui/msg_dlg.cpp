// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/ui/msg_dlg.h"

#include "chat/chat_message.h"
#include "chat/rtf_chat_text.h"
#include "chat/rtf_writer.h"
#include "chat/ui/chat_ids.h"
#include "chat/ui/chat_layout.h"
#include "chat/ui/chat_texts.h"
#include "chat/ui/color_menus.h"
#include "chat/ui/conversation_output.h"
#include "chat/ui/format_bar.h"
#include "chat/ui/msg_panes.h"
#include "chat/ui/msg_tool_bar.h"
#include "chat/ui/rich_text_mapping.h"
#include "controls/command_action.h"
#include "controls/ui_text.h"
#include "platform/ui_sink.h"
#include "res/resource_images.h"
#include "res/strings.h"
#include "shell/about_dlg.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextCursor>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

namespace norvelo {

using namespace chat;

namespace {

// Runs the window of a chat with one peer: history, formatting bar, input box, Send button, menus,
// toolbar and status pane. The widgets are built once, when the window is first shown, and
// SetUserIds must come before that for the title to name the peer. Menus, toolbar and bar buttons
// meet in onCommand, which dispatches by command number. Echoes of sent messages, received
// messages and urgent lines all enter the history through appendToHistory. m_baseFormat is shared
// state: it is the format the user types in and the default when text is read or converted.
constexpr int kMinWidth = 200;
constexpr int kMinHeight = 400;
constexpr int kMaxSide = 650;
constexpr int kToolImageWidth = 23;
constexpr RgbColor kPrefixColor{128, 128, 205};
constexpr RgbColor kUrgentColor{255, 0, 0};

// Picks the character set stored in the base format. English leaves the switch and shares the
// final ANSI return.
int charsetForLanguage(UiLanguage lang)
{
    switch (lang) {
    case UiLanguage::Japanese:
        return kShiftJisCharset;
    case UiLanguage::Chinese:
        return kGb2312Charset;
    case UiLanguage::English:
        break;
    }
    return kAnsiCharset;
}

} // namespace

CMsgDlg::CMsgDlg(ChatLink& link, UiSink& mainWindow)
    : QMainWindow(nullptr)
    , m_link(link)
    , m_mainWindow(mainWindow)
{
    // Closing hides the window and keeps the object, because postClosed hands out a pointer to it
    // that is used after the close event.
    setAttribute(Qt::WA_DeleteOnClose, false);
}

CMsgDlg::~CMsgDlg() = default;

// The ids are stored without touching the title, which is set when the window is built and again
// in Retranslate.
void CMsgDlg::SetUserIds(std::u16string ownId, std::u16string peerId)
{
    m_ownId = std::move(ownId);
    m_peerId = std::move(peerId);
}

// A second call shows the same widgets again, with the history and the unsent text still in them.
bool CMsgDlg::CreateModeless()
{
    if (!m_created)
        OnInitDialog();
    show();
    // The user types at once; the history is read-only and would swallow the keys.
    m_input->setFocus(Qt::OtherFocusReason);
    return true;
}

void CMsgDlg::OnInitDialog()
{
    m_created = true;
    setWindowTitle(ChatTitle(QString::fromStdU16String(m_peerId), m_language));
    setWindowIcon(ResourceImages::icon(IconId::Application));
    setMinimumSize(kMinWidth, kMinHeight);
    setMaximumSize(kMaxSide, kMaxSide);

    m_client = new QWidget(this);
    setCentralWidget(m_client);
    // The filter reports resizes of the client area to RecalcLayout, which returns early as long
    // as the toolbar does not exist.
    m_client->installEventFilter(this);

    m_history = new CMsgBoard(m_client);
    setControlId(m_history, toInt(ChatControl::HistoryPane));
    m_history->SetLanguage(m_language);
    m_formatBar = new CFormatToolBarCtrl(m_client);
    m_formatBar->SetLanguage(m_language);
    m_input = new CMsgEdit(m_client);
    setControlId(m_input, toInt(ChatControl::InputBox));
    m_input->SetLanguage(m_language);
    m_input->SetFormatBar(m_formatBar);
    m_textColorMenu = new CTextColorMenu(this);
    m_boardColorMenu = new CBoardColorMenu(this);
    // Both colour menus pass the number of the chosen item to onCommand, where the number range
    // tells them apart.
    for (QMenu* popup :
         {static_cast<QMenu*>(m_textColorMenu), static_cast<QMenu*>(m_boardColorMenu)})
        connect(popup, &QMenu::triggered, this, [this](QAction* a) { onCommand(commandIdOf(a)); });
    m_send = new QPushButton(m_client);
    setControlId(m_send, toInt(ChatControl::SendButton));
    m_send->setText(ChatSendText(m_language));
    m_send->setAutoDefault(false);
    // Lets eventFilter take Enter and Escape before the button sees them.
    m_send->installEventFilter(this);

    buildToolBar();
    buildMenuBar();

    m_statusBar = new QStatusBar(m_client);
    m_statusBar->setSizeGripEnabled(false);
    m_statusPane = new QLabel(m_statusBar);
    setControlId(m_statusPane, toInt(ChatControl::StatusPane));
    m_statusBar->addWidget(m_statusPane, 1);

    m_typingTimer = new QTimer(this);
    m_typingTimer->setObjectName(QStringLiteral("IDT_TYPING_STATUS"));
    m_typingTimer->setInterval(kTypingStatusMs);
    // Every tick empties the pane; the timer runs on until the window closes, and a tick on an
    // empty pane changes nothing.
    connect(m_typingTimer, &QTimer::timeout, m_statusPane, &QLabel::clear);

    connect(m_send, &QPushButton::clicked, this, &CMsgDlg::OnSend);
    connect(m_input, &CMsgEdit::sendRequested, this, &CMsgDlg::OnSend);
    // The two panes feed one handler: the first flag says whether the history is the active pane,
    // the second whether a key was pressed.
    connect(m_input, &CMsgEdit::editActivity, this,
            [this](bool keyPressed) { onEditActivity(false, keyPressed); });
    connect(m_history, &CMsgBoard::activated, this, [this] { onEditActivity(true, false); });
    // A click in one pane hides the selection of the other, so that one highlighted selection is
    // seen at a time.
    connect(m_input, &CMsgEdit::clicked, this, [this] { m_history->setSelectionHidden(true); });
    connect(m_history, &CMsgBoard::clicked, this, [this] { m_input->setSelectionHidden(true); });
    connect(m_input, &CMsgEdit::fontChangeRequested, this, &CMsgDlg::OnFontChanged);
    connect(m_formatBar, &CFormatToolBarCtrl::fontChanged, this, &CMsgDlg::OnFontChanged);
    connect(m_formatBar, &CFormatToolBarCtrl::commandTriggered, this, &CMsgDlg::onCommand);

    // The base format is the one the user types in: the bar's face and size, black, no effects.
    // The prefix and the urgent line are it in bold and their colours.
    const QFont font = m_input->font();
    m_formatBar->SetBarFont(font);
    // The bar shows its first entry when the font's family is not listed, so its name is preferred
    // to the font's own. The family itself is used when the bar has no face at all.
    const QString face =
        m_formatBar->FontName().isEmpty() ? font.family() : m_formatBar->FontName();
    m_baseFormat.face = face.left(static_cast<qsizetype>(kMaxFaceUnits)).toStdU16String();
    m_baseFormat.charset = charsetForLanguage(m_language);
    const int barPoints = m_formatBar->FontSize();
    // The size falls back from the bar's entry to the font's own point size and then to 10, for
    // instance when the font is above the largest listed size or is set in pixels.
    const int points = barPoints > 0 ? barPoints : (font.pointSize() > 0 ? font.pointSize() : 10);
    // The format counts in half points, so 12 points are stored as 24.
    m_baseFormat.halfPoints = 2 * points;
    m_baseFormat.color = GetTextMenuColor(kFirstTextColorItem);
    // These are copies taken once. When the user later changes the font or an effect, the prefix
    // and the urgent line keep the format set here.
    m_prefixFormat = m_baseFormat;
    m_prefixFormat.bold = true;
    m_prefixFormat.color = kPrefixColor;
    m_urgentFormat = m_baseFormat;
    m_urgentFormat.bold = true;
    m_urgentFormat.color = kUrgentColor;

    m_history->clear();
    m_input->clear();
    // Clearing the box can reset its current character format, so the base format is put back
    // afterwards.
    resetInputFormat();
    resize(453, kMinHeight);
    RecalcLayout();
}

void CMsgDlg::Retranslate(UiLanguage lang)
{
    // The language is stored even before the window is built, so that OnInitDialog starts with it.
    m_language = lang;
    if (!m_created)
        return;
    setWindowTitle(ChatTitle(QString::fromStdU16String(m_peerId), lang));
    m_history->SetLanguage(lang);
    m_formatBar->SetLanguage(lang);
    m_input->SetLanguage(lang);
    m_send->setText(ChatSendText(lang));
    for (QAction* a : m_toolBar->actions())
        if (const int id = commandIdOf(a))
            a->setToolTip(Strings::contains(id) ? uiStringById(id) : ChatToolTip(id, lang));
    buildMenuBar();
    // buildMenuBar creates both View items checked, whatever is shown, so their marks are set
    // again from the flags.
    if (QAction* a = findCommandAction(menuBar(), toInt(ChatCommand::ViewToolbar)))
        a->setChecked(m_toolBarShown);
    if (QAction* a = findCommandAction(menuBar(), toInt(ChatCommand::ViewStatusbar)))
        a->setChecked(m_statusBarShown);
    RecalcLayout();
}

void CMsgDlg::buildToolBar()
{
    auto* bar = new CMsgToolBarCtrl(m_client);
    m_toolBar = bar;
    setControlId(m_toolBar, toInt(ChatControl::ToolBar));
    const QRgb white = qRgb(255, 255, 255);
    bar->LoadNormalImages(toInt(BitmapId::ChatToolBarImages), kToolImageWidth, white);
    bar->LoadHotImages(toInt(BitmapId::ChatToolBarHotImages), kToolImageWidth, white);
    bar->Create();
    // The image index follows the order of this list, so a button added or moved here needs the
    // same change in both image strips.
    int image = 0;
    for (const ChatCommand c : {ChatCommand::Save, ChatCommand::Print, ChatCommand::BackgroundColor,
                                ChatCommand::Urgent, ChatCommand::DeleteAll}) {
        QAction* a = bar->AddButton(image++, toInt(c), ChatToolTip(toInt(c), m_language));
        connect(a, &QAction::triggered, this, [this, c] { onCommand(toInt(c)); });
    }
}

void CMsgDlg::buildMenuBar()
{
    QMenuBar* bar = menuBar();
    bar->clear();
    auto item = [this](QMenu* menu, ChatCommand c, bool checkable = false) {
        QAction* a = menu->addAction(ChatMenuText(toInt(c), m_language));
        setCommandId(a, toInt(c));
        if (checkable) {
            a->setCheckable(true);
            a->setChecked(true);
        }
        connect(a, &QAction::triggered, this, [this, c] { onCommand(toInt(c)); });
    };
    QMenu* file = bar->addMenu(ChatMenuTitle(0, m_language));
    item(file, ChatCommand::Save);
    item(file, ChatCommand::Print);
    file->addSeparator();
    item(file, ChatCommand::Close);
    QMenu* edit = bar->addMenu(ChatMenuTitle(1, m_language));
    // The items are enabled or greyed at the moment the menu opens, from the pane that is active
    // then.
    connect(edit, &QMenu::aboutToShow, this, &CMsgDlg::updateEditCommands);
    item(edit, ChatCommand::Cut);
    item(edit, ChatCommand::Copy);
    item(edit, ChatCommand::Paste);
    item(edit, ChatCommand::Delete);
    edit->addSeparator();
    item(edit, ChatCommand::SelectAll);
    QMenu* view = bar->addMenu(ChatMenuTitle(2, m_language));
    item(view, ChatCommand::ViewToolbar, true);
    item(view, ChatCommand::ViewStatusbar, true);
    QMenu* help = bar->addMenu(ChatMenuTitle(3, m_language));
    item(help, ChatCommand::Help);
    item(help, ChatCommand::About);
}

// Places each child by hand from the size of the client area, the two shown flags and the
// minimized state. The flags have to be up to date before the call, because the layout does not
// ask the widgets whether they are visible.
void CMsgDlg::RecalcLayout()
{
    if (!m_toolBar)
        return;
    const ChatLayout l = computeChatLayout(m_client->size(), m_toolBar->sizeHint().height(),
                                           m_toolBarShown, m_statusBarShown, isMinimized());
    m_toolBar->setGeometry(l.toolBar);
    m_history->setGeometry(l.history);
    m_formatBar->setGeometry(l.formatBar);
    m_input->setGeometry(l.input);
    m_send->setGeometry(l.send);
    m_send->update();
    // The status bar keeps its old place when the layout gives it none.
    if (l.placeStatus)
        m_statusBar->setGeometry(l.status);
}

// ---------------------------------------------------------------- commands

void CMsgDlg::onCommand(int commandId)
{
    // The colour items are ranges of numbers rather than single commands, so they are sorted out
    // before the switch. A number that matches no case below does nothing.
    if (commandId >= kFirstTextColorItem && commandId <= kLastTextColorItem) {
        onTextColor(commandId);
        return;
    }
    if (commandId >= kFirstBoardColorItem && commandId <= kLastBoardColorItem) {
        onBoardColor(commandId);
        return;
    }
    switch (static_cast<ChatCommand>(commandId)) {
    case ChatCommand::Close:
        // Tells the main window and leaves this one open; the window is not closed from here.
        postClosed();
        return;
    case ChatCommand::ViewToolbar:
        setToolBarShown(!m_toolBarShown);
        return;
    case ChatCommand::ViewStatusbar:
        setStatusBarShown(!m_statusBarShown);
        return;
    case ChatCommand::Help:
        OnHelp();
        return;
    case ChatCommand::About: {
        CAboutDlg about(this);
        about.exec();
        return;
    }
    case ChatCommand::Urgent:
        // The sender's own window shakes as well, but no line is added to the sender's history.
        SendUrgentNotice();
        ShakeWindow();
        return;
    case ChatCommand::DeleteAll:
        // Clears this side's view; nothing is sent to the peer.
        m_history->clear();
        return;
    case ChatCommand::Cut:
        // The history is read-only, so Cut, Paste and Delete act on the input box alone, while
        // Copy and Select All also serve the history.
        if (m_input->isActive())
            m_input->cut();
        return;
    case ChatCommand::Copy:
        if (m_input->isActive())
            m_input->copy();
        else if (m_history->isActive())
            m_history->copy();
        return;
    case ChatCommand::Paste:
        if (m_input->isActive())
            m_input->paste();
        return;
    case ChatCommand::Delete:
        if (m_input->isActive()) {
            QTextCursor c = m_input->textCursor();
            // Without a selection nothing is removed; the character after the caret stays.
            c.removeSelectedText();
            m_input->setTextCursor(c);
        }
        return;
    case ChatCommand::SelectAll:
        if (m_input->isActive())
            m_input->selectAll();
        else if (m_history->isActive())
            m_history->selectAll();
        return;
    case ChatCommand::Save:
        OnSave();
        return;
    case ChatCommand::Print:
        OnPrint();
        return;
    case ChatCommand::BackgroundColor:
        if (QAction* a = findCommandAction(m_toolBar, commandId))
            popupBelow(m_toolBar->widgetForAction(a), m_boardColorMenu);
        return;
    case ChatCommand::Bold:
    case ChatCommand::Italic:
    case ChatCommand::Underline:
        setEffect(commandId);
        return;
    case ChatCommand::TextColor:
        popupBelow(m_formatBar->button(commandId), m_textColorMenu);
        return;
    }
}

// ---------------------------------------------------------------- formatting

void CMsgDlg::popupBelow(QWidget* anchor, QMenu* menu)
{
    // The anchor is null when no button belongs to the command, and then no menu opens.
    if (!anchor)
        return;
    // popup returns at once; the choice arrives later through the menu's triggered signal.
    menu->popup(anchor->mapToGlobal(anchor->rect().bottomLeft()));
}

void CMsgDlg::applyBaseFormat()
{
    // The selection, or else the word at the caret, takes the whole base format, and so does
    // what is typed next.
    const QTextCharFormat format = toQtFormat(m_baseFormat);
    QTextCursor c = m_input->textCursor();
    // The word is selected in a copy of the cursor that is not set back, so the user's caret does
    // not move. With the caret inside "hello", a click on Bold makes the whole word bold.
    if (!c.hasSelection())
        c.select(QTextCursor::WordUnderCursor);
    c.mergeCharFormat(format);
    m_input->mergeCurrentCharFormat(format);
}

void CMsgDlg::setEffect(int commandId)
{
    // The bar button has already changed its state when its click arrives, so the new state is
    // read here rather than toggled.
    const bool on = m_formatBar->isChecked(commandId);
    switch (static_cast<ChatCommand>(commandId)) {
    case ChatCommand::Bold:
        m_baseFormat.bold = on;
        break;
    case ChatCommand::Italic:
        m_baseFormat.italic = on;
        break;
    // onCommand passes three commands to this method, which leaves Underline for the default.
    default:
        m_baseFormat.underline = on;
        break;
    }
    applyBaseFormat();
}

void CMsgDlg::onTextColor(int itemId)
{
    // The menu has to know the item first, because the colour is then read back from its current
    // entry.
    m_textColorMenu->SetCurrent(itemId);
    m_baseFormat.color = m_textColorMenu->GetCurrentColor();
    applyBaseFormat();
}

void CMsgDlg::onBoardColor(int itemId)
{
    // Only this side's view: the colour is neither sent nor saved.
    m_boardColorMenu->SetCurrent(itemId);
    const RgbColor c = GetBoardColor(itemId);
    QPalette p = m_history->palette();
    p.setColor(QPalette::Base, QColor(c.red, c.green, c.blue));
    m_history->setPalette(p);
}

// Runs for a choice in the bar and for a font change asked for by the input box. A list without a
// selection leaves its part of the format alone: an empty name keeps the face, and size 0 keeps
// the size. A choice of 14 is stored as 28 half points.
void CMsgDlg::OnFontChanged()
{
    const QString face = m_formatBar->FontName();
    if (!face.isEmpty())
        m_baseFormat.face = face.left(static_cast<qsizetype>(kMaxFaceUnits)).toStdU16String();
    if (const int size = m_formatBar->FontSize(); size != 0)
        m_baseFormat.halfPoints = 2 * size;
    applyBaseFormat();
}

// ---------------------------------------------------------------- edit commands

void CMsgDlg::updateEditCommands()
{
    // All commands start disabled and stay so when neither pane is active.
    struct Enabling {
        bool cut = false, copy = false, paste = false, del = false, selectAll = false;
    } e;
    const bool visible = m_history->isVisible() || m_input->isVisible();
    if (visible && m_input->isActive()) {
        const bool selection = m_input->textCursor().hasSelection();
        e = {selection, selection, m_input->canPaste(), selection, !m_input->document()->isEmpty()};
    }
    if (visible && m_history->isActive()) {
        const bool selection = m_history->textCursor().hasSelection();
        // In the read-only history a selection allows Copy, and any text allows Select All; the
        // three editing commands stay off.
        e = {false, selection, false, false, !m_history->document()->isEmpty()};
    }
    const std::pair<ChatCommand, bool> items[] = {
        {ChatCommand::Cut, e.cut},
        {ChatCommand::Copy, e.copy},
        {ChatCommand::Paste, e.paste},
        {ChatCommand::Delete, e.del},
        {ChatCommand::SelectAll, e.selectAll},
    };
    for (const auto& [command, enabled] : items)
        if (QAction* a = findCommandAction(menuBar(), toInt(command)))
            a->setEnabled(enabled);
}

// ---------------------------------------------------------------- saving and printing

void CMsgDlg::showBox(const QString& text)
{
    auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(), text, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // open does not wait for an answer, so the caller goes on while the box is showing. The box
    // deletes itself when closed.
    box->open();
}

void CMsgDlg::OnSave()
{
    auto* dialog = new QFileDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // A name typed without an extension gets one: "talk" becomes "talk.rtf".
    dialog->setDefaultSuffix(QStringLiteral("rtf"));
    dialog->setNameFilter(QStringLiteral("Rich Text Files (*.rtf)"));
    // fileSelected comes with an accepted dialog, so cancelling saves nothing and shows no
    // message.
    connect(dialog, &QFileDialog::fileSelected, this,
            [this](const QString& path) { SaveConversation(path); });
    dialog->open();
}

// Returns false as soon as the save has failed, without waiting for the user to dismiss the
// warning.
bool CMsgDlg::SaveConversation(const QString& path)
{
    QString error;
    if (saveConversationRtf(historyDocument(),
                            rtfWriteOptionsForUiLanguage(static_cast<int>(m_language)), path,
                            &error))
        return true;
    showBox(SaveFailedText(path, error, m_language));
    return false;
}

void CMsgDlg::OnPrint()
{
    // The printer lives on the stack and the dialog keeps a pointer to it, which is why this
    // dialog blocks with exec, unlike the one for saving.
    QPrinter printer(QPrinter::HighResolution);
    const bool selection = m_history->textCursor().hasSelection();
    setUpPrintJob(printer, selection);
    QPrintDialog dialog(&printer, this);
    // The real page count is known after the layout, which needs the printer chosen here, so a
    // fixed upper limit is offered.
    dialog.setMinMax(1, 300);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.setOption(QAbstractPrintDialog::PrintCollateCopies, true);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, selection);
    if (dialog.exec() != QDialog::Accepted)
        return;
    PrintHistory(printer);
}

PrintResult CMsgDlg::PrintHistory(QPrinter& printer)
{
    // An empty history gives a result of zero pages without failure, and no warning appears.
    if (m_history->document()->isEmpty())
        return {};
    PrintRequest request;
    switch (printer.printRange()) {
    case QPrinter::Selection: {
        const QTextCursor c = m_history->textCursor();
        request.range = PrintRequest::Range::Selection;
        request.selectionStart = c.selectionStart();
        request.selectionEnd = c.selectionEnd();
        break;
    }
    case QPrinter::PageRange:
        request.range = PrintRequest::Range::Pages;
        request.fromPage = printer.fromPage();
        request.toPage = printer.toPage();
        break;
    // Any other range keeps the request's default, which is all pages.
    default:
        break;
    }
    const PrintResult result = printConversation(*m_history->document(), request, printer);
    if (result.failed)
        showBox(CantPrintText());
    return result;
}

void CMsgDlg::setToolBarShown(bool shown)
{
    // The flag changes before RecalcLayout, which reads it to share out the space. Setting the
    // menu mark does not trigger the command again.
    m_toolBarShown = shown;
    if (QAction* a = findCommandAction(menuBar(), toInt(ChatCommand::ViewToolbar)))
        a->setChecked(shown);
    m_toolBar->setVisible(shown);
    RecalcLayout();
}

void CMsgDlg::setStatusBarShown(bool shown)
{
    m_statusBarShown = shown;
    if (QAction* a = findCommandAction(menuBar(), toInt(ChatCommand::ViewStatusbar)))
        a->setChecked(shown);
    m_statusBar->setVisible(shown);
    RecalcLayout();
}

void CMsgDlg::OnHelp()
{
    // Our own file beside the program, never a name from outside.
    const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/messenger.chm");
    // Without the file the command does nothing.
    if (QFileInfo::exists(path))
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

// ---------------------------------------------------------------- sending

RtfReadOptions CMsgDlg::readOptions() const
{
    RtfReadOptions o;
    // The code page comes from the same function as the options for writing, so text written and
    // read under one interface language agrees on it.
    o.fallbackCodePage = rtfWriteOptionsForUiLanguage(static_cast<int>(m_language)).ansiCodePage;
    o.defaultFormat = m_baseFormat;
    return o;
}

void CMsgDlg::OnSend()
{
    // Whatever comes of it, the user goes on typing in the input box (the Send button took the
    // focus when it was clicked).
    m_input->setFocus(Qt::OtherFocusReason);
    // The outgoing document is made beside the input box, not in it, so that a refused
    // message leaves the box as the user typed it.
    const RichDocument content = richDocumentFromQt(*m_input->document(), m_baseFormat);
    const OutgoingChatText out =
        composeOutgoingChatText(content, m_ownId, m_prefixFormat,
                                rtfWriteOptionsForUiLanguage(static_cast<int>(m_language)));
    // An empty message is dropped without a word, and whatever is in the box stays there.
    if (out.error == OutgoingError::Empty)
        return;
    if (out.error == OutgoingError::TooLong) {
        // The text stays in the box for shortening. The notice lasts until the pane is next
        // written or cleared, which a tick of the typing timer also does.
        m_statusPane->setText(SendRefusedText(SendRefusal::TooLong, m_language));
        return;
    }
    // A result of 0 means the message was not taken. The box is cleared further down, after this
    // check, so the user can try again with the same text.
    if (m_link.QueueTextMessage(m_ownId, m_peerId, out.body) == 0) {
        m_statusPane->setText(SendRefusedText(SendRefusal::NotQueued, m_language));
        return;
    }
    // The echo is read back from what was sent, so the own history shows the message exactly
    // as the peer's will.
    if (const auto echo = readRtf(out.rtf, readOptions()))
        appendToHistory(*echo);
    // Reached even when the echo could not be read, because the message is already queued by then
    // and keeping the text would invite sending it twice.
    m_input->clear();
    resetInputFormat();
}

void CMsgDlg::SendTypingNotice()
{
    m_link.SendTypingNotice(m_peerId);
}

void CMsgDlg::SendUrgentNotice()
{
    m_link.SendUrgentNotice(m_peerId);
}

void CMsgDlg::onEditActivity(bool historyActive, bool keyPressed)
{
    updateEditCommands();
    // Activity in either pane passes through m_typing, which decides whether a notice is due; the
    // menu items are refreshed in any case.
    if (m_typing.onEditActivity(historyActive, keyPressed))
        SendTypingNotice();
}

// ---------------------------------------------------------------- receiving

void CMsgDlg::AppendIncomingMessage(std::span<const std::uint8_t> body)
{
    // The sound plays before the body is read, so it is heard for an unreadable message too.
    m_link.PlaySound(ChatLink::Sound::Text);
    // Only the safe subset of what the peer wrote is taken, and the history names the user it
    // truly came from.
    auto document = readRtf(narrowChatText(body), readOptions());
    if (!document) {
        // Nothing enters the history when the body cannot be read, but the typing status is
        // cleared as for any other message.
        m_statusPane->clear();
        return;
    }
    appendToHistory(withTrueSenderPrefix(std::move(*document), m_peerId, m_prefixFormat));
}

// The window must have been built, since the pane and the timer are made in OnInitDialog.
void CMsgDlg::ShowTypingStatus()
{
    m_statusPane->setText(TypingStatusText(QString::fromStdU16String(m_peerId), m_language));
    // Starting a running timer begins its interval again, so the text stays for a full interval
    // after the latest notice.
    m_typingTimer->start();
}

void CMsgDlg::OnUrgentMessage()
{
    m_link.PlaySound(ChatLink::Sound::Urgent);
    // The red line is made on its own: what the user is typing stays in the input box, and
    // no text-message sound plays for it.
    RichDocument line;
    line.paragraphs.emplace_back();
    appendText(line.paragraphs.back(), UrgentLineText(m_language).toStdU16String(), m_urgentFormat);
    appendToHistory(line);
    ShakeWindow();
}

void CMsgDlg::appendToHistory(const RichDocument& document)
{
    // A new entry ends the typing status and any refusal shown earlier.
    m_statusPane->clear();
    appendRichDocument(*m_history->document(), document);
    // Scrolling comes after the append, because the scroll range grows with the text.
    scrollHistoryToEnd();
}

void CMsgDlg::scrollHistoryToEnd()
{
    QScrollBar* bar = m_history->verticalScrollBar();
    if (bar->maximum() > bar->minimum())
        bar->setValue(bar->maximum());
}

void CMsgDlg::ShakeWindow()
{
    const QPoint at = pos();
    move(at + QPoint(10, -10));
    // repaint draws at once. A queued update would come after the window is back in place: from
    // (100, 100) it goes to (110, 90) and returns within this call.
    repaint();
    move(at);
    raise();
    activateWindow();
}

void CMsgDlg::resetInputFormat()
{
    const QTextCharFormat base = toQtFormat(m_baseFormat);
    m_input->setCurrentCharFormat(base);
    // The default font covers text that carries no font of its own.
    m_input->document()->setDefaultFont(m_input->font());
}

// Can be asked before the window is built; the answer is then an empty string.
QString CMsgDlg::statusText() const
{
    return m_statusPane ? m_statusPane->text() : QString();
}

RichDocument CMsgDlg::historyDocument() const
{
    // The pane's document is converted anew on each call, so a save holds what the history shows
    // at that moment.
    return richDocumentFromQt(*m_history->document(), m_baseFormat);
}

// ---------------------------------------------------------------- window

void CMsgDlg::postClosed()
{
    // The message carries this window's address, by which the receiver can tell which chat was
    // closed.
    m_mainWindow.post(UiMsg::WM_CHAT_CLOSED, 0, reinterpret_cast<std::intptr_t>(this));
}

void CMsgDlg::closeEvent(QCloseEvent* event)
{
    postClosed();
    // The timer does not exist when the window is closed before it was built.
    if (m_typingTimer)
        m_typingTimer->stop();
    QMainWindow::closeEvent(event);
}

void CMsgDlg::keyPressEvent(QKeyEvent* event)
{
    // Escape never closes the window, and Enter sends only from the input box.
    if (event->key() == Qt::Key_Escape || isEnterKey(event->key())) {
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

bool CMsgDlg::eventFilter(QObject* watched, QEvent* event)
{
    // The resize is noted and passed on, not consumed, so the client widget still handles it.
    if (watched == m_client && event->type() == QEvent::Resize)
        RecalcLayout();
    if (watched == m_send && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Returning true swallows the key, so Enter on a focused Send button sends nothing. Space
        // still reaches the button and presses it.
        if (isEnterKey(key->key()) || key->key() == Qt::Key_Escape)
            return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace norvelo
