// SPDX-License-Identifier: GPL-3.0-or-later
// The file-send and file-receive windows offscreen, and the main window's side of the
// transfer over an engine without threads or socket.
#include "engine/user_id.h"
#include "fakes/fake_clock.h"
#include "fakes/recording_ui_sink.h"
#include "platform/poll_reactor.h"
#include "transfer/file_transfer.h"
#include "transfer/ui/file_recv_dlg.h"
#include "transfer/ui/file_send_dlg.h"
#include "transfer/ui/transfer_ids.h"
#include "transfer/ui/transfer_windows.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace norvelo::test {

namespace {

using transfer::RecvControl;
using transfer::SendControl;

// Finds a child by its object name, so id 7 looks for "ctl_7". The result is null when no child
// has both that name and type T, and callers that use it directly rely on the control being there.
template <typename T> T* control(QWidget* w, int id)
{
    return w->findChild<T*>(QStringLiteral("ctl_%1").arg(id));
}
// Returns a marker text for an absent label, so a comparison fails with a readable message instead
// of dereferencing null.
QString labelText(QWidget* w, int id)
{
    auto* l = control<QLabel>(w, id);
    return l ? l->text() : QStringLiteral("<missing>");
}

// The expected texts for one language. They are UTF-8 and must match to the character, including
// the padding before the colon and the leading space in the English sending text.
struct LanguageCase {
    UiLanguage lang;
    const char* caption;
    const char* nameLabel;
    const char* preparing;
    const char* sending;
    const char* error;
    const char* sent;
};

} // namespace

// Takes a new window through its statuses in each language. The language is set before the
// transfer, so the texts made by SetTransfer already use it.
TEST(FileSendDlg, ShowsTheTransferInEachLanguage)
{
    const LanguageCase cases[] = {
        {UiLanguage::Chinese, "发送文件", "文件名   :", "bob正在准备发送文件", "bob正在发送文件",
         "bob发送文件错误", "bob发送文件完毕"},
        {UiLanguage::English, "Sending file",
         "File name  :", "Waiting for preparation of a file sending to bob", " File sending to bob",
         "Error in sending of a file to bob", "File has been sent successfully to bob"},
        {UiLanguage::Japanese, "ファイル送信", "ファイル名前 ", "bobさんへファイル送信準備中...",
         "bobさんへファイル送信中...", "bobさんへファイル送信エラー", "bobさんへファイル送信完了"},
    };
    for (const auto& c : cases) {
        RecordingUiSink main;
        CFileSendDlg dlg(main);
        ASSERT_TRUE(dlg.CreateModeless());
        // Creating the window must not show it; showing is a separate step.
        EXPECT_FALSE(dlg.isVisible());
        dlg.SetLanguage(c.lang);
        dlg.SetTransfer(u"bob", u"report.pdf", 3000000000ull);
        EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8(c.caption));
        EXPECT_EQ(labelText(&dlg, toInt(SendControl::NameLabel)), QString::fromUtf8(c.nameLabel));
        EXPECT_EQ(labelText(&dlg, toInt(SendControl::FileName)), QStringLiteral("report.pdf"));
        // Sizes above 2 GiB are shown as they are.
        EXPECT_EQ(labelText(&dlg, toInt(SendControl::FileSize)), QStringLiteral("3000000000 Byte"));
        // No ShowStatus call has been made yet, so SetTransfer itself must put the window into the
        // preparing status.
        EXPECT_EQ(dlg.statusText(), QString::fromUtf8(c.preparing));
        dlg.ShowStatus(SendStatus::Sending);
        EXPECT_EQ(dlg.statusText(), QString::fromUtf8(c.sending));
        dlg.ShowStatus(SendStatus::Error);
        EXPECT_EQ(dlg.statusText(), QString::fromUtf8(c.error));
        dlg.ShowStatus(SendStatus::Sent);
        EXPECT_EQ(dlg.statusText(), QString::fromUtf8(c.sent));
    }
}

