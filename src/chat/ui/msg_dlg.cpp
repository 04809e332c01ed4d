// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/ui/msg_dlg.h"

#include "chat/chat_message.h"
#include "chat/rtf_chat_text.h"
#include "chat/rtf_writer.h"
#include "chat/ui/chat_ids.h"
#include "chat/ui/chat_layout.h"
#include "chat/ui/chat_texts.h"
#include "chat/ui/msg_panes.h"
#include "chat/ui/rich_text_mapping.h"
#include "controls/command_action.h"
#include "controls/ui_text.h"
#include "platform/ui_sink.h"
#include "res/resource_images.h"
#include "shell/about_dlg.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextCursor>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

namespace norvelo {

using namespace chat;

namespace {

constexpr int kMinWidth = 200;
constexpr int kMinHeight = 400;
constexpr int kMaxSide = 650;
constexpr int kToolImageWidth = 23;
constexpr int kToolImageHeight = 20;
constexpr RgbColor kPrefixColor{128, 128, 205};
constexpr RgbColor kUrgentColor{255, 0, 0};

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

// Our own tool-bar glyphs, drawn at the bar's image size.
QIcon toolIcon(int commandId)
{
    QPixmap pixmap(kToolImageWidth, kToolImageHeight);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 1.2));
    switch (static_cast<ChatCommand>(commandId)) {
    case ChatCommand::Save: // a floppy
        p.setBrush(QColor(70, 110, 190));
        p.drawRect(5, 3, 13, 14);
        p.setBrush(Qt::white);
        p.drawRect(8, 3, 7, 5);
        break;
    case ChatCommand::Print: // a printer with its sheet
        p.setBrush(Qt::white);
        p.drawRect(7, 2, 9, 7);
        p.setBrush(QColor(150, 150, 150));
        p.drawRect(3, 8, 17, 7);
        p.setBrush(Qt::white);
        p.drawRect(7, 13, 9, 5);
        break;
    case ChatCommand::BackgroundColor: // a palette of three swatches
        p.setBrush(QColor(240, 255, 240));
        p.drawRect(3, 4, 6, 12);
        p.setBrush(QColor(240, 240, 255));
        p.drawRect(9, 4, 6, 12);
        p.setBrush(QColor(255, 230, 230));
        p.drawRect(15, 4, 6, 12);
        break;
    case ChatCommand::Urgent: // a red exclamation mark
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(220, 30, 30));
        p.drawEllipse(QPointF(11.5, 10), 8, 8);
        p.setBrush(Qt::white);
        p.drawRect(10, 4, 3, 8);
        p.drawRect(10, 14, 3, 2);
        break;
    case ChatCommand::DeleteAll: // a cross over a page
        p.setBrush(Qt::white);
        p.drawRect(5, 2, 12, 16);
        p.setPen(QPen(QColor(200, 30, 30), 2.2));
        p.drawLine(7, 6, 15, 14);
        p.drawLine(15, 6, 7, 14);
        break;
    default:
        break;
    }
    return QIcon(pixmap);
}

} // namespace

CMsgDlg::CMsgDlg(ChatLink& link, UiSink& mainWindow)
    : QMainWindow(nullptr)
    , m_link(link)
    , m_mainWindow(mainWindow)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
}

CMsgDlg::~CMsgDlg() = default;

void CMsgDlg::SetUserIds(std::u16string ownId, std::u16string peerId)
{
    m_ownId = std::move(ownId);
    m_peerId = std::move(peerId);
}

bool CMsgDlg::CreateModeless()
{
    if (!m_created)
        OnInitDialog();
    show();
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
    m_client->installEventFilter(this);

    m_history = new CMsgBoard(m_client);
    setControlId(m_history, toInt(ChatControl::HistoryPane));
    // The formatting bar's own controls come with the formatting commands; its place is kept.
    m_formatBar = new QWidget(m_client);
    setControlId(m_formatBar, toInt(ChatControl::FormatBar));
    m_input = new CMsgEdit(m_client);
    setControlId(m_input, toInt(ChatControl::InputBox));
    m_send = new QPushButton(m_client);
    setControlId(m_send, toInt(ChatControl::SendButton));
    m_send->setText(ChatSendText(m_language));
    m_send->setAutoDefault(false);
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
    connect(m_input, &CMsgEdit::editActivity, this,
            [this](bool keyPressed) { onEditActivity(false, keyPressed); });
    connect(m_history, &CMsgBoard::activated, this, [this] { onEditActivity(true, false); });

    // The base format is the one the user types in; the prefix and the urgent line are it in
    // bold and their colours.
    const QFont font = m_input->font();
    m_baseFormat.face = font.family().left(static_cast<qsizetype>(kMaxFaceUnits)).toStdU16String();
    m_baseFormat.charset = charsetForLanguage(m_language);
    const int points = font.pointSize() > 0 ? font.pointSize() : 10;
    m_baseFormat.halfPoints = 2 * points;
    m_baseFormat.color = RgbColor{0, 0, 0};
    m_prefixFormat = m_baseFormat;
    m_prefixFormat.bold = true;
    m_prefixFormat.color = kPrefixColor;
    m_urgentFormat = m_baseFormat;
    m_urgentFormat.bold = true;
    m_urgentFormat.color = kUrgentColor;

    m_history->clear();
    m_input->clear();
    resetInputFormat();
    resize(453, kMinHeight);
    RecalcLayout();
}

