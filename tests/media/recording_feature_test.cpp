// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/client.h"
#include "controls/record_button.h"
#include "engine/engine.h"
#include "engine/server_addresses.h"
#include "engine/user_id.h"
#include "media/null_audio_backend.h"
#include "media/ui/recording_feature.h"
#include "media/ui/recordings_view.h"
#include "media/voice_message_player.h"
#include "media/voice_recording.h"
#include "platform/qt/qt_reactor.h"
#include "shell/main_pages.h"
#include "shell/norvelo_dlg.h"
#include "shell/ui_bus.h"
#include "support/main_window_setup.h"

#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

namespace norvelo::test {

namespace {

namespace fs = std::filesystem;

// The main window over a real client whose server is a closed loopback port, with the
// recording registered on it and its errors collected.
struct RecordingWindow : ::testing::Test {
    // Members are destroyed in reverse order, so the folder is declared first to outlive whatever
    // still has files open in it.
    QTemporaryDir data;
    QtReactor reactor;
    UiBus bus;
    SystemClock clock;
    std::unique_ptr<Client> client;
    std::unique_ptr<CNorveloDlg> dlg;
    std::unique_ptr<RecordingFeature> feature;
    std::vector<std::string> errors;
    // Borrowed: the backend itself is moved into the client's options in SetUp. Tests use the
    // pointer to move the device's clock on, so it is of use only while the client lives.
    NullAudioBackend* audio = nullptr;

    // Files the run finds in the data folder when it starts.
    virtual void prepareData() {}

    void SetUp() override
    {
        // Runs before the client and window are built, so the files are already on disk when they
        // start. SetUp is called on the finished object, so an override in a derived fixture is
        // the one that runs.
        prepareData();
        ClientOptions options = test::ClosedServerClientOptions(data.path().toStdString());
        auto null = std::make_unique<NullAudioBackend>();
        // Taken before the move, since the unique_ptr holds nothing afterwards.
        audio = null.get();
        options.audio = std::move(null);
        client = std::make_unique<Client>(std::move(options), reactor, bus, clock);
        dlg = std::make_unique<CNorveloDlg>(*client, bus, clock);
        feature = std::make_unique<RecordingFeature>(
            *dlg, *client, [this](const std::string& text) { errors.push_back(text); });
        ASSERT_TRUE(dlg->registerFeature(*feature));
        ASSERT_TRUE(test::OpenMainWindow(*dlg));
        // The partner's record is made when the first paint starts the network.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // The lock is taken anew for each poll and let go when the check returns, so this
                // thread does not hold it while qWaitFor runs the event loop.
                EngineLockGuard guard(client->engine().lock());
                return client->engine().callPartner() != nullptr;
            },
            10000));
    }
    void TearDown() override
    {
        // The window is closed first and destroyed while the feature registered on it still
        // exists. The client goes last because the dialog and the feature were both built on a
        // reference to it.
        test::CloseMainWindow(*dlg);
        dlg.reset();
        feature.reset();
        client.reset();
    }
    // Writes the id straight into the engine's partner record, as if a call with that user were
    // set up. The record must exist; SetUp has waited for it, so there is no null check here.
    void setPartner(std::u16string_view id)
    {
        EngineLockGuard guard(client->engine().lock());
        WideToUserId(id, client->engine().callPartner()->UserId);
    }
    // Only builds the path. The folder exists once a test or the recorder has made it.
    fs::path rdir() const { return fs::path(data.path().toStdString()) / "RDir"; }
    bool engineSeesRecording()
    {
        // The hook is called only if one is set; with none set the answer is false, the same as
        // not recording.
        const auto& hook = client->engine().hooks.IsCallRecording;
        return hook && hook();
    }
};