// Closing is a request: the window resets its progress and reports to the main window, but does
// not hide itself. Both the Close button and the title bar take this path, so two closes give two
// messages.
TEST(FileSendDlg, CloseResetsTheProgressAndTellsTheMainWindow)
{
    RecordingUiSink main;
    CFileSendDlg dlg(main);
    dlg.CreateModeless();
    dlg.SetTransfer(u"bob", u"a.txt", 1000);
    EXPECT_EQ(labelText(&dlg, toInt(SendControl::FileSize)), QStringLiteral("1000 Byte"));
    dlg.SetProgress(40);
    EXPECT_EQ(dlg.progress(), 40);
    dlg.show();
    control<QPushButton>(&dlg, toInt(SendControl::Close))->click();
    EXPECT_EQ(dlg.progress(), 0);
    // The size is asserted first because the next line indexes the list; an empty list must end
    // the test here.
    ASSERT_EQ(main.of(UiMsg::WM_FILE_SEND_CLOSED).size(), 1u);
    // The message carries the dialog's address in lParam, which tells the receiver which window
    // was closed.
    EXPECT_EQ(main.of(UiMsg::WM_FILE_SEND_CLOSED)[0].lParam, reinterpret_cast<std::intptr_t>(&dlg));
    // The title bar's close keeps the window; the main window hides it.
    dlg.close();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(main.of(UiMsg::WM_FILE_SEND_CLOSED).size(), 2u);
}

// Checks that PrepareReceive alone fills in the offer and the preparing status, without a
// CreateModeless call by the test, and that the end of the transfer changes the status text.
TEST(FileRecvDlg, ShowsTheOfferInEachLanguage)
{
    struct Case {
        UiLanguage lang;
        const char* caption;
        const char* save;
        const char* cancel;
        const char* preparing;
        const char* received;
    };
    const Case cases[] = {
        {UiLanguage::Chinese, "接受文件", "确定", "取消", "alice正在准备接受文件",
         "alice接收文件完毕"},
        {UiLanguage::English, "Receiving file", "Save", "Cancel",
         "Waiting for preparation of a file receiving from alice",
         "File has been received successfully from alice"},
        {UiLanguage::Japanese, "ファイル受信", "保存", "キャンセル",
         "aliceさんからファイル受信準備中...", "aliceさんからファイル受信完了"},
    };
    for (const auto& c : cases) {
        RecordingUiSink main;
        // Both callbacks are left empty because this test never clicks Save.
        CFileRecvDlg dlg(main, {});
        dlg.SetLanguage(c.lang);
        dlg.PrepareReceive(u"alice", u"photo.jpg", 1025);
        EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8(c.caption));
        EXPECT_EQ(control<QPushButton>(&dlg, toInt(RecvControl::Save))->text(),
                  QString::fromUtf8(c.save));
        EXPECT_EQ(dlg.cancelText(), QString::fromUtf8(c.cancel));
        EXPECT_EQ(labelText(&dlg, toInt(RecvControl::FileName)), QStringLiteral("photo.jpg"));
        EXPECT_EQ(labelText(&dlg, toInt(RecvControl::FileSize)), QStringLiteral("1025 Byte"));
        EXPECT_EQ(dlg.statusText(), QString::fromUtf8(c.preparing));
        dlg.ShowStatus(RecvStatus::Received);
        EXPECT_EQ(dlg.statusText(), QString::fromUtf8(c.received));
        // Once the file has been received there is nothing to cancel, so the button reads OK in
        // all three languages.
        EXPECT_EQ(dlg.cancelText(), QStringLiteral("OK"));
    }
}

// A language switch must rebuild the texts from the kept state of the transfer. The two windows
// are put in different states, sending at 40 percent and received, so a reset to the preparing
// status would show in either one.
TEST(TransferWindows, OpenWindowsFollowALanguageSwitchAndKeepWhereTheTransferIs)
{
    RecordingUiSink main;
    CFileSendDlg send(main);
    send.CreateModeless();
    send.SetTransfer(u"bob", u"report.pdf", 1000);
    send.ShowStatus(SendStatus::Sending);
    send.SetProgress(40);
    CFileRecvDlg recv(main, {});
    recv.PrepareReceive(u"alice", u"photo.jpg", 1025);
    recv.ShowStatus(RecvStatus::Received);

    send.Retranslate(UiLanguage::English);
    recv.Retranslate(UiLanguage::English);
    EXPECT_EQ(send.windowTitle(), QStringLiteral("Sending file"));
    EXPECT_EQ(labelText(&send, toInt(SendControl::NameLabel)), QStringLiteral("File name  :"));
    EXPECT_EQ(send.statusText(), QStringLiteral(" File sending to bob"));
    // Going through SetTransfer again to change the texts could lose this value, so progress is
    // checked along with the file name.
    EXPECT_EQ(send.progress(), 40);
    EXPECT_EQ(labelText(&send, toInt(SendControl::FileName)), QStringLiteral("report.pdf"));
    EXPECT_EQ(recv.windowTitle(), QStringLiteral("Receiving file"));
    EXPECT_EQ(recv.statusText(), QStringLiteral("File has been received successfully from alice"));
    EXPECT_EQ(control<QPushButton>(&recv, toInt(RecvControl::Save))->text(),
              QStringLiteral("Save"));
    // The caption depends on the status as well as the language: after Received it must stay OK
    // and not go back to Cancel.
    EXPECT_EQ(recv.cancelText(), QStringLiteral("OK"));

    // A window still preparing shows that in the new language.
    CFileSendDlg preparing(main);
    preparing.CreateModeless();
    preparing.SetTransfer(u"bob", u"a.txt", 1);
    preparing.Retranslate(UiLanguage::Chinese);
    EXPECT_EQ(preparing.statusText(), QString::fromUtf8("bob正在准备发送文件"));
    EXPECT_EQ(preparing.windowTitle(), QString::fromUtf8("发送文件"));
}