void CMsgDlg::buildToolBar()
{
    m_toolBar = new QToolBar(m_client);
    setControlId(m_toolBar, toInt(ChatControl::ToolBar));
    m_toolBar->setIconSize(QSize(kToolImageWidth, kToolImageHeight));
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    for (const ChatCommand c : {ChatCommand::Save, ChatCommand::Print, ChatCommand::BackgroundColor,
                                ChatCommand::Urgent, ChatCommand::DeleteAll}) {
        QAction* a = m_toolBar->addAction(toolIcon(toInt(c)), QString());
        setCommandId(a, toInt(c));
        a->setToolTip(ChatToolTip(toInt(c), m_language));
        a->setCheckable(c == ChatCommand::BackgroundColor);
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
    if (l.placeStatus)
        m_statusBar->setGeometry(l.status);
}

// ---------------------------------------------------------------- commands

void CMsgDlg::onCommand(int commandId)
{
    switch (static_cast<ChatCommand>(commandId)) {
    case ChatCommand::Close:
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
        SendUrgentNotice();
        ShakeWindow();
        return;
    case ChatCommand::DeleteAll:
        m_history->clear();
        return;
    case ChatCommand::Cut:
        if (!m_historyActive)
            m_input->cut();
        return;
    case ChatCommand::Copy:
        (m_historyActive ? static_cast<QTextEdit*>(m_history) : m_input)->copy();
        return;
    case ChatCommand::Paste:
        if (!m_historyActive)
            m_input->paste();
        return;
    case ChatCommand::Delete:
        if (!m_historyActive)
            m_input->textCursor().removeSelectedText();
        return;
    case ChatCommand::SelectAll:
        (m_historyActive ? static_cast<QTextEdit*>(m_history) : m_input)->selectAll();
        return;
    case ChatCommand::Save:
    case ChatCommand::Print:
    case ChatCommand::BackgroundColor:
        return; // saving, printing and the background colours come with their own windows
    }
}

void CMsgDlg::setToolBarShown(bool shown)
{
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
    if (QFileInfo::exists(path))
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

// ---------------------------------------------------------------- sending

RtfReadOptions CMsgDlg::readOptions() const
{
    RtfReadOptions o;
    o.fallbackCodePage = rtfWriteOptionsForUiLanguage(static_cast<int>(m_language)).ansiCodePage;
    o.defaultFormat = m_baseFormat;
    return o;
}

void CMsgDlg::OnSend()
{
    // The outgoing document is made beside the input box, not in it, so that a refused
    // message leaves the box as the user typed it.
    const RichDocument content = richDocumentFromQt(*m_input->document(), m_baseFormat);
    const OutgoingChatText out =
        composeOutgoingChatText(content, m_ownId, m_prefixFormat,
                                rtfWriteOptionsForUiLanguage(static_cast<int>(m_language)));
    if (out.error == OutgoingError::Empty)
        return;
    if (out.error == OutgoingError::TooLong) {
        m_statusPane->setText(SendRefusedText(SendRefusal::TooLong, m_language));
        return;
    }
    if (m_link.QueueTextMessage(m_ownId, m_peerId, out.body) == 0) {
        m_statusPane->setText(SendRefusedText(SendRefusal::NotQueued, m_language));
        return;
    }
    // The echo is read back from what was sent, so the own history shows the message exactly
    // as the peer's will.
    if (const auto echo = readRtf(out.rtf, readOptions()))
        appendToHistory(*echo);
    m_input->clear();
    resetInputFormat();
    m_input->setFocus();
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
    m_historyActive = historyActive;
    if (m_typing.onEditActivity(historyActive, keyPressed))
        SendTypingNotice();
}

// ---------------------------------------------------------------- receiving

void CMsgDlg::AppendIncomingMessage(std::span<const std::uint8_t> body)
{
    m_link.PlaySound(ChatLink::Sound::Text);
    // Only the safe subset of what the peer wrote is taken, and the history names the user it
    // truly came from.
    auto document = readRtf(narrowChatText(body), readOptions());
    if (!document) {
        m_statusPane->clear();
        return;
    }
    appendToHistory(withTrueSenderPrefix(std::move(*document), m_peerId, m_prefixFormat));
}

void CMsgDlg::ShowTypingStatus()
{
    m_statusPane->setText(TypingStatusText(QString::fromStdU16String(m_peerId), m_language));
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
    m_statusPane->clear();
    appendRichDocument(*m_history->document(), document);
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
    repaint();
    move(at);
    raise();
    activateWindow();
}

void CMsgDlg::resetInputFormat()
{
    const QTextCharFormat base = toQtFormat(m_baseFormat);
    m_input->setCurrentCharFormat(base);
    m_input->document()->setDefaultFont(m_input->font());
}

QString CMsgDlg::statusText() const
{
    return m_statusPane ? m_statusPane->text() : QString();
}

RichDocument CMsgDlg::historyDocument() const
{
    return richDocumentFromQt(*m_history->document(), m_baseFormat);
}

// ---------------------------------------------------------------- window

void CMsgDlg::postClosed()
{
    m_mainWindow.post(UiMsg::WM_CHAT_CLOSED, 0, reinterpret_cast<std::intptr_t>(this));
}

void CMsgDlg::closeEvent(QCloseEvent* event)
{
    postClosed();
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
    if (watched == m_client && event->type() == QEvent::Resize)
        RecalcLayout();
    if (watched == m_send && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (isEnterKey(key->key()) || key->key() == Qt::Key_Escape)
            return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace norvelo