// Drives the feature by its request numbers without the window's buttons: 2 starts a recording of
// the current partner and 3 ends it. The files are then read back from disk, so the test covers
// the whole path from request to stored frames.
TEST_F(RecordingWindow, RecordAndStopRequestsWriteThePartnersFramesOneFileEach)
{
    setPartner(u"bob");
    feature->recordingRequested(2);
    ASSERT_TRUE(client->recorder().active());
    EXPECT_TRUE(engineSeesRecording());
    std::array<std::uint8_t, kCodecFrameBytes> frame{};
    // A fill other than zero lets the check on the last byte tell stored frame data from an empty
    // or zeroed buffer.
    frame.fill(0x5a);
    for (int i = 0; i < 4; ++i)
        client->recorder().append(frame);
    feature->recordingRequested(3);
    EXPECT_FALSE(client->recorder().active());
    EXPECT_FALSE(engineSeesRecording());

    // Read only after the stop. The path shows the naming rule: a folder per partner id, then the
    // id with a number that starts at 0.
    auto first = ReadVoiceRecording(rdir() / "bob" / "bob_0.nvr");
    ASSERT_TRUE(first.ok()) << first.error().message;
    EXPECT_EQ(first->frameCount(), 4u);
    EXPECT_EQ(first->frames.back(), 0x5a);

    // The call's end stops a running recording; the next one takes the next number.
    feature->recordingRequested(2);
    client->recorder().append(frame);
    UiMessage stop{};
    stop.msg = UiMsg::WM_STOP_CALL_RECORDING;
    feature->handleUiMessage(stop);
    EXPECT_FALSE(client->recorder().active());
    auto second = ReadVoiceRecording(rdir() / "bob" / "bob_1.nvr");
    ASSERT_TRUE(second.ok()) << second.error().message;
    // One frame was appended after the second start, so a count of 5 would mean the first
    // recording's four frames had leaked into this file.
    EXPECT_EQ(second->frameCount(), 1u);
    EXPECT_TRUE(errors.empty());
}

// A plain file takes the place where the partner's folder should go, so making the folder fails
// without any change to permissions.
TEST_F(RecordingWindow, AFolderThatCannotBeMadeIsShownAndNothingRecords)
{
    fs::create_directories(rdir());
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the recording is requested.
    std::ofstream(rdir() / "carol") << "not a folder";
    setPartner(u"carol");
    feature->recordingRequested(2);
    EXPECT_FALSE(client->recorder().active());
    // Must stop the test on a mismatch, because the next line reads element 0.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], kRecordingCreateError);

    // A stop with nothing recording shows nothing.
    feature->recordingRequested(3);
    EXPECT_EQ(errors.size(), 1u);
}

// Writes an encoded header followed by frameBytes copies of one byte. The length need not be a
// whole number of codec frames, which lets callers choose an exact file size to test the size
// column.
void writeRecording(const fs::path& p, RecordingHeader header, std::size_t frameBytes,
                    std::uint8_t fill = 0x33)
{
    std::ofstream out(p, std::ios::binary);
    const auto h = header.encode();
    out.write(reinterpret_cast<const char*>(h.data()), h.size());
    out << std::string(frameBytes, static_cast<char>(fill));
}

// A data folder with recordings of two peers, and things that are not recordings.
struct RecordingsPageTest : RecordingWindow {
    // Lays out what the page has to sort: two peer folders, a folder whose name is not an id, a
    // stray file beside them, and files in bob's folder that are short or of another kind.
    void prepareData() override
    {
        const fs::path bob = rdir() / "bob";
        fs::create_directories(bob);
        fs::create_directories(rdir() / "carol");
        fs::create_directories(rdir() / "Not An Id");
        std::ofstream(rdir() / "stray.txt") << "x";
        // Day of week 2 and day 5 apart, so that a field read at the wrong place shows.
        writeRecording(bob / "bob_0.nvr", {{2024, 3, 2, 5, 7, 8, 9, 0}, 3725000}, 20500 - 20);
        // The 20 taken off is the header's share, so the whole file has 1600 bytes and shows as
        // 2KB. Its 2400 ms show as 0:0:2, with the part of a second dropped.
        writeRecording(bob / "bob_1.nvr", {{2025, 12, 0, 31, 23, 59, 58, 0}, 2400}, 1600 - 20);
        // Five bytes cannot hold a header, so this file has a size to show but no start time or
        // length.
        std::ofstream(bob / "bob_2.nvr") << "short";
        std::ofstream(bob / "notes.txt") << "not a recording";
        // A header with all fields zero is enough here: carol's file is used as a link target that
        // must survive, and its row is not checked.
        writeRecording(carolFile(), {}, 2000);
    }
    fs::path carolFile() const { return rdir() / "carol" / "carol_0.nvr"; }