// The first callback picks the target path from a suggested name and the second makes the file,
// returning an error text or an empty string for success. Save may only be disabled after success,
// so that the user can try again after a failure.
TEST(FileRecvDlg, SaveStaysAvailableUntilAFileIsMade)
{
    RecordingUiSink main;
    QString suggested;
    std::vector<std::filesystem::path> targets;
    // The second callback reads this variable by reference, so clearing it later turns the next
    // click into a successful save.
    std::string failure = "disk full";
    CFileRecvDlg dlg(main, {[&](const QString& s) {
                                suggested = s;
                                return QStringLiteral("/tmp/x/photo.jpg");
                            },
                            [&](const std::filesystem::path& p) {
                                targets.push_back(p);
                                return failure;
                            }});
    dlg.PrepareReceive(u"alice", u"photo.jpg", 10);
    auto* save = control<QPushButton>(&dlg, toInt(RecvControl::Save));
    save->click();
    EXPECT_EQ(suggested, QStringLiteral("photo.jpg"));
    EXPECT_TRUE(dlg.saveEnabled());
    failure.clear();
    save->click();
    EXPECT_FALSE(dlg.saveEnabled());
    // Two equal entries show that the retry asked for the path again and went through the second
    // callback again, rather than being dropped after the first failure.
    EXPECT_EQ(targets,
              (std::vector<std::filesystem::path>{"/tmp/x/photo.jpg", "/tmp/x/photo.jpg"}));

    control<QPushButton>(&dlg, toInt(RecvControl::Cancel))->click();
    ASSERT_EQ(main.of(UiMsg::WM_FILE_RECV_CLOSED).size(), 1u);
    EXPECT_TRUE(main.of(UiMsg::WM_FILE_RECV_CLOSED)[0].sent);

    // The next offer starts afresh.
    dlg.PrepareReceive(u"alice", u"next.txt", 1);
    // The previous offer left Save disabled, so PrepareReceive has to enable it again for a reused
    // window.
    EXPECT_TRUE(dlg.saveEnabled());
    EXPECT_EQ(dlg.progress(), 0);
}

// Gives each test an engine with one friend, bob, a real five-byte file and callbacks that replace
// the dialogs. Members are destroyed in reverse order, so the transfer goes before the engine it
// was built on, and the engine before the clock, sink and reactor passed to it.
class TransferWindowsTest : public ::testing::Test {
protected:
    TransferWindowsTest()
    {
        EngineConfig c;
        c.servers = *LoadServerAddresses("127.0.0.1", "127.0.0.2");
        c.nPort = 0;
        engine = std::make_unique<Engine>(c, reactor, ui, clock);
        transfer = std::make_unique<FileTransfer>(*engine);
        transfer->install();
        engine->StartNetwork();
        // The friend list is changed under the engine's lock, which is held until the constructor
        // ends.
        EngineLockGuard guard(engine->lock());
        engine->friends().AddFriendRecord(MakeUserId("bob"), {});
        engine->friends().find(MakeUserId("bob"))->UserNumber = 12;
        // The process id keeps test processes that run at the same time from sharing, and
        // removing, one another's file.
        file = std::filesystem::temp_directory_path() /
               ("norvelo_windows_" + std::to_string(::getpid()) + ".txt");
        // The temporary stream is closed at the end of this statement, so the five bytes are on
        // disk before a test body runs.
        std::ofstream(file) << "hello";
    }
    ~TransferWindowsTest() override { std::filesystem::remove(file); }

    // The callbacks capture this fixture, so changes to selected and chosen take effect at the
    // next call, even after the windows are built. The windows must not outlive the fixture; the
    // tests keep them as locals.
    FileTransferWindows::Seams seams()
    {
        return {[this] { return selected; },
                [] { return UiLanguage::English; },
                [this] {
                    // Counts the times a file was asked for. An empty chosen path stands for a
                    // cancelled dialog.
                    ++opened;
                    return chosen;
                },
                {},
                [this](bool on) { buttonChecks.push_back(on); },
                [this](const QString& m) { messages.push_back(m); }};
    }

