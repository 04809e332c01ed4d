// SPDX-License-Identifier: GPL-3.0-or-later
// New own documents from the whiteboard page: Open File and printed pages, named in the title
// dialog, listed, opened, kept across a restart, protected and deleted, all from the window.
#include "client/client.h"
#include "controls/flat_bitmap_button.h"
#include "controls/hover_buttons.h"
#include "engine/server_addresses.h"
#include "platform/qt/qt_reactor.h"
#include "protocol/wire.h"
#include "shell/main_pages.h"
#include "shell/norvelo_dlg.h"
#include "shell/ui_bus.h"
#include "support/wait.h"
#include "whiteboard/dib_image.h"
#include "whiteboard/page_import.h"
#include "whiteboard/ui/document_dialogs.h"
#include "whiteboard/ui/my_file_list.h"
#include "whiteboard/ui/paint_static.h"
#include "whiteboard/ui/print_import_feature.h"
#include "whiteboard/ui/whiteboard_feature.h"
#include "whiteboard/ui/whiteboard_panel.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <fstream>

namespace norvelo::test {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

template <typename W> W* control(QWidget& dlg, int id)
{
    return dlg.findChild<W*>(QStringLiteral("ctl_%1").arg(id));
}

// Answers the modal dialogs of the window in the order they come, one step per dialog.
class DialogAnswers final : public QObject {
public:
    DialogAnswers()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
        m_timer.start(10);
    }
    template <typename D> void then(std::function<void(D&)> act)
    {
        m_steps.push_back([act](QWidget* w) {
            auto* d = qobject_cast<D*>(w);
            if (d)
                act(*d);
            return d != nullptr;
        });
    }
    bool done() const { return m_steps.empty(); }

private:
    void tick()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || m_steps.empty() || !modal->isVisible())
            return;
        auto step = std::move(m_steps.front());
        m_steps.pop_front();
        if (!step(modal))
            m_steps.push_front(std::move(step));
    }

    QTimer m_timer;
    std::deque<std::function<bool(QWidget*)>> m_steps;
};

void chooseFile(DialogAnswers& answers, const QString& path)
{
    answers.then<QFileDialog>([path](QFileDialog& d) {
        d.selectFile(path);
        // QFileDialog's own accept takes the chosen name as the user's.
        static_cast<QDialog&>(d).accept();
    });
}

void giveTitle(DialogAnswers& answers, const QString& title, bool open = false)
{
    answers.then<CWbFileNameSetDlg>([title, open](CWbFileNameSetDlg& d) {
        QTest::keyClicks(control<QLineEdit>(d, 1100), title);
        if (open)
            control<QCheckBox>(d, 1111)->click();
        control<QPushButton>(d, 1)->click();
    });
}

QString makePdf(const QString& path, int pages)
{
    QPdfWriter pdf(path);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&pdf);
    for (int p = 0; p < pages; ++p) {
        if (p > 0)
            pdf.newPage();
        painter.drawText(300, 300, QStringLiteral("page %1").arg(p + 1));
    }
    return path;
}

QString makePng(const QString& path, QSize size)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(QColor(30, 90, 200));
    picture.save(path);
    return path;
}

QString makeText(const QString& path, int lines)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    for (int i = 0; i < lines; ++i)
        f.write("a line of the agenda, number " + QByteArray::number(i) + "\n");
    return path;
}

std::vector<std::uint8_t> bmpFile(int width, int height)
{
    PackedDib dib = *CreateDib(width, height, 24);
    std::vector<std::uint8_t> file(14, 0);
    file[0] = 'B';
    file[1] = 'M';
    wire::storeU32(file.data() + 2, static_cast<std::uint32_t>(14 + dib.bytes.size()));
    wire::storeU32(file.data() + 10, 14 + 40);
    file.insert(file.end(), dib.bytes.begin(), dib.bytes.end());
    return file;
}

// The main window over a real client whose server is a closed loopback port, with the
// whiteboard and the import registered; a restart makes all of them anew over the same folders.
struct ImportWindow : ::testing::Test {
    QTemporaryDir data;
    QTemporaryDir runtime;
    QTemporaryDir files;
    QtReactor reactor;
    UiBus bus;
    SystemClock clock;
    std::unique_ptr<Client> client;
    std::unique_ptr<CNorveloDlg> dlg;
    std::unique_ptr<WhiteboardFeature> whiteboard;
    std::unique_ptr<PrintImportFeature> import;
    DialogAnswers answers;

    void SetUp() override { start(); }
    void TearDown() override { stop(); }