    RecordingsPage& page() { return *dlg->recordingsPage(); }
    CRecordUserList& peers() { return *feature->peerList(); }
    CFileList& files() { return *feature->fileList(); }
    PlayerPanel& panel() { return *feature->playerPanel(); }
    void selectPeer(const QString& peer)
    {
        // A failed ASSERT leaves this helper only, not the test that called it. It guards the next
        // line against a null item and marks the test as failed.
        ASSERT_NE(peers().rowOf(peer), nullptr);
        peers().setCurrentItem(peers().rowOf(peer));
    }
    QStringList row(int i)
    {
        QStringList texts;
        // A row that does not exist gives an empty list, so a comparison fails with a readable
        // message instead of reading through a null item.
        if (QTreeWidgetItem* item = files().topLevelItem(i))
            for (int c = 0; c < 4; ++c)
                texts << item->text(c);
        return texts;
    }
    QStringList headers()
    {
        QStringList texts;
        for (int c = 0; c < 4; ++c)
            texts << files().headerItem()->text(c);
        return texts;
    }
    QStringList menu(QMenu* m)
    {
        QStringList texts;
        // Keeps the order of the actions, so a comparison with the expected list checks their
        // order as well as their texts.
        for (QAction* a : m->actions())
            texts << a->text();
        return texts;
    }
    void clickRow(int i)
    {
        QTreeWidgetItem* item = files().topLevelItem(i);
        ASSERT_NE(item, nullptr);
        // visualItemRect gives viewport coordinates, so the click below must go to the viewport
        // and not to the tree widget itself. A real mouse event also takes the same selection path
        // as a user's click.
        const QPoint at = files().visualItemRect(item).center();
        QTest::mouseClick(files().viewport(), Qt::LeftButton, {}, at);
    }
    void doubleClickRow(int i)
    {
        QTreeWidgetItem* item = files().topLevelItem(i);
        ASSERT_NE(item, nullptr);
        const QPoint at = files().visualItemRect(item).center();
        QTest::mouseDClick(files().viewport(), Qt::LeftButton, {}, at);
    }
    // Plays the null device's clock on until `done`, bounded.
    bool playUntil(const std::function<bool()>& done)
    {
        // Each poll moves the device's clock on by one step, and qWaitFor runs the event loop
        // between polls so that timers and queued work get their turn. Returns false if the
        // condition does not hold within 20 seconds.
        return QTest::qWaitFor(
            [&] {
                audio->advance(120);
                return done();
            },
            20000);
    }
    void shot(const char* name)
    {
        // Does nothing unless the variable is set, so ordinary runs write no pictures. The folder
        // must already exist, and a failed save does not fail the test.
        if (const char* dir = std::getenv("NORVELO_SHOT_DIR"))
            dlg->grab().save(QString::fromUtf8(dir) + QLatin1Char('/') + QString::fromUtf8(name) +
                             QStringLiteral(".png"));
    }
};

