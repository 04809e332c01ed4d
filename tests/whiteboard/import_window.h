// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The main window with the whiteboard and the document import on it, for the tests that
// import files from the window: the modal dialogs answered in turn, files to import, and the
// window made anew over the same folders as after a restart.

#include "client/client.h"
#include "controls/flat_bitmap_button.h"
#include "controls/hover_buttons.h"
#include "engine/server_addresses.h"
#include "platform/qt/qt_reactor.h"
#include "shell/main_pages.h"
#include "shell/norvelo_dlg.h"
#include "shell/ui_bus.h"
#include "support/main_window_setup.h"
#include "support/test_pdf.h"
#include "support/wait.h"
#include "whiteboard/dib_image.h"
#include "whiteboard/page_import.h"
#include "whiteboard/test_bitmaps.h"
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

template <typename W> inline W* control(QWidget& dlg, int id)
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

inline void chooseFile(DialogAnswers& answers, const QString& path)
{
    answers.then<QFileDialog>([path](QFileDialog& d) {
        d.selectFile(path);
        // QFileDialog's own accept takes the chosen name as the user's.
        static_cast<QDialog&>(d).accept();
    });
}

inline void giveTitle(DialogAnswers& answers, const QString& title, bool open = false)
{
    answers.then<CWbFileNameSetDlg>([title, open](CWbFileNameSetDlg& d) {
        QTest::keyClicks(control<QLineEdit>(d, 1100), title);
        if (open)
            control<QCheckBox>(d, 1111)->click();
        control<QPushButton>(d, 1)->click();
    });
}

inline QString makePng(const QString& path, QSize size)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(QColor(30, 90, 200));
    picture.save(path);
    return path;
}

inline QString makeText(const QString& path, int lines)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    for (int i = 0; i < lines; ++i)
        f.write("a line of the agenda, number " + QByteArray::number(i) + "\n");
    return path;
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
        ClientOptions options = ClosedServerClientOptions(dataPath());
        client = std::make_unique<Client>(std::move(options), reactor, bus, clock);
        dlg = std::make_unique<CNorveloDlg>(*client, bus, clock);
        whiteboard = std::make_unique<WhiteboardFeature>(*dlg, *client, dataPath());
        PrintImportFeature::Options importOptions;
        importOptions.dataFolder = dataPath();
        importOptions.runtimeFolder = runtimeFolder();
        import = std::make_unique<PrintImportFeature>(*dlg, *whiteboard, importOptions);
        ASSERT_TRUE(dlg->registerFeature(*whiteboard));
        ASSERT_TRUE(dlg->registerFeature(*import));
        ASSERT_TRUE(OpenMainWindow(*dlg, {900, 700}));
        dlg->SwitchMainTab(CNorveloDlg::PageWhiteboard);
        // The first paint scans the own documents and starts the network.
        ASSERT_TRUE(pumpUntil([&] { return client->presenceChoice().has_value(); },
                              std::chrono::seconds(5)));
    }
    void stop()
    {
        CloseMainWindow(*dlg);
        dlg.reset();
        import.reset();
        whiteboard.reset();
        client.reset();
    }
    std::string dataPath() const { return data.path().toStdString(); }
    // The user's runtime folder, where the relay and the printed pages are.
    virtual std::string runtimeFolder() const { return runtime.path().toStdString(); }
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
        return pumpUntil([&] { return answers.done() && !import->busy(); },
                         std::chrono::seconds(30));
    }
    // Page files the imports left anywhere: import folders, printed bitmaps.
    int leftPageFiles() const
    {
        int n = 0;
        for (const auto& e : std::filesystem::recursive_directory_iterator(runtimeFolder()))
            n += e.is_directory() ? 0 : 1;
        for (const auto& e : std::filesystem::directory_iterator(runtimeFolder()))
            n += e.path().filename().string().starts_with("import-") ? 1 : 0;
        return n;
    }
    int documentFiles() const
    {
        std::error_code ec;
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(folders().myDocs, ec))
            n += e.path().extension() == ".mwf" ? 1 : 0;
        return n;
    }
};

} // namespace norvelo::test
