// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/app_parts.h"

#include "accounts/engine_accounts_backend.h"
#include "accounts/ui/accounts_windows.h"
#include "accounts/ui/friend_list_part.h"
#include "accounts/ui/login_dlg.h"
#include "accounts/ui/password_dlg.h"
#include "accounts/ui/remembered_login.h"
#include "chat/engine_chat_link.h"
#include "chat/ui/chat_windows.h"
#include "controls/control_ids.h"
#include "controls/custom_status_bar.h"
#include "controls/hint_combo_box.h"
#include "controls/standard_bar_ctrl.h"
#include "shell/main_pages.h"
#include "shell/norvelo_dlg.h"
#include "shell/shell_engine.h"

#include <QDialog>
#include <QSettings>

namespace norvelo {

namespace {

// Joins the accounts, chat and friend list parts to the main window. The constructor loads the
// remembered login, hands it to the login controller and then fills the window's handler tables
// with lambdas that pass messages and commands on to the parts. In the other direction, the parts
// reach the window through signals and through small function objects, the seams. windowReady()
// puts the friend list on the phone page, and saveAtExit() writes the current login back.
class AppParts final : public WindowParts {
public:
    AppParts(CNorveloDlg& window, ShellEngine& engine)
        : m_window(window)
        , m_backend(engine.engine(), engine.serverLink())
        , m_remembered(MakeKeyringStore())
        , m_accounts(m_backend, &window, &m_remembered)
        , m_chatLink(engine.engine())
        , m_chats(m_chatLink, engine.engine().ui(), chatSeams(window, engine))
        , m_friends(engine.engine(), friendSeams(window, engine))
    {
        // May take up to the default 5 seconds if the keyring is slow, and events are handled
        // meanwhile. The handlers are connected afterwards, so those set below find the stored
        // login already in the controller.
        const LoginCredentials stored = m_remembered.load();
        m_accounts.controller().SetStoredLogin(stored.userId, stored.password, stored.automatic);
        m_accounts.setLanguage(window.language());
        connectLogin(window);
        connectChat(window);
        connectFriends(window);
    }

    void windowReady() override
    {
        // The list takes its place on the phone page, and the call box is its to fill.
        PhonePage* phone = m_window.phonePage();
        // The result is stored back so that the page's pointer names the new list and no longer
        // the widget it replaced.
        phone->friendList = ReplaceWidget(phone->friendList, m_friends.list());
        m_friends.setCallBox(phone->callBox);
    }

    void saveAtExit() override { m_remembered.save(m_accounts.controller().CurrentLogin()); }

private:
    void connectLogin(CNorveloDlg& window)
    {
        window.onServerLinkUp = [this] { m_accounts.onServerLinkUp(); };
        window.doLogin = [this] { m_accounts.controller().DoLogin(); };
        window.messageHandlers[UiMsg::WM_LOGIN_RESULT] = [this](const UiMessage& m) {
            m_accounts.onLoginResult(static_cast<int>(m.wParam));
            // The login, account and password results are answered with a fixed 1, unlike the chat
            // and friend handlers, which pass on what their part returns.
            return std::intptr_t{1};
        };
        window.messageHandlers[UiMsg::WM_ACCOUNT_RESULT] = [this](const UiMessage& m) {
            m_accounts.onAccountResult(static_cast<int>(m.wParam));
            return std::intptr_t{1};
        };
        window.messageHandlers[UiMsg::WM_PASSWORD_RESULT] = [this](const UiMessage& m) {
            m_accounts.onPasswordResult(static_cast<int>(m.wParam));
            return std::intptr_t{1};
        };
        window.commandHandlers[toInt(CommandId::LoginAsNewUser)] = [this] {
            m_accounts.reLoginAsNewUser();
        };
        window.commandHandlers[toInt(CommandId::ChangePassword)] = [this] {
            m_accounts.changePassword();
        };

        // The window is the context object of these connections, so they end when either it or
        // m_accounts is destroyed, and the captured reference is not used after that.
        QObject::connect(&m_accounts, &AccountsWindows::titleRequested, &window,
                         [&window](const QString& title) { window.setWindowTitle(title); });
        QObject::connect(
            &m_accounts, &AccountsWindows::statusTextRequested, &window,
            [&window](const QString& text) { window.statusBarCtrl()->setStatusText(text); });
        QObject::connect(&m_accounts, &AccountsWindows::loginSucceeded, &window,
                         [&window](const QString&) {
                             // The id is dropped and the news goes through the window's own
                             // message handling, like its other messages.
                             window.handleUiMessage(UiMessage{UiMsg::WM_LOGGED_IN, 0, 0, {}});
                         });
        QObject::connect(&m_accounts, &AccountsWindows::shutdownRequested, &window,
                         [&window] { window.requestShutdown(QDialog::Rejected); });
    }