TEST_F(RecordingsPageTest, ListsPeersAndTheirRecordingsInEachLanguage)
{
    dlg->SwitchMainTab(CNorveloDlg::PageRecordings);
    // Two peers out of four entries: the folder whose name is not an id and the stray file are
    // left out.
    ASSERT_EQ(peers().count(), 2);
    EXPECT_EQ(peers().item(0)->text(), QStringLiteral("bob"));
    EXPECT_EQ(peers().item(1)->text(), QStringLiteral("carol"));
    selectPeer(QStringLiteral("bob"));
    // The short file shows its size only; files that are not recordings are not listed.
    ASSERT_EQ(files().topLevelItemCount(), 3);
    // 20500 / 1024 is just over 20, hence 20KB. 3725000 ms are 3725 s, that is 3600 + 120 + 5,
    // shown as 1:2:5 without leading zeros. The date skips the header's day of week.
    EXPECT_EQ(row(0), (QStringList{QStringLiteral("bob_0.nvr"), QStringLiteral("20KB"),
                                   QStringLiteral("2024:3:5 7:8:9"), QStringLiteral("1:2:5")}));
    EXPECT_EQ(row(1),
              (QStringList{QStringLiteral("bob_1.nvr"), QStringLiteral("2KB"),
                           QStringLiteral("2025:12:31 23:59:58"), QStringLiteral("0:0:2")}));
    EXPECT_EQ(row(2), (QStringList{QStringLiteral("bob_2.nvr"), QStringLiteral("0KB"), QString(),
                                   QString()}));

    struct Case {
        UiLanguage lang;
        QStringList headers;
        QStringList fileMenu;
        QStringList peerMenu;
    };
    const Case cases[] = {
        {UiLanguage::English,
         {QStringLiteral("File Name"), QStringLiteral("Size"), QStringLiteral("Start Time"),
          QStringLiteral("Recording Time")},
         {QStringLiteral("Play"), QStringLiteral("Delete")},
         {QStringLiteral("Delete")}},
        {UiLanguage::Chinese,
         {QStringLiteral("文件名"), QStringLiteral("大小"), QStringLiteral("录音开始日期"),
          QStringLiteral("录音时间")},
         {QStringLiteral("再生"), QStringLiteral("清除")},
         {QStringLiteral("清除")}},
        {UiLanguage::Japanese,
         {QStringLiteral("ファイル名前"), QStringLiteral("サイズ"), QStringLiteral("録音開始時間"),
          QStringLiteral("録音期間")},
         {QStringLiteral("プレイ"), QStringLiteral("削除")},
         {QStringLiteral("削除")}},
    };
    // The same open window is switched each time, so the headers and both menus must be retexted
    // in place, with bob's rows still listed.
    for (const Case& c : cases) {
        dlg->switchLanguage(c.lang);
        EXPECT_EQ(headers(), c.headers);
        EXPECT_EQ(menu(files().menu()), c.fileMenu);
        EXPECT_EQ(menu(peers().menu()), c.peerMenu);
        shot(c.lang == UiLanguage::English   ? "recordings_en"
             : c.lang == UiLanguage::Chinese ? "recordings_zh"
                                             : "recordings_ja");
    }
}

// One long run over a single player, where each step starts from the state the last one left.
// Moving the null device's clock by hand makes playback advance without a sound card.
TEST_F(RecordingsPageTest, PlayPauseSeekAndStopFromThePage)
{
    dlg->SwitchMainTab(CNorveloDlg::PageRecordings);
    VoiceMessagePlayer& player = client->player();
    selectPeer(QStringLiteral("bob"));
    clickRow(1);
    // Checked before Play, because the button acts on the selected recording.
    EXPECT_EQ(feature->selectedRecordingPath(), rdir() / "bob" / "bob_1.nvr");
    page().playButton->click();
    ASSERT_TRUE(player.IsPlaybackActive());
    EXPECT_EQ(player.path(), rdir() / "bob" / "bob_1.nvr");

    // Double-clicking another recording stops this one and plays that.
    clickRow(0);
    doubleClickRow(0);
    ASSERT_TRUE(player.IsPlaybackActive());
    EXPECT_EQ(player.path(), rdir() / "bob" / "bob_0.nvr");
    // Play does not restart a message that is open and not paused.
    ASSERT_TRUE(playUntil([&] { return player.progress() > 0; }));
    // The position is past 0 by now, so a restart would show as a fall back to 0.
    page().playButton->click();
    EXPECT_GT(player.progress(), 0);

    page().pauseButton->click();
    EXPECT_TRUE(player.isPaused());
    // The same button resumes when the message is paused, so Play has three cases: start, leave
    // alone and resume.
    page().playButton->click();
    EXPECT_FALSE(player.isPaused());

    // Dragging the position knob holds it where the user puts it until he lets go.
    const int w = panel().width();
    // A height of 12 falls in the position strip, while the volume drag further down uses 60.
    QTest::mousePress(&panel(), Qt::LeftButton, {}, QPoint(w / 2, 12));
    EXPECT_TRUE(player.draggingPosition());
    QTest::mouseMove(&panel(), QPoint(w / 4, 12));
    // Read after the move and before the clock goes on, so it is the value that playback must not
    // overwrite during the drag.
    const int held = panel().progress();
    audio->advance(500);
    QTest::qWait(250);
    EXPECT_EQ(player.progress(), held);
    QTest::mouseRelease(&panel(), Qt::LeftButton, {}, QPoint(w / 4, 12));
    EXPECT_FALSE(player.draggingPosition());
    // The release seeks to the place under the pointer, computed here by the same function the
    // geometry test checks.
    EXPECT_EQ(player.progress(), PlayerPanel::progressFromX(w / 4, w));

    // The volume knob sets the level; its end is the whole level.
    QTest::mousePress(&panel(), Qt::LeftButton, {}, QPoint(w - 30, 60));
    // The pointer leaves the panel by 40 pixels, so the level has to be held at the end of its
    // range.
    QTest::mouseMove(&panel(), QPoint(w + 40, 60));
    QTest::mouseRelease(&panel(), Qt::LeftButton, {}, QPoint(w + 40, 60));
    EXPECT_EQ(panel().volumeKnob(), kVolumeKnobRange);
    EXPECT_EQ(player.volumeWord(), 0xFFFFFFFFu);

    // Letting go far right of the strip seeks to the end, which ends the message.
    QTest::mousePress(&panel(), Qt::LeftButton, {}, QPoint(w / 2, 12));
    QTest::mouseRelease(&panel(), Qt::LeftButton, {}, QPoint(w + 300, 12));
    // The seek alone does not end playback: the device's clock has to move on before the player
    // finds that nothing is left.
    ASSERT_TRUE(playUntil([&] { return !player.IsPlaybackActive(); }));
    // The knob's return to the start is waited for separately, as it may come some event-loop
    // turns after the player has closed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel().progress() == 0; }, 5000));

    // Stop closes what plays.
    page().playButton->click();
    ASSERT_TRUE(player.IsPlaybackActive());
    page().stopButton->click();
    EXPECT_FALSE(player.IsPlaybackActive());
    shot("recordings_player");
}

