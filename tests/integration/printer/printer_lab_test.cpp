// SPDX-License-Identifier: GPL-3.0-or-later
// The printer on a real CUPS server: a cupsd of the test's own, in a temporary configuration,
// with our back end installed; the client's start-up step adds the queue, `lp` prints a 2-page
// PDF, and the user's running client receives PAGES 2: first its relay alone, taking the pages as
// the client does, then the main window with the whiteboard, which lists the new document. Needs
// root, as CUPS does to run a back end that becomes the job's user; skipped, saying so, without
// root or without cupsd.

#include "shell/relay_channel.h"
#include "support/test_pdf.h"
#include "support/wait.h"
#include "whiteboard/import_window.h"
#include "whiteboard/pdf_pages.h"
#include "whiteboard/printed_pages.h"
#include "whiteboard/printer_queue.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/prctl.h>
#include <unistd.h>

namespace norvelo::test {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kCupsd = "/usr/sbin/cupsd";
constexpr const char* kSystemServerBin = "/usr/lib/cups";

void writeText(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

QByteArray readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A CUPS server of the test's own: its configuration, spool, state and back ends in `root`.
class LabCups {
public:
    explicit LabCups(const QString& root)
        : m_root(root)
    {}
    ~LabCups()
    {
        if (m_cupsd.state() != QProcess::NotRunning) {
            m_cupsd.terminate();
            if (!m_cupsd.waitForFinished(10000))
                m_cupsd.kill();
        }
    }

    QString socket() const { return m_root + QStringLiteral("/cups.sock"); }
    QString serverBin() const { return m_root + QStringLiteral("/serverbin"); }
    QString errorLog() const { return m_root + QStringLiteral("/log/error_log"); }

    // Lays out the configuration, installs `backend` as CUPS's "norvelo" back end and starts
    // the server; false when it does not come up.
    bool start(const QString& backend, const QString& runtimeRoot)
    {
        for (const char* sub : {"conf", "spool/tmp", "state", "cache", "log", "serverbin/backend"})
            QDir().mkpath(m_root + QLatin1Char('/') + QLatin1String(sub));
        // CUPS runs its filters as "lp", which must reach the spooled files.
        for (const QString& dir : {m_root, m_root + QStringLiteral("/serverbin"),
                                   m_root + QStringLiteral("/serverbin/backend")})
            QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                           QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                           QFile::ExeOther);
        for (const char* sub : {"filter", "daemon", "cgi-bin", "monitor", "notifier", "driver"})
            QFile::link(
                QStringLiteral("%1/%2").arg(QLatin1String(kSystemServerBin), QLatin1String(sub)),
                serverBin() + QLatin1Char('/') + QLatin1String(sub));
        const QString installed = serverBin() + QStringLiteral("/backend/norvelo");
        if (!QFile::copy(backend, installed))
            return false;
        // Mode 0700: CUPS runs such a back end as root.
        QFile::setPermissions(installed, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        QByteArray files =
            "ServerRoot " + m_root.toLocal8Bit() + "/conf\n" + "ServerBin " +
            serverBin().toLocal8Bit() + "\n" + "RequestRoot " + m_root.toLocal8Bit() + "/spool\n" +
            "TempDir " + m_root.toLocal8Bit() + "/spool/tmp\n" + "StateDir " +
            m_root.toLocal8Bit() + "/state\n" + "CacheDir " + m_root.toLocal8Bit() + "/cache\n" +
            "ErrorLog " + errorLog().toLocal8Bit() + "\n" + "AccessLog " + m_root.toLocal8Bit() +
            "/log/access_log\n" + "PageLog " + m_root.toLocal8Bit() + "/log/page_log\n" +
            "Printcap " + m_root.toLocal8Bit() + "/printcap\n" + "SystemGroup root\n" +
            "SetEnv NORVELO_USER_RUNTIME_ROOT " + runtimeRoot.toLocal8Bit() + "\n";
        // The sanitizer settings of the test reach the back end it runs.
        for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
            if (const char* value = std::getenv(name); value && *value)
                files += QByteArray("SetEnv ") + name + " " + value + "\n";
        writeText(m_root + QStringLiteral("/conf/cups-files.conf"), files);
        writeText(m_root + QStringLiteral("/conf/cupsd.conf"),
                  "Listen " + socket().toLocal8Bit() +
                      "\n"
                      "LogLevel debug\n"
                      "Browsing Off\n"
                      "WebInterface No\n"
                      "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n");

        m_cupsd.setProcessChannelMode(QProcess::MergedChannels);
        // A test that dies on the way takes its server with it.
        m_cupsd.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_cupsd.start(QLatin1String(kCupsd),
                      {QStringLiteral("-f"), QStringLiteral("-c"),
                       m_root + QStringLiteral("/conf/cupsd.conf"), QStringLiteral("-s"),
                       m_root + QStringLiteral("/conf/cups-files.conf")});
        if (!m_cupsd.waitForStarted(10000))
            return false;
        return pumpUntil(
            [&] {
                return QFile::exists(socket()) &&
                       run(QStringLiteral("lpstat"), {QStringLiteral("-r")});
            },
            30s);
    }

    // A CUPS command against this server.
    bool run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CUPS_SERVER"), socket());
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, arguments);
        if (!p.waitForFinished(30000))
            return false;
        if (output)
            *output = p.readAll();
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    QByteArray output() { return m_cupsd.readAll(); }

private:
    QString m_root;
    QProcess m_cupsd;
};

} // namespace