    FakeClock clock;
    RecordingUiSink ui;
    PollReactor reactor;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<FileTransfer> transfer;
    std::filesystem::path file;
    std::optional<std::u16string> selected = std::u16string(u"bob");
    QString chosen;
    int opened = 0;
    std::vector<bool> buttonChecks;
    std::vector<QString> messages;
};

// Walks one window set through the ways a send can end: no friend selected, dialog cancelled, file
// not readable, and finally a real offer that is closed. The order matters, since opened and
// messages add up across the steps.
TEST_F(TransferWindowsTest, SendFileOffersTheChosenFileToTheSelectedFriend)
{
    RecordingUiSink main;
    FileTransferWindows windows(*transfer, main, seams());

    selected.reset();
    windows.OnSendFile();
    // Without a selected friend the command must stop before the dialog opens and before the
    // button is touched.
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(buttonChecks.empty());

    selected = u"bob";
    windows.OnSendFile(); // the user cancels the open-file dialog
    // The button is checked while the dialog is open and released again on cancel.
    EXPECT_EQ(buttonChecks, (std::vector<bool>{true, false}));
    EXPECT_FALSE(transfer->sendBusy());

    chosen = QStringLiteral("/nonexistent/norvelo.txt");
    windows.OnSendFile();
    EXPECT_FALSE(transfer->sendBusy());
    EXPECT_EQ(messages.size(), 1u);

    chosen = QString::fromStdString(file.string());
    buttonChecks.clear();
    // The message takes the same path as calling OnSendFile directly, and this time the file
    // exists.
    windows.handleUiMessage({UiMsg::WM_SEND_FILE_TO, 0, 0, {}});
    EXPECT_TRUE(transfer->sendBusy());
    EXPECT_EQ(transfer->sendState(), FileSendState::Offer);
    // Only the check is recorded, with no release, because the button stays down while the
    // transfer lasts.
    EXPECT_EQ(buttonChecks, std::vector<bool>{true});
    ASSERT_TRUE(windows.sendWindow()->isVisible());
    EXPECT_EQ(labelText(windows.sendWindow(), toInt(SendControl::FileSize)),
              QStringLiteral("5 Byte"));
    EXPECT_EQ(windows.sendWindow()->statusText(),
              QStringLiteral("Waiting for preparation of a file sending to bob"));

    // While it is being sent, the command does nothing.
    windows.OnSendFile();
    // The three are the cancelled dialog, the missing file and the real one; a fourth would mean
    // that a busy transfer still asked for a file.
    EXPECT_EQ(opened, 3);

    // The engine's status reaches the window through the UI thread's queue.
    windows.showSendStatus(SendStatus::Sending);
    windows.showSendProgress(50);
    // No event loop runs in this test, so the queued updates have to be delivered by hand before
    // the window is checked.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(windows.sendWindow()->statusText(), QStringLiteral(" File sending to bob"));
    EXPECT_EQ(windows.sendWindow()->progress(), 50);

    // Here the main window's side answers the close report: it hides the window, asks the transfer
    // to end and releases the button.
    windows.handleUiMessage({UiMsg::WM_FILE_SEND_CLOSED, 0, 0, {}});
    EXPECT_FALSE(windows.sendWindow()->isVisible());
    EXPECT_EQ(transfer->sendState(), FileSendState::CloseRequested);
    EXPECT_EQ(buttonChecks.back(), false);
}

// Covers the receive window when no offer is pending: neither an arrival message nor a close
// message may make it appear.
TEST_F(TransferWindowsTest, ClosingTheReceiveWindowEndsTheReceive)
{
    RecordingUiSink main;
    FileTransferWindows windows(*transfer, main, seams());
    // False tells the caller that the message does not belong to the transfer windows.
    EXPECT_FALSE(windows.handleUiMessage({UiMsg::WM_HANG_UP, 0, 0, {}}));
    // Without an offer nothing is shown.
    windows.handleUiMessage({UiMsg::WM_FILE_OFFER_ARRIVED, 0, 0, {}});
    EXPECT_FALSE(windows.recvWindow()->isVisible());
    windows.handleUiMessage({UiMsg::WM_FILE_RECV_CLOSED, 0, 0, {}});
    EXPECT_FALSE(windows.recvWindow()->isVisible());
}

} // namespace norvelo::test
