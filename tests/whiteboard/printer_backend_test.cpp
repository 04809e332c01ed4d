// SPDX-License-Identifier: GPL-3.0-or-later
// The printer back end as CUPS runs it, for a job of the user running the test: the document on
// its standard input, the pages handed to a relay that stands in for the user's client and takes
// them as the client does.

#include "shell/relay_channel.h"
#include "support/test_pdf.h"
#include "support/wait.h"
#include "whiteboard/pdf_pages.h"
#include "whiteboard/printed_pages.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <pwd.h>

#include <unistd.h>

namespace norvelo::test {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Outcome {
    int exitCode = -1;
    QByteArray messages;
};

class PrinterBackend : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(work.isValid());
        runtime = work.filePath(QStringLiteral("run/%1/norvelo").arg(::getuid()));
        ASSERT_TRUE(QDir().mkpath(runtime));
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Runs the back end on `document` as CUPS would, serving the relay meanwhile.
    Outcome print(const QString& document)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("NORVELO_USER_RUNTIME_ROOT"),
                   work.filePath(QStringLiteral("run")));
        QProcess backend;
        backend.setProcessEnvironment(env);
        backend.setStandardInputFile(document);
        const QString user = QString::fromLocal8Bit(::getpwuid(::getuid())->pw_name);
        backend.start(
            QStringLiteral(NORVELO_PRINTER_BACKEND),
            {QStringLiteral("7"), user, QStringLiteral("doc"), QStringLiteral("1"), QString()});
        EXPECT_TRUE(backend.waitForStarted(10000));
        EXPECT_TRUE(pumpUntil([&] { return backend.state() == QProcess::NotRunning; }, 60s));
        return {backend.exitCode(), backend.readAllStandardError()};
    }

    fs::path runtimePath() const { return runtime.toStdString(); }

    QTemporaryDir work;
    QString runtime;
};

} // namespace

TEST_F(PrinterBackend, HandsTheRenderedPagesToTheRunningClient)
{
    std::vector<std::uint32_t> received;
    int pagesTaken = 0;
    RelayServer client([&](const RelayCommand& c) {
        received.push_back(c.pages);
        auto taken = TakePrintedPages(runtimePath(), static_cast<int>(c.pages));
        if (!taken)
            return;
        for (int i = 0; i < static_cast<int>(c.pages); ++i)
            pagesTaken += fs::file_size(PageBitmapPath(*taken, i)) > 54 ? 1 : 0;
        RemovePageFolder(*taken);
    });
    ASSERT_TRUE(client.listen(runtime));
    const QString pdf = work.filePath(QStringLiteral("doc.pdf"));
    MakeTestPdf(pdf, 2);

    const Outcome done = print(pdf);
    EXPECT_EQ(done.exitCode, 0) << done.messages.toStdString();
    EXPECT_EQ(received, std::vector<std::uint32_t>{2});
    EXPECT_EQ(pagesTaken, 2);
    EXPECT_EQ(QDir(runtime).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 0);
}

TEST_F(PrinterBackend, CancelsAJobItCannotDeliverAndLeavesNothing)
{
    const QString pdf = work.filePath(QStringLiteral("doc.pdf"));
    MakeTestPdf(pdf, 1);
    const QString text = work.filePath(QStringLiteral("note.txt"));
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a document\n");
    }
    constexpr int kCancel = 5;

    // No client runs: there is nobody to give the pages to.
    Outcome done = print(pdf);
    EXPECT_EQ(done.exitCode, kCancel);
    EXPECT_TRUE(done.messages.contains("ERROR: Norvelo is not running")) << done.messages.data();

    std::vector<std::uint32_t> received;
    bool take = true;
    RelayServer client([&](const RelayCommand& c) {
        received.push_back(c.pages);
        if (take)
            if (auto taken = TakePrintedPages(runtimePath(), static_cast<int>(c.pages)))
                RemovePageFolder(*taken);
    });
    ASSERT_TRUE(client.listen(runtime));

    // What is not a PDF never reaches the client.
    done = print(text);
    EXPECT_EQ(done.exitCode, kCancel);
    EXPECT_TRUE(done.messages.contains("ERROR:")) << done.messages.data();
    EXPECT_TRUE(received.empty());

    // A client that leaves the pages lying: the back end takes them away again.
    take = false;
    done = print(pdf);
    EXPECT_EQ(done.exitCode, kCancel);
    EXPECT_EQ(received, std::vector<std::uint32_t>{1});
    EXPECT_EQ(QDir(runtime).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 0);
}

} // namespace norvelo::test