// The button and the engine meet in one request value: 0 is no call, 1 a call without recording, 2
// asks for a start and 3 for a stop. A click with 0 there must change neither the value nor the
// button.
TEST_F(RecordingsPageTest, RecordButtonTogglesOnlyDuringACall)
{
    dlg->SwitchMainTab(CNorveloDlg::PageRecordings);
    setPartner(u"dave");
    auto& request = client->engine().uiRequests.RecordingRequest;
    CRecordButton& record = *page().recordButton;
    record.click();
    EXPECT_EQ(request.peek(), 0);
    EXPECT_FALSE(record.isForcedDown());

    // A call talking: Record starts a recording of the partner from the polling step.
    request.put(1);
    record.click();
    // Read before the event loop runs again, so it is still the value the click put there. The
    // button goes down at once, without waiting for the recorder.
    EXPECT_EQ(request.peek(), 2);
    EXPECT_TRUE(record.isForcedDown());
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->recorder().active(); }, 5000));
    // Dave has no folder in the prepared data, so he can be selected only if starting the
    // recording added him to the list.
    EXPECT_EQ(peers().selectedPeer(), QStringLiteral("dave"));
    std::array<std::uint8_t, kCodecFrameBytes> frame{};
    client->recorder().append(frame);
    record.click();
    EXPECT_EQ(request.peek(), 3);
    EXPECT_FALSE(record.isForcedDown());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !client->recorder().active(); }, 5000));
    // Asserted first because the next line takes the front of row 0, which is empty if there is no
    // such row.
    ASSERT_EQ(files().topLevelItemCount(), 1);
    EXPECT_EQ(row(0).front(), QStringLiteral("dave_0.nvr"));
    EXPECT_TRUE(errors.empty());

    // The call's end puts the request back to no call: the button is let up.
    record.click();
    EXPECT_TRUE(record.isForcedDown());
    // The test plays the engine's part here. The button is let up when the next call status is
    // shown, not by the change of the value itself.
    request.put(0);
    feature->callStatusShown(4);
    EXPECT_FALSE(record.isForcedDown());
}

