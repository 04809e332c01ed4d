// SPDX-License-Identifier: GPL-3.0-or-later
// Two whole clients and a development server in this process, on loopback, logged in and
// linked as friends. Alice sends a file from her windows; Bob saves it from his. The windows
// live offscreen on this thread.
#include "devserver/devserver_harness.h"
#include "support/feature_window_sink.h"
#include "support/test_client.h"
#include "support/test_server.h"
#include "support/wait.h"
#include "transfer/ui/file_recv_dlg.h"
#include "transfer/ui/file_send_dlg.h"
#include "transfer/ui/transfer_ids.h"
#include "transfer/ui/transfer_windows.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace norvelo::test {

namespace {

namespace ds = devserver::testing;
using namespace std::chrono_literals;

// MainWindow passes this to its base to tell the transfer's messages from the rest, so a message
// the transfer windows should get has to be named here.
bool isTransferMessage(UiMsg msg)
{
    return msg == UiMsg::WM_FILE_OFFER_ARRIVED || msg == UiMsg::WM_FILE_SEND_CLOSED ||
           msg == UiMsg::WM_FILE_RECV_CLOSED || msg == UiMsg::WM_SEND_FILE_TO;
}

// The main window as far as the transfer goes: its messages reach the transfer windows on
// this thread.
class MainWindow final : public FeatureWindowSink {
public:
    MainWindow()
        : FeatureWindowSink(isTransferMessage)
    {}
    std::intptr_t handleUiMessage(const UiMessage& m) override
    {
        // There are no windows before Party has built them and after its destructor has dropped
        // them; a message then gets 0, as does one the windows leave unhandled.
        return windows ? windows->handleUiMessage(m).value_or(0) : 0;
    }

    std::unique_ptr<FileTransferWindows> windows;
    // These three hold the choices a user would make: the selected friend, the file to open and
    // the place to save. The windows read them when they ask, so a test sets them before the
    // action.
    std::optional<std::u16string> selected;
    QString toOpen;
    QString toSave;
};

struct Party {
    Party(const ServerAddresses& servers, const std::string& dir, const std::string& id)
        : client(setup(servers, dir, id))
    {
        // The windows need both the client's transfers and main, so they are made once both exist.
        // The callbacks hold this Party's address, so it must stay where it was built.
        main.windows = std::make_unique<FileTransferWindows>(
            client.client().transfers(), main,
            FileTransferWindows::Seams{[this] { return main.selected; },
                                       [] { return UiLanguage::English; },
                                       [this] { return main.toOpen; },
                                       [this](const QString&) { return main.toSave; },
                                       {},
                                       {}});
    }
    ~Party()
    {
        main.bus.close(); // lets go of an engine thread waiting for a window
        // The windows go while the client's threads are stopped and its transfers still exist.
        client.engine().StopEngineThreads();
        main.windows.reset();
        client.stop();
    }
    TestClient::Setup setup(const ServerAddresses& servers, const std::string& dir,
                            const std::string& who)
    {
        TestClient::Setup s;
        s.servers = servers;
        s.id = who;
        s.dataFolder = dir + "/" + who;
        // Each client gets a folder named after its id, so Alice and Bob share nothing under the
        // common directory.
        std::filesystem::create_directories(s.dataFolder);
        s.ui = &main;
        return s;
    }
    void logIn()
    {
        // A fatal failure inside start() returns only from start(); the wrapper makes logIn stop
        // there too instead of logging in on a client that did not start.
        ASSERT_NO_FATAL_FAILURE(client.start());
        const std::u16string wide = client.wideId();
        client.onLoop([&] {
            client.link().SetLoginUserId(wide);
            client.link().SendLogin(wide, u"pw");
        });
        ASSERT_TRUE(pumpUntil(
            [&] { return client.engine().serverLinkState() == ServerLinkState::ServerLoggedIn; },
            10s));
    }

    // Declared before client, because setup() hands the client a pointer to it while client is
    // being built; it is also destroyed later.
    MainWindow main;
    TestClient client;
};

} // namespace