    void start()
    {
        EngineConfig config;
        config.servers = *LoadServerAddresses("127.0.0.1:1", "127.0.0.1:1");
        config.nPort = 0;
        ClientOptions options;
        options.config = config;
        options.dataFolder = dataPath();
        client = std::make_unique<Client>(std::move(options), reactor, bus, clock);
        dlg = std::make_unique<CNorveloDlg>(*client, bus, clock);
        whiteboard = std::make_unique<WhiteboardFeature>(*dlg, *client, dataPath());
        PrintImportFeature::Options importOptions;
        importOptions.dataFolder = dataPath();
        importOptions.runtimeFolder = runtime.path().toStdString();
        import = std::make_unique<PrintImportFeature>(*dlg, *whiteboard, importOptions);
        ASSERT_TRUE(dlg->registerFeature(*whiteboard));
        ASSERT_TRUE(dlg->registerFeature(*import));
        dlg->setTrayAvailable(true);
        dlg->OnInitDialog();
        dlg->resize(900, 700);
        dlg->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
        dlg->SwitchMainTab(CNorveloDlg::PageWhiteboard);
        // The first paint scans the own documents and starts the polling step.
        ASSERT_TRUE(pumpUntil([&] { return dlg->timerRunning(IDT_POLL); }, 5s));
    }
    void stop()
    {
        dlg->ShutdownApplication();
        dlg->clearFeatures();
        dlg.reset();
        import.reset();
        whiteboard.reset();
        client.reset();
    }
    std::string dataPath() const { return data.path().toStdString(); }
    WhiteboardFolders folders() const { return WhiteboardFolders::In(dataPath()); }
    WhiteboardPage* page() const { return dlg->whiteboardPage(); }
    CPaintStatic* canvas() { return dlg->findChild<CPaintStatic*>(QStringLiteral("ctl_908")); }
    const std::vector<SharedDocEntry>& rows() { return whiteboard->ownDocuments().rows(); }

    // Open File with `path` and the title dialog answered by `title` (Cancel when none).
    void openFile(const QString& path)
    {
        chooseFile(answers, path);
        page()->openFileButton->click();
    }
    bool settled()
    {
        return pumpUntil([&] { return answers.done() && !import->busy(); }, 30s);
    }
    // Page files the imports left anywhere: import folders, printed bitmaps.
    int leftPageFiles() const
    {
        int n = 0;
        for (const auto& e : fs::recursive_directory_iterator(runtime.path().toStdString()))
            n += e.is_directory() ? 0 : 1;
        for (const auto& e : fs::directory_iterator(runtime.path().toStdString()))
            n += e.path().filename().string().starts_with("import-") ? 1 : 0;
        return n;
    }
    int documentFiles() const
    {
        std::error_code ec;
        int n = 0;
        for (const auto& e : fs::directory_iterator(folders().myDocs, ec))
            n += e.path().extension() == ".mwf" ? 1 : 0;
        return n;
    }
};

TEST_F(ImportWindow, OpenFileMakesOneListedDocumentOfAsManyPages)
{
    struct Case {
        QString file;
        int minPages;
        int maxPages;
    };
    const Case cases[] = {
        {makePdf(files.filePath(QStringLiteral("report.pdf")), 3), 3, 3},
        {makePng(files.filePath(QStringLiteral("photo.png")), {800, 600}), 1, 1},
        {makeText(files.filePath(QStringLiteral("agenda.txt")), 150), 2, 6},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const QString title = QStringLiteral("Document %1").arg(i);
        openFile(c.file);
        giveTitle(answers, title);
        ASSERT_TRUE(settled()) << c.file.toStdString();
        ASSERT_EQ(rows().size(), i + 1) << c.file.toStdString();
        const SharedDocEntry& row = rows().back();
        EXPECT_EQ(row.title, title.toStdU16String());
        EXPECT_EQ(row.state, 1u);
        EXPECT_GE(static_cast<int>(row.pages), c.minPages) << c.file.toStdString();
        EXPECT_LE(static_cast<int>(row.pages), c.maxPages) << c.file.toStdString();
        const auto header = ReadDocumentHeader(row.path);
        ASSERT_TRUE(header);
        EXPECT_EQ(header->pages, row.pages);
        EXPECT_EQ(leftPageFiles(), 0);
        EXPECT_TRUE(page()->openFileButton->isEnabled());
    }
    // Nothing was opened: the board and the page images of the document shown are untouched.
    EXPECT_FALSE(fs::exists(folders().pageImages));
    EXPECT_EQ(canvas()->board().PageCount(), 1);
    EXPECT_EQ(whiteboard->panel().sync().DocPageCount, 0u);
    page()->myDocsToggle->click();
    EXPECT_EQ(whiteboard->ownList()->model().rowCount(), 3);
    dlg->grab().save(QStringLiteral("/tmp/norvelo_whiteboard_import.png"));
}