// Goes from one file to a file that is already gone to a whole folder, each step working on what
// the last one left of bob's recordings.
TEST_F(RecordingsPageTest, DeletesOneRecordingOrAPeersWholeFolderAndNothingOutsideIt)
{
    dlg->SwitchMainTab(CNorveloDlg::PageRecordings);
    selectPeer(QStringLiteral("bob"));
    clickRow(0);
    feature->deleteSelectedRecording();
    EXPECT_FALSE(fs::exists(rdir() / "bob" / "bob_0.nvr"));
    EXPECT_EQ(files().topLevelItemCount(), 2);
    // The selection must not slide to the row that moved up, or a second delete would take a
    // recording the user did not choose.
    EXPECT_TRUE(feature->selectedRecordingPath().empty());

    // A recording that went away meanwhile cannot be deleted: said, and its row stays.
    clickRow(0);
    // Row 0 is now bob_1.nvr, since bob_0.nvr was deleted above. It is removed behind the page's
    // back, so the list still shows it.
    fs::remove(rdir() / "bob" / "bob_1.nvr");
    feature->deleteSelectedRecording();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Cann't delete file!");
    EXPECT_EQ(files().topLevelItemCount(), 2);

    // A link in a peer's folder goes as a link: what it points at stays.
    fs::create_symlink(carolFile(), rdir() / "bob" / "bob_7.nvr");
    feature->deletePeer(QStringLiteral("bob"));
    // The folder also held notes.txt, which the page does not list, so deleting a peer takes
    // everything in it and not just the visible rows.
    EXPECT_FALSE(fs::exists(rdir() / "bob"));
    EXPECT_EQ(peers().rowOf(QStringLiteral("bob")), nullptr);
    EXPECT_EQ(files().topLevelItemCount(), 0);
    EXPECT_TRUE(fs::exists(carolFile()));
}

// Checks the static geometry functions with plain numbers, so it needs no window. Expected values
// are written for a width of 400.
TEST(PlayerPanelGeometry, KnobsAndZonesStayOnTheirScales)
{
    const int w = 400;
    const struct {
        int x, progress;
    } releases[] = {{-50, 0}, {9, 0}, {10, 0}, {202, 195}, {w - 5, 393}, {w + 300, 393}};
    // The table fits a scale from x 10, progress 0, to x 395, progress 393. For x 202 that gives
    // 192 * 393 / 385 = 195.99, and 195 is expected, so fractions are cut. Positions beyond either
    // end are held to it.
    for (const auto& r : releases)
        EXPECT_EQ(PlayerPanel::progressFromX(r.x, w), r.progress) << r.x;
    // A strip too narrow to hold the knob divides by nothing.
    EXPECT_EQ(PlayerPanel::progressFromX(100, 15), 0);
    EXPECT_EQ(PlayerPanel::progressFromX(100, 0), 0);
    // The knob's left edge runs from 8 to 385 at this width as the progress goes from 0 to 393.
    EXPECT_EQ(PlayerPanel::positionKnobX(w, 0), 8);
    EXPECT_EQ(PlayerPanel::positionKnobX(w, 393), w - 15);
    // The volume scale is fixed to the right edge: 30 + 400 - 53 puts the knob at 377.
    EXPECT_EQ(PlayerPanel::volumeKnobX(w, 30), 30 + w - 53);
    EXPECT_EQ(PlayerPanel::volumeFromX(w - 60, w), 0);
    EXPECT_EQ(PlayerPanel::volumeFromX(w, w), 43);
    // The x is the same in both checks, so the height alone decides. The volume pair below keeps
    // the height and changes x.
    EXPECT_TRUE(PlayerPanel::inPositionStrip(9, 12, w));
    EXPECT_FALSE(PlayerPanel::inPositionStrip(9, 40, w));
    EXPECT_TRUE(PlayerPanel::inVolumeTrack(w - 30, 60, w));
    EXPECT_FALSE(PlayerPanel::inVolumeTrack(w - 60, 60, w));
}

TEST(RecordingRowTexts, SizesDatesAndLengths)
{
    // Sizes are rounded to the nearest 1024 bytes: 1600 is 1.56 units and becomes 2, while 511 is
    // just under half a unit and becomes 0.
    EXPECT_EQ(RecordingSizeText(20500), QStringLiteral("20KB"));
    EXPECT_EQ(RecordingSizeText(1600), QStringLiteral("2KB"));
    EXPECT_EQ(RecordingSizeText(511), QStringLiteral("0KB"));
    EXPECT_EQ(RecordingDurationText(3725000), QStringLiteral("1:2:5"));
    // Hours are not folded into a day.
    EXPECT_EQ(RecordingDurationText(90000000), QStringLiteral("25:0:0"));
    // The third field, 2, is the day of week and must not appear; the day of the month is the 5
    // after it.
    EXPECT_EQ(RecordingStartText({2024, 3, 2, 5, 7, 8, 9, 0}), QStringLiteral("2024:3:5 7:8:9"));
}

} // namespace
} // namespace norvelo::test