TEST(TransferClients, FileSentFromTheWindowsArrivesWholeWithProgressOnBothSides)
{
    ds::ServerRunner server;
    ASSERT_TRUE(CreateAccounts(server, {"alice", "bob"}, "pw"));
    const ServerAddresses servers = AddressesOf(server);
    // Server and folder live outside the inner block, so both clients are gone before either of
    // them is.
    const TempFolder folder("transfer");
    ASSERT_FALSE(folder.path().empty());
    const std::filesystem::path dir = folder.path();

    const auto source = dir / "photo.bin";
    {
        std::ofstream out(source, std::ios::binary);
        // The file is 3 MiB and 17 bytes long. The low byte of i * 131 repeats every 256 bytes,
        // and the i >> 9 part changes it every 512, so byte 0 is 0 but byte 512 is 1 and a
        // misplaced block shows up. The stream closes with this scope, before the file is offered.
        for (int i = 0; i < 3 * 1024 * 1024 + 17; ++i)
            out.put(static_cast<char>((i * 131) ^ (i >> 9)));
    }
    {
        Party alice(servers, dir.string(), "alice");
        Party bob(servers, dir.string(), "bob");
        alice.client.befriend("bob");
        bob.client.befriend("alice");
        alice.logIn();
        bob.logIn();
        // The link has to stand as seen from both sides before the file is offered.
        ASSERT_TRUE(pumpUntil(
            [&] { return alice.client.linkedTo("bob") && bob.client.linkedTo("alice"); }, 60s));

        alice.main.selected = u"bob";
        alice.main.toOpen = QString::fromStdString(source.string());
        alice.main.windows->OnSendFile();
        CFileSendDlg* sending = alice.main.windows->sendWindow();
        ASSERT_TRUE(sending->isVisible());

        // The window exists before an offer arrives and is only hidden after closing, so this
        // pointer serves until the end of the block.
        CFileRecvDlg* receiving = bob.main.windows->recvWindow();
        ASSERT_TRUE(pumpUntil([&] { return receiving->isVisible(); }, 20s));
        EXPECT_EQ(receiving->statusText(),
                  QStringLiteral("Waiting for preparation of a file receiving from alice"));
        // Set before the click, since Save asks for the path through the callback instead of
        // opening a file dialog.
        bob.main.toSave = QString::fromStdString((dir / "saved.bin").string());
        receiving
            ->findChild<QPushButton*>(
                QStringLiteral("ctl_%1").arg(toInt(transfer::RecvControl::Save)))
            ->click();

        std::vector<int> sendProgress, recvProgress;
        ASSERT_TRUE(pumpUntil(
            [&] {
                // Every poll takes a sample, so the vectors keep the course of both bars for the
                // check after the transfer.
                sendProgress.push_back(sending->progress());
                recvProgress.push_back(receiving->progress());
                return receiving->cancelText() == QStringLiteral("OK") &&
                       sending->statusText().startsWith(QStringLiteral("File has been sent"));
            },
            120s))
            << sending->statusText().toStdString() << " / "
            << receiving->statusText().toStdString();
        EXPECT_EQ(receiving->statusText(),
                  QStringLiteral("File has been received successfully from alice"));
        // Both bars moved through the transfer, not only at its end.
        const auto between = [](const std::vector<int>& seen) {
            // 0 and 100 do not count: a bar seen at 0 and then 100 fails, one seen at 0, 37 and
            // 100 passes.
            return std::any_of(seen.begin(), seen.end(), [](int p) { return p > 0 && p < 100; });
        };
        EXPECT_TRUE(between(sendProgress));
        EXPECT_TRUE(between(recvProgress));

        std::ifstream a(source, std::ios::binary), b(dir / "saved.bin", std::ios::binary);
        // Giving both ends makes equal compare the lengths as well, so a saved file that is cut
        // short or too long fails.
        EXPECT_TRUE(std::equal(std::istreambuf_iterator<char>(a), {},
                               std::istreambuf_iterator<char>(b), {}));

        // Closing both windows ends the transfer on both sides.
        sending->close();
        receiving->close();
        ASSERT_TRUE(pumpUntil(
            [&] {
                // Each side has its own flag, the sender's for sending and the receiver's for
                // receiving, and both must return to 0.
                return alice.client.engine().FileSendBusy == 0 &&
                       bob.client.engine().FileRecvBusy == 0;
            },
            20s));
        EXPECT_FALSE(sending->isVisible());
        EXPECT_FALSE(receiving->isVisible());
    }
}

} // namespace norvelo::test