TEST_F(ImportWindow, CancelOrAnEmptyTitleDeletesThePages)
{
    const QString pdf = makePdf(files.filePath(QStringLiteral("two.pdf")), 2);
    openFile(pdf);
    answers.then<CWbFileNameSetDlg>(
        [](CWbFileNameSetDlg& d) { control<QPushButton>(d, 2)->click(); });
    ASSERT_TRUE(settled());

    openFile(pdf);
    answers.then<CWbFileNameSetDlg>([](CWbFileNameSetDlg& d) {
        auto* edit = control<QLineEdit>(d, 1100);
        QTest::keyClicks(edit, QStringLiteral("x"));
        QTest::keyClick(edit, Qt::Key_Backspace);
        EXPECT_FALSE(control<QPushButton>(d, 1)->isEnabled());
        d.accept();
    });
    ASSERT_TRUE(settled());

    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(documentFiles(), 0);
    EXPECT_EQ(leftPageFiles(), 0);
}

TEST_F(ImportWindow, ANewDocumentOpensWhenAskedAndOnlyThenSetsThePageCount)
{
    // A document on the board first, whose page images the import must leave alone.
    openFile(makePng(files.filePath(QStringLiteral("first.png")), {300, 200}));
    giveTitle(answers, QStringLiteral("First"), true);
    ASSERT_TRUE(settled());
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(whiteboard->ownDocuments().opened(), rows()[0].path);
    EXPECT_EQ(whiteboard->panel().sync().DocPageCount, 1u);
    EXPECT_EQ(canvas()->board().currentPage().Width, 300);
    const auto shownImage = ReadWholeFile(PageImagePath(folders(), 0)).bytes;
    ASSERT_FALSE(shownImage.empty());

    openFile(makePdf(files.filePath(QStringLiteral("three.pdf")), 3));
    giveTitle(answers, QStringLiteral("Kept"));
    ASSERT_TRUE(settled());
    ASSERT_EQ(rows().size(), 2u);
    EXPECT_EQ(whiteboard->panel().sync().DocPageCount, 1u);
    EXPECT_EQ(ReadWholeFile(PageImagePath(folders(), 0)).bytes, shownImage);
    EXPECT_EQ(whiteboard->ownDocuments().opened(), rows()[0].path);

    openFile(makePdf(files.filePath(QStringLiteral("shown.pdf")), 3));
    giveTitle(answers, QStringLiteral("Shown"), true);
    ASSERT_TRUE(settled());
    EXPECT_EQ(whiteboard->panel().sync().DocPageCount, 3u);
    EXPECT_EQ(canvas()->board().PageCount(), 3);
    EXPECT_EQ(canvas()->board().CurrentPage, 0);
    EXPECT_EQ(page()->pageTabs->count(), 3);
    EXPECT_EQ(whiteboard->ownDocuments().opened(), rows()[2].path);
    EXPECT_EQ(leftPageFiles(), 0);
}

TEST_F(ImportWindow, PrintedPagesBecomeADocumentAndLeaveThePrintFolderEmpty)
{
    // The print side leaves a private folder "printed" with the pages, then says "PAGES n".
    const fs::path printed = runtime.path().toStdString() + "/printed";
    const auto print = [&](int pages, bool linkLast) {
        fs::create_directory(printed);
        fs::permissions(printed, fs::perms::owner_all, fs::perm_options::replace);
        for (int i = 0; i < pages; ++i) {
            const auto bytes = bmpFile(640, 480);
            const fs::path at =
                linkLast && i == pages - 1
                    ? fs::path(files.filePath(QStringLiteral("elsewhere")).toStdString())
                    : PageBitmapPath(printed, i);
            std::ofstream(at, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
            if (at != PageBitmapPath(printed, i))
                fs::create_symlink(at, PageBitmapPath(printed, i));
        }
        return dlg->handleUiMessage(
            UiMessage{UiMsg::WM_PRINTED_PAGES_READY, static_cast<std::uintptr_t>(pages), 0, {}});
    };
    giveTitle(answers, QStringLiteral("Printed"));
    // Taken away at once: the print side is answered before the title is asked.
    EXPECT_EQ(print(2, false), 1);
    EXPECT_FALSE(fs::exists(printed));
    ASSERT_TRUE(settled());
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0].pages, 2u);
    EXPECT_EQ(rows()[0].title, u"Printed");

    // A page that is a link to elsewhere, or pages that are not there, are shown and refused.
    EXPECT_EQ(print(2, true), 0);
    EXPECT_EQ(dlg->handleUiMessage(UiMessage{UiMsg::WM_PRINTED_PAGES_READY, 3, 0, {}}), 0);
    EXPECT_TRUE(pumpUntil([&] { return dlg->findChildren<QMessageBox*>().size() == 2; }, 5s));
    EXPECT_EQ(rows().size(), 1u);
    EXPECT_EQ(leftPageFiles(), 0);
    EXPECT_TRUE(fs::exists(files.filePath(QStringLiteral("elsewhere")).toStdString()));
}