std::optional<std::string> labMissing()
{
    if (::geteuid() != 0)
        return "the printer lab needs root (CUPS runs the back end as root)";
    if (!QFile::exists(QLatin1String(kCupsd)))
        return "the printer lab needs cupsd (tools/install-deps installs cups)";
    return std::nullopt;
}

TEST(PrinterLab, APrintedDocumentReachesTheRunningClient)
{
    if (const auto missing = labMissing())
        GTEST_SKIP() << *missing;

    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    // CUPS's filters run as "lp" and must reach its spool inside.
    QFile::setPermissions(work.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                           QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                           QFile::ExeOther);
    const QString runtimeRoot = work.filePath(QStringLiteral("run"));
    const QString runtime = runtimeRoot + QStringLiteral("/0/norvelo");
    ASSERT_TRUE(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    LabCups cups(work.filePath(QStringLiteral("cups")));
    ASSERT_TRUE(cups.start(QStringLiteral(NORVELO_PRINTER_BACKEND), runtimeRoot))
        << cups.output().toStdString() << readText(cups.errorLog()).toStdString();

    // The client's start-up step, against this server: it adds the queue once.
    ::setenv("CUPS_SERVER", cups.socket().toLocal8Bit().constData(), 1);
    ::setenv("CUPS_SERVERBIN", cups.serverBin().toLocal8Bit().constData(), 1);
    EXPECT_EQ(EnsurePrinterQueue(), QueueSetup::Added) << readText(cups.errorLog()).toStdString();
    EXPECT_EQ(EnsurePrinterQueue(), QueueSetup::Present);
    QByteArray queues;
    EXPECT_TRUE(
        cups.run(QStringLiteral("lpstat"), {QStringLiteral("-l"), QStringLiteral("-p")}, &queues));
    EXPECT_TRUE(queues.contains("Norvelo_Printer")) << queues.toStdString();
    EXPECT_TRUE(queues.contains("Norvelo Printer")) << queues.toStdString();

    std::vector<std::uint32_t> received;
    int pagesTaken = 0;
    RelayServer client([&](const RelayCommand& c) {
        received.push_back(c.pages);
        auto taken = TakePrintedPages(runtime.toStdString(), static_cast<int>(c.pages));
        if (!taken)
            return;
        for (int i = 0; i < static_cast<int>(c.pages); ++i)
            pagesTaken += fs::file_size(PageBitmapPath(*taken, i)) > 54 ? 1 : 0;
        RemovePageFolder(*taken);
    });
    ASSERT_TRUE(client.listen(runtime));

    const QString pdf = work.filePath(QStringLiteral("two.pdf"));
    MakeTestPdf(pdf, 2);
    QByteArray lp;
    ASSERT_TRUE(cups.run(QStringLiteral("lp"),
                         {QStringLiteral("-d"), QStringLiteral("Norvelo_Printer"), pdf}, &lp))
        << lp.toStdString();

    EXPECT_TRUE(pumpUntil([&] { return !received.empty(); }, 90s))
        << readText(cups.errorLog()).toStdString();
    EXPECT_EQ(received, std::vector<std::uint32_t>{2});
    EXPECT_EQ(pagesTaken, 2);
    ::unsetenv("CUPS_SERVER");
    ::unsetenv("CUPS_SERVERBIN");
}

// The main window with the whiteboard and the print import, whose runtime folder is where the
// back end looks for the user's client.
struct PrinterLabWindow : ImportWindow {
    QTemporaryDir lab;
    QString runtimeRoot = lab.filePath(QStringLiteral("run"));
    QString runtime = runtimeRoot + QStringLiteral("/0/norvelo");

    void SetUp() override
    {
        if (const auto missing = labMissing())
            GTEST_SKIP() << *missing;
        ASSERT_TRUE(lab.isValid());
        QFile::setPermissions(lab.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                              QFile::ReadGroup | QFile::ExeGroup |
                                              QFile::ReadOther | QFile::ExeOther);
        ASSERT_TRUE(QDir().mkpath(runtime));
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ImportWindow::SetUp();
    }
    void TearDown() override
    {
        if (dlg)
            ImportWindow::TearDown();
    }
    std::string runtimeFolder() const override { return runtime.toStdString(); }
};

TEST_F(PrinterLabWindow, APrintedDocumentIsListedOnTheWhiteboard)
{
    LabCups cups(lab.filePath(QStringLiteral("cups")));
    ASSERT_TRUE(cups.start(QStringLiteral(NORVELO_PRINTER_BACKEND), runtimeRoot))
        << cups.output().toStdString() << readText(cups.errorLog()).toStdString();
    ASSERT_TRUE(cups.run(QStringLiteral("lpadmin"),
                         {QStringLiteral("-p"), QStringLiteral("Norvelo_Printer"),
                          QStringLiteral("-v"), QStringLiteral("norvelo:/"), QStringLiteral("-P"),
                          QStringLiteral(NORVELO_PRINTER_PPD), QStringLiteral("-E")}));

    // The relay passes PAGES on to the main window, as the program's does.
    RelayServer relay([&](const RelayCommand& c) {
        dlg->handleUiMessage(UiMessage{UiMsg::WM_PRINTED_PAGES_READY, c.pages, 0, {}});
    });
    ASSERT_TRUE(relay.listen(runtime));
    giveTitle(answers, QStringLiteral("Printed on CUPS"));

    const QString pdf = lab.filePath(QStringLiteral("two.pdf"));
    MakeTestPdf(pdf, 2);
    QByteArray lp;
    ASSERT_TRUE(cups.run(QStringLiteral("lp"),
                         {QStringLiteral("-d"), QStringLiteral("Norvelo_Printer"), pdf}, &lp))
        << lp.toStdString();

    ASSERT_TRUE(pumpUntil([&] { return !rows().empty(); }, 90s))
        << readText(cups.errorLog()).toStdString();
    EXPECT_TRUE(settled());
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0].pages, 2u);
    EXPECT_EQ(rows()[0].title, u"Printed on CUPS");
    EXPECT_EQ(documentFiles(), 1);
    relay.close(); // its socket is the one file the runtime folder keeps
    EXPECT_EQ(leftPageFiles(), 0);
}

} // namespace norvelo::test