    // ---- The chat: its windows, the notices' receive cases and the Send a Message button.
    static ChatWindows::Seams chatSeams(CNorveloDlg& window, ShellEngine& engine)
    {
        // Functions are passed instead of values because the own id, the language and the page can
        // change while the program runs; each is read when it is needed.
        return ChatWindows::Seams{[&engine] { return engine.ownId(); },
                                  [&window] { return window.language(); },
                                  [&window] { return window.currentPage(); }};
    }
    void connectChat(CNorveloDlg& window)
    {
        m_chatLink.install();
        for (const UiMsg msg : {UiMsg::WM_OPEN_CHAT, UiMsg::WM_TEXT_MESSAGE_ARRIVED,
                                UiMsg::WM_CHAT_NOTICE_ARRIVED, UiMsg::WM_CHAT_CLOSED}) {
            window.messageHandlers[msg] = [this](const UiMessage& m) {
                // One handler serves the four messages, and ChatWindows tells them apart by the
                // message itself. An empty result becomes 0.
                return m_chats.handleUiMessage(m).value_or(0);
            };
        }
        window.commandHandlers[toInt(CommandId::SendMessage)] = [&window] {
            // The button takes the same path as a WM_OPEN_CHAT message, by way of the handler set
            // in the loop above.
            window.handleUiMessage(UiMessage{UiMsg::WM_OPEN_CHAT, 0, 0, {}});
        };
    }

    // ---- The friend list on the phone page, adding and removing friends.
    FriendListPart::Seams friendSeams(CNorveloDlg& window, ShellEngine& engine)
    {
        FriendListPart::Seams seams;
        seams.currentPage = [&window] { return window.currentPage(); };
        seams.language = [&window] { return window.language(); };
        seams.sendToOwner = [&window](const UiMessage& m) { return window.handleUiMessage(m); };
        // count() only looks the message up, whereas operator[] would add an empty handler for it.
        seams.ownerHandles = [&window](UiMsg msg) { return window.messageHandlers.count(msg) > 0; };
        seams.targetPicked = [&engine] { engine.engine().SetCallTargetSource(1); };
        seams.selectionChanged = [&window] { window.UpdateSelectionButtons(); };
        return seams;
    }
    void connectFriends(CNorveloDlg& window)
    {
        window.selectedRowImage = [this] { return m_friends.list()->selectedImage(); };
        // The chat windows are constructed before the friend list, so this link is made here, once
        // both exist, and not in chatSeams().
        m_chats.selectedFriendId = [this] { return m_friends.list()->selectedId(); };
        for (const UiMsg msg :
             {UiMsg::WM_REFRESH_FRIEND_LIST, UiMsg::WM_ADD_FRIEND_ID, UiMsg::WM_ADD_SELECTED_FRIEND,
              UiMsg::WM_REMOVE_SELECTED_FRIEND, UiMsg::WM_CALL_RESET}) {
            window.messageHandlers[msg] = [this](const UiMessage& m) {
                return m_friends.handleUiMessage(m).value_or(0);
            };
        }
        window.commandHandlers[toInt(CommandId::AddFriend)] = [this, &window] {
            m_friends.OnAddFriend(&window);
        };
    }

    // Members are constructed in this order and destroyed in reverse. m_accounts uses m_backend
    // and m_remembered, and m_chats uses m_chatLink, so what is used must stay above its user.
    CNorveloDlg& m_window;
    EngineAccountsBackend m_backend;
    RememberedLogin m_remembered;
    AccountsWindows m_accounts;
    EngineChatLink m_chatLink;
    ChatWindows m_chats;
    FriendListPart m_friends;
};

} // namespace

std::unique_ptr<WindowParts> MakeAppParts(CNorveloDlg& window, ShellEngine& engine)
{
    return std::make_unique<AppParts>(window, engine);
}

} // namespace norvelo