TEST_F(ImportWindow, AFileThatCannotBeRenderedIsShownAndLeavesNothing)
{
    QFile office(files.filePath(QStringLiteral("minutes.docx")));
    ASSERT_TRUE(office.open(QIODevice::WriteOnly));
    office.write("PK\x03\x04");
    office.close();
    openFile(office.fileName());
    ASSERT_TRUE(settled());
    QMessageBox* box = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (box = dlg->findChild<QMessageBox*>()) != nullptr; }, 5s));
    EXPECT_TRUE(box->text().contains(QStringLiteral("LibreOffice")));
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(leftPageFiles(), 0);
    EXPECT_TRUE(page()->openFileButton->isEnabled());
}

TEST_F(ImportWindow, AKeptDocumentReopensAfterARestartWithTheSamePages)
{
    openFile(makePdf(files.filePath(QStringLiteral("plan.pdf")), 3));
    giveTitle(answers, QStringLiteral("Plan"), true);
    ASSERT_TRUE(settled());
    ASSERT_EQ(rows().size(), 1u);
    std::vector<std::vector<std::uint8_t>> pages;
    for (int i = 0; i < 3; ++i)
        pages.push_back(ReadWholeFile(PageImagePath(folders(), i)).bytes);
    // The user draws on the second page before quitting.
    page()->pageTabs->setCurrentIndex(1);
    QWidget* view = canvas()->viewport();
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(30, 30));
    QTest::mouseMove(view, QPoint(90, 80));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(90, 80));
    EXPECT_EQ(canvas()->board().currentPage().OwnCount(), 1);

    stop();
    // Another run finds the page images of the last one gone, as after a Clear.
    fs::remove_all(folders().pageImages);
    start();

    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0].title, u"Plan");
    EXPECT_EQ(rows()[0].pages, 3u);
    page()->myDocsToggle->click();
    whiteboard->ownList()->selectRow(0);
    page()->loadButton->click();
    EXPECT_EQ(canvas()->board().PageCount(), 3);
    EXPECT_EQ(page()->pageTabs->count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ReadWholeFile(PageImagePath(folders(), i)).bytes,
                  pages[static_cast<std::size_t>(i)])
            << "page " << i;
    page()->pageTabs->setCurrentIndex(2);
    EXPECT_GT(canvas()->board().currentPage().Height, 1000);
    dlg->grab().save(QStringLiteral("/tmp/norvelo_whiteboard_reopened.png"));
}

TEST_F(ImportWindow, TheDeleteAndPasswordDialogsActOnTheSelectedDocument)
{
    openFile(makePng(files.filePath(QStringLiteral("one.png")), {200, 100}));
    giveTitle(answers, QStringLiteral("One"));
    ASSERT_TRUE(settled());
    ASSERT_EQ(rows().size(), 1u);
    const fs::path file = rows()[0].path;
    page()->myDocsToggle->click();
    whiteboard->ownList()->selectRow(0);

    // A password protects it; an empty one opens it again.
    answers.then<CWbPwdSetDlg>([](CWbPwdSetDlg& d) {
        QTest::keyClicks(control<QLineEdit>(d, 1115), QStringLiteral("abc1"));
        control<QPushButton>(d, 1)->click();
    });
    page()->passwordButton->click();
    ASSERT_TRUE(settled());
    EXPECT_EQ(rows()[0].state, 0u);
    EXPECT_EQ(ReadWholeFile(file).bytes.at(12), 0) << "the file says protected";
    answers.then<CWbPwdSetDlg>([](CWbPwdSetDlg& d) { control<QPushButton>(d, 1)->click(); });
    page()->passwordButton->click();
    ASSERT_TRUE(settled());
    EXPECT_EQ(rows()[0].state, 1u);
    EXPECT_EQ(ReadWholeFile(file).bytes.at(12), 1);

    // Cancel keeps the document, Delete removes the file and the row.
    answers.then<CWbMyFileDel>([](CWbMyFileDel& d) {
        EXPECT_TRUE(control<QLabel>(d, 1145)->text().contains(QStringLiteral("<One>")));
        control<QPushButton>(d, 2)->click();
    });
    page()->deleteButton->click();
    ASSERT_TRUE(settled());
    EXPECT_EQ(rows().size(), 1u);
    EXPECT_TRUE(fs::exists(file));
    answers.then<CWbMyFileDel>([](CWbMyFileDel& d) { control<QPushButton>(d, 1)->click(); });
    page()->deleteButton->click();
    ASSERT_TRUE(settled());
    EXPECT_TRUE(rows().empty());
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(page()->deleteButton->isEnabled());
}

} // namespace

} // namespace norvelo::test
