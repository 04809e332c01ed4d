// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "chat/chat_link.h"
#include "chat/rtf_document.h"
#include "chat/rtf_reader.h"
#include "chat/typing_burst.h"
#include "res/ui_language.h"

#include <QMainWindow>

#include <cstdint>
#include <span>
#include <string>

class QLabel;
class QPrinter;
class QPushButton;
class QStatusBar;
class QTimer;
class QToolBar;

namespace norvelo {

class UiSink;

namespace chat {
class CBoardColorMenu;
class CFormatToolBarCtrl;
class CMsgBoard;
class CMsgEdit;
class CTextColorMenu;
struct PrintResult;
} // namespace chat

// The chat window: formatted text with one peer. From top to bottom: the chat tool bar, the
// read-only history, the formatting bar, the input box with the Send button, and a one-pane
// status bar. It takes the main window's language when it is made and follows the main
// window's switches of it. UI thread only.
class CMsgDlg final : public QMainWindow {
    Q_OBJECT
public:
    // mainWindow receives WM_CHAT_CLOSED (lParam = this window) when the window closes.
    CMsgDlg(ChatLink& link, UiSink& mainWindow);
    ~CMsgDlg() override;

    // Before creation.
    void SetUserIds(std::u16string ownId, std::u16string peerId);
    void SetLanguage(UiLanguage lang) { m_language = lang; }
    // After creation: every text of the window in `lang`; what was typed and shown stays.
    void Retranslate(UiLanguage lang);
    // Builds the window and shows it as a top-level window of its own.
    bool CreateModeless();

    const std::u16string& GetPeerId() const { return m_peerId; }
    UiLanguage language() const { return m_language; }

    // What the main window hands on.
    void AppendIncomingMessage(std::span<const std::uint8_t> body);
    void ShowTypingStatus();
    void OnUrgentMessage();

    // Commands.
    void OnSend();
    void SendTypingNotice();
    void SendUrgentNotice();
    void ShakeWindow();
    void RecalcLayout();
    // Menu bar, tool bars and colour popups: every command by its number.
    void onCommand(int commandId);
    // The face or size chosen on the formatting bar becomes the base format's.
    void OnFontChanged();
    // Saving and printing without their dialogs. A failed save is shown in a box and gives
    // false; a page that cannot be printed shows "Can't Print".
    bool SaveConversation(const QString& path);
    chat::PrintResult PrintHistory(QPrinter& printer);

    // The parts, for the main window and for tests.
    chat::CMsgBoard* historyPane() const { return m_history; }
    chat::CMsgEdit* inputBox() const { return m_input; }
    chat::CFormatToolBarCtrl* formatBar() const { return m_formatBar; }
    chat::CTextColorMenu* textColorMenu() const { return m_textColorMenu; }
    chat::CBoardColorMenu* boardColorMenu() const { return m_boardColorMenu; }
    QString statusText() const;
    const CharFormat& baseFormat() const { return m_baseFormat; }
    const CharFormat& prefixFormat() const { return m_prefixFormat; }
    const CharFormat& urgentFormat() const { return m_urgentFormat; }
    // The history as our document model.
    RichDocument historyDocument() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnInitDialog();
    void buildToolBar();
    void buildMenuBar();
    void appendToHistory(const RichDocument& document);
    void scrollHistoryToEnd();
    void resetInputFormat();
    void postClosed();
    void onEditActivity(bool historyActive, bool keyPressed);
    void setToolBarShown(bool shown);
    void setStatusBarShown(bool shown);
    void OnHelp();
    void OnSave();
    void OnPrint();
    void applyBaseFormat();
    void setEffect(int commandId);
    void onTextColor(int itemId);
    void onBoardColor(int itemId);
    void popupBelow(QWidget* anchor, QMenu* menu);
    void updateEditCommands();
    void showBox(const QString& text);
    RtfReadOptions readOptions() const;

    ChatLink& m_link;
    UiSink& m_mainWindow;
    std::u16string m_ownId;
    std::u16string m_peerId;
    UiLanguage m_language = UiLanguage::Japanese;
    bool m_created = false;

    QWidget* m_client = nullptr;
    QToolBar* m_toolBar = nullptr;
    chat::CMsgBoard* m_history = nullptr;
    chat::CFormatToolBarCtrl* m_formatBar = nullptr;
    chat::CTextColorMenu* m_textColorMenu = nullptr;
    chat::CBoardColorMenu* m_boardColorMenu = nullptr;
    chat::CMsgEdit* m_input = nullptr;
    QPushButton* m_send = nullptr;
    QStatusBar* m_statusBar = nullptr;
    QLabel* m_statusPane = nullptr;
    QTimer* m_typingTimer = nullptr;
    bool m_toolBarShown = true;
    bool m_statusBarShown = true;

    CharFormat m_baseFormat;
    CharFormat m_prefixFormat;
    CharFormat m_urgentFormat;
    TypingBurst m_typing;
};

} // namespace norvelo
