// SPDX-License-Identifier: GPL-3.0-or-later
// The friend list offscreen: its model against an engine's friend table, its menu, the
// remove and add routes of the main window, and the add-friend dialog's checks.
#include "controls/command_action.h"
#include "controls/icon_menu.h"
#include "engine/engine_fixture.h"
#include "friends/ui/add_friend_dlg.h"
#include "friends/ui/friend_list_controller.h"

#include <QAction>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace norvelo::test {
namespace {

// Drives a friend list controller against the fixture's engine, with small seams standing in for
// the main window. A test changes the engine's friend table, calls RefreshFriendList or hands over
// a UiMessage, and then reads the model, the combo box and the engine back. Removing a friend, or
// adding the selected one, takes two steps: the controller posts a request and FThreadOnEvent
// carries it out, so the tests place that call with care. The dialog tests at the end need no
// engine; they type ids into a real dialog and look at its answer.
const QColor kGrey(155, 155, 155);
const QColor kBlack(0, 0, 0);

// The seams read page and lang through this fixture, so a test changes the controller's
// surroundings by assigning a member, without building the controller again.
class FriendListTest : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        {
            // The inner block releases this guard before the controller is built, so construction
            // does not run under it.
            EngineLockGuard guard(engine->lock());
            me().UserId = MakeUserId("me");
        }
        FriendListController::Seams seams;
        seams.currentPage = [this] { return page; };
        seams.language = [this] { return lang; };
        // Names the three messages that the owner takes. Others, such as WM_CALL_RESET, get false
        // here.
        seams.ownerHandles = [](UiMsg m) {
            return m == UiMsg::WM_OPEN_CHAT || m == UiMsg::WM_ADD_SELECTED_FRIEND ||
                   m == UiMsg::WM_REMOVE_SELECTED_FRIEND;
        };
        // Keeps just the message id, which is what the menu test compares, and answers 1 as the
        // owner's result.
        seams.sendToOwner = [this](const UiMessage& m) {
            sent.push_back(m.msg);
            return std::intptr_t{1};
        };
        seams.callBox = &callBox;
        part = std::make_unique<FriendListController>(*engine, std::move(seams));
    }
    // Dereferences the result of find directly, so the id must already be in the table; find gives
    // null for an id it does not hold. It takes no lock itself, so callers hold the engine lock
    // while they use the reference.
    FriendRecord& rec(const char* id) { return *engine->friends().find(MakeUserId(id)); }
    // Changes the engine's record only. The model shows the new values after the next
    // RefreshFriendList, so tests call that before they look at a row.
    void setState(const char* id, std::uint32_t presence, PeerLinkStateA linkA)
    {
        EngineLockGuard guard(engine->lock());
        rec(id).Presence = presence;
        rec(id).LinkStateA = linkA;
    }
    FriendListModel& model() { return part->model(); }
    QColor colorAt(int row) { return model().colors(row).GetTextColor(0); }
    // Goes through the list's current index, because the selection queries and the commands on the
    // selected friend work from the row chosen there.
    void select(int row) { part->list()->setCurrentIndex(model().index(row)); }

    // Removal is accepted while this is 0; the removal test uses 3 as a page where it is not.
    int page = 0;
    UiLanguage lang = UiLanguage::Japanese;
    std::vector<UiMsg> sent;
    QComboBox callBox;
    // Declared last and therefore destroyed first among these members: the controller goes while
    // callBox and the values its seams refer to still exist.
    std::unique_ptr<FriendListController> part;
};

TEST_F(FriendListTest, RowsFollowTheTableWithPresenceImagesAndColours)
{
    addFriend("alice", 1);
    addFriend("bob", 2);
    {
        EngineLockGuard guard(engine->lock());
        FriendRecord pushed;
        pushed.UserId = MakeUserId("srv");
        // This record has an id but is neither a friend nor a caller, so three records in the
        // table give two rows.
        engine->friends().append(pushed);
    }
    part->RefreshFriendList();
    ASSERT_EQ(model().rowCount(), 2);
    EXPECT_EQ(model().idAt(0), u"alice");
    EXPECT_EQ(model().idAt(1), u"bob");
    EXPECT_EQ(model().colors(0).GetImage(), 0);
    EXPECT_EQ(colorAt(0), kGrey);
    EXPECT_EQ(callBox.count(), 2);
    EXPECT_EQ(callBox.itemText(1), QStringLiteral("bob"));

    // Presence 1 with a relayed link gives image 1 and black text. For bob, presence 2 picks image
    // 2, but without a link his text stays grey: the image follows the presence alone, the colour
    // needs both.
    setState("alice", 1, PeerLinkStateA::LinkARelayed);
    setState("bob", 2, PeerLinkStateA::Reset); // away, no link yet
    part->RefreshFriendList();
    EXPECT_EQ(model().colors(0).GetImage(), 1);
    EXPECT_EQ(colorAt(0), kBlack);
    EXPECT_EQ(model().colors(1).GetImage(), 2);
    EXPECT_EQ(colorAt(1), kGrey);

    // The link comes up while the presence stays: the row turns black all the same.
    setState("bob", 2, PeerLinkStateA::LinkADirect);
    part->RefreshFriendList();
    EXPECT_EQ(colorAt(1), kBlack);

    // A presence word out of range changes nothing.
    setState("alice", 9, PeerLinkStateA::LinkARelayed);
    // Presence 9 has no image, so the row keeps image 1 from the previous refresh instead of
    // falling back to 0, and neither the list nor the combo box loses an entry.
    part->RefreshFriendList();
    EXPECT_EQ(model().colors(0).GetImage(), 1);
    EXPECT_EQ(model().rowCount(), 2);
    EXPECT_EQ(callBox.count(), 2);
}

// The refresh has both a changed row and a new one to deal with, and bob must stay selected
// through it.
TEST_F(FriendListTest, SelectionIsKeptAcrossARefresh)
{
    addFriend("alice", 1);
    addFriend("bob", 2);
    part->RefreshFriendList();
    select(1);
    ASSERT_EQ(part->list()->selectedId(), std::u16string(u"bob"));
    setState("bob", 1, PeerLinkStateA::LinkARelayed);
    addFriend("carol", 3);
    part->RefreshFriendList();
    EXPECT_EQ(model().rowCount(), 3);
    EXPECT_EQ(part->list()->selectedId(), std::u16string(u"bob"));
    // The first refresh showed image 0 for bob; after presence 1 the selected image has to be the
    // new one.
    EXPECT_EQ(part->list()->selectedImage(), 1);
}

TEST_F(FriendListTest, RemovingTheSelectedFriendWorksOnThePhonePageOnly)
{
    addFriend("alice", 1);
    addFriend("bob", 2);
    part->RefreshFriendList();
    select(0);

    // On another page the message must leave no trace: no row goes, and no request waits in the
    // mailbox.
    page = 3;
    part->handleUiMessage({UiMsg::WM_REMOVE_SELECTED_FRIEND, 0, 0, {}});
    EXPECT_EQ(model().rowCount(), 2);
    EXPECT_FALSE(engine->FriendDeleteRequest.pending());

    page = 0;
    part->handleUiMessage({UiMsg::WM_REMOVE_SELECTED_FRIEND, 0, 0, {}});
    // The row and the combo entry disappear before the friend thread has run, so the user sees the
    // effect at once.
    ASSERT_EQ(model().rowCount(), 1);
    EXPECT_EQ(model().idAt(0), u"bob");
    ASSERT_EQ(callBox.count(), 1);
    EXPECT_EQ(callBox.itemText(0), QStringLiteral("bob"));
    // Now the request is carried out and the record leaves the engine's table. The refresh that
    // follows checks that the rebuilt list agrees with the row removed earlier.
    engine->FThreadOnEvent();
    part->RefreshFriendList();
    EXPECT_EQ(model().rowCount(), 1);
    EXPECT_EQ(engine->friends().find(MakeUserId("alice")), nullptr);
}

// Between the request and its execution the table still holds alice. A refresh that merely copied
// the table would bring her row back for that time, so the controller has to hold her back.
TEST_F(FriendListTest, ARefreshBeforeTheRemovalIsTakenBringsNoGhostRow)
{
    addFriend("alice", 1);
    addFriend("bob", 2);
    part->RefreshFriendList();
    select(0);
    part->handleUiMessage({UiMsg::WM_REMOVE_SELECTED_FRIEND, 0, 0, {}});
    ASSERT_EQ(model().rowCount(), 1);
    // The friend thread has not taken the request yet: alice is still in the table.
    part->RefreshFriendList();
    EXPECT_EQ(model().rowCount(), 1);
    EXPECT_EQ(model().rowOf(u"alice"), -1);
    EXPECT_EQ(callBox.findText(QStringLiteral("alice")), -1);
    // Once the record is gone, holding her back has to end too; otherwise the later addFriend
    // would produce no visible row.
    engine->FThreadOnEvent();
    part->RefreshFriendList();
    EXPECT_EQ(model().rowCount(), 1);
    // Added again later, she is shown again.
    addFriend("alice", 1);
    part->RefreshFriendList();
    EXPECT_EQ(model().rowCount(), 2);
}

TEST_F(FriendListTest, AddingByIdMessageAddsARowAtTheNextRefresh)
{
    UiMessage m{UiMsg::WM_ADD_FRIEND_ID, 0, 0, {}};
    // The payload carries the id as two-byte characters, low byte first. For "zoe" that is 7A 00
    // 6F 00 65 00, and a two-byte zero follows as the end mark. Writing 0 as the high byte works
    // because the letters are ASCII.
    for (const char16_t c : std::u16string(u"zoe"))
        m.payload.insert(m.payload.end(), {static_cast<std::uint8_t>(c), 0});
    m.payload.insert(m.payload.end(), {0, 0});
    part->handleUiMessage(m);
    // No FThreadOnEvent is needed before this: adding by id puts the record into the table
    // directly, unlike adding the selected friend.
    part->RefreshFriendList();
    ASSERT_EQ(model().rowCount(), 1);
    EXPECT_EQ(model().idAt(0), u"zoe");
}

TEST_F(FriendListTest, AddingTheSelectedCallerGoesThroughTheFThread)
{
    {
        EngineLockGuard guard(engine->lock());
        FriendRecord caller;
        caller.UserId = MakeUserId("carl");
        // ContactedMe gives a user who is no friend a row, which can then be selected and added.
        caller.ContactedMe = 1;
        engine->friends().append(caller);
    }
    part->RefreshFriendList();
    select(0);
    // Done means that the request was accepted. The record becomes a friend when FThreadOnEvent
    // handles it.
    EXPECT_EQ(part->OnAddSelectedFriend(), FriendRequestResult::Done);
    engine->FThreadOnEvent();
    EngineLockGuard guard(engine->lock());
    EXPECT_EQ(rec("carl").IsFriend, 1u);
}

TEST_F(FriendListTest, ACallerWhoIsNoFriendLeavesWhenTheCallEnds)
{
    addFriend("alice", 1);
    {
        EngineLockGuard guard(engine->lock());
        FriendRecord caller;
        caller.UserId = MakeUserId("carl");
        caller.ContactedMe = 1;
        engine->friends().append(caller);
        // WM_CALL_RESET looks at the call partner's id. With alice there, the message finds a
        // friend and her row stays.
        engine->callPartner()->UserId = MakeUserId("alice");
    }
    part->RefreshFriendList();
    ASSERT_EQ(model().rowCount(), 2);
    part->handleUiMessage({UiMsg::WM_CALL_RESET, 0, 0, {}});
    EXPECT_EQ(model().rowCount(), 2); // a friend stays

    {
        EngineLockGuard guard(engine->lock());
        engine->callPartner()->UserId = MakeUserId("carl");
    }
    // carl is known only from his call, so the end of it takes his row away. The refresh
    // afterwards shows that he does not return from the table.
    part->handleUiMessage({UiMsg::WM_CALL_RESET, 0, 0, {}});
    part->RefreshFriendList();
    ASSERT_EQ(model().rowCount(), 1);
    EXPECT_EQ(model().idAt(0), u"alice");
    ASSERT_EQ(callBox.count(), 1);
    EXPECT_EQ(callBox.itemText(0), QStringLiteral("alice"));
}

TEST_F(FriendListTest, MenuOffersOnlyCommandsWithHandlers)
{
    addFriend("alice", 1);
    {
        EngineLockGuard guard(engine->lock());
        FriendRecord caller;
        caller.UserId = MakeUserId("carl");
        caller.ContactedMe = 1;
        caller.Blocked = 1;
        engine->friends().append(caller);
    }
    setState("alice", 1, PeerLinkStateA::LinkARelayed);
    part->RefreshFriendList();
    part->list()->SetCallPartner(CallPartnerState::Idle);

    // Maps each command id to its enabled state. Separators are skipped because they stand for no
    // command. Looking up an id that the menu does not have gives false.
    auto enabled = [](CIconMenu* menu) {
        std::map<int, bool> states;
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                states[commandIdOf(a)] = a->isEnabled();
        return states;
    };
    // makeMenu hands over a menu that the caller owns, hence the unique_ptr. For a row past the
    // end it returns null, as the call with 2 shows further down.
    std::unique_ptr<CIconMenu> menu(part->list()->makeMenu(0));
    ASSERT_TRUE(menu);
    auto s = enabled(menu.get());
    EXPECT_TRUE(s[11478]);  // Send Message: linked
    EXPECT_FALSE(s[900]);   // Call: no handler yet
    EXPECT_FALSE(s[11479]); // Send File: no handler yet
    EXPECT_FALSE(s[984]);   // already a friend
    EXPECT_TRUE(s[970]);
    EXPECT_FALSE(s[616]);

    menu.reset(part->list()->makeMenu(1));
    s = enabled(menu.get());
    EXPECT_FALSE(s[11478]);
    EXPECT_TRUE(s[984]);
    // carl's record has Blocked set to 1, and item 616 shows that as a check mark.
    for (QAction* a : menu->actions()) {
        if (commandIdOf(a) == 616) {
            EXPECT_TRUE(a->isChecked());
        }
    }

    EXPECT_EQ(part->list()->makeMenu(2), nullptr);

    // The command ends as WM_OPEN_CHAT, one of the messages the owner claims, so it arrives in
    // sent.
    part->list()->runCommand(11478);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], UiMsg::WM_OPEN_CHAT);
}

// Item views usually paint selected text in the palette's highlight colour. Here the selected row
// must keep the colour from the model, or an offline friend would look different once selected.
TEST_F(FriendListTest, ASelectedRowIsDrawnInItsOwnTextColour)
{
    addFriend("wwwwwwww", 1); // offline: grey
    part->RefreshFriendList();
    CFriendList* list = part->list();
    list->resize(200, 100);
    list->show();
    select(0);
    ASSERT_EQ(list->selectedRow(), 0);
    const QImage shot = list->viewport()->grab().toImage();
    const QRect row = list->visualRect(model().index(0));
    int grey = 0, black = 0;
    // Counts pixels that match exactly; blended pixels at the edges of the letters count for
    // neither colour. The first 26 pixels are skipped so that the image cannot add black or grey
    // of its own.
    for (int y = row.top(); y <= row.bottom(); ++y)
        for (int x = row.left() + 26; x <= row.right(); ++x) { // right of the image
            const QColor c = shot.pixelColor(x, y);
            grey += c == kGrey;
            black += c == kBlack;
        }
    EXPECT_GT(grey, 0);
    EXPECT_EQ(black, 0);
}

TEST_F(FriendListTest, TheMenuSpeaksTheLanguageOfTheMomentItOpens)
{
    addFriend("alice", 1);
    part->RefreshFriendList();
    struct Case {
        UiLanguage lang;
        const char16_t* sendMessage;
    };
    // The list and its controller stay the same for all three cases. The text changes because the
    // language seam is asked when makeMenu runs, so a stored language would fail from the second
    // case on.
    for (const Case c :
         {Case{UiLanguage::Japanese, u"メッセージ送り"}, Case{UiLanguage::English, u"Send Message"},
          Case{UiLanguage::Chinese, u"发送即时消息"}}) {
        lang = c.lang; // switched while the list stays
        std::unique_ptr<CIconMenu> menu(part->list()->makeMenu(0));
        ASSERT_TRUE(menu);
        QString text;
        for (QAction* a : menu->actions())
            if (commandIdOf(a) == 11478)
                text = a->text();
        EXPECT_EQ(text, QString::fromUtf16(c.sendMessage));
    }
}

TEST(AddFriendDialog, RefusesWhatIsNotAUserIdAndStaysOpen)
{
    struct Case {
        const char* text;
        bool accepted;
    } cases[] = {
        {"alice", true},  {"abcdefghijklmno", true}, {"", false}, {"abcdefghijklmnop", false},
        {"Alice", false}, {"ab-c", false},
    };
    for (const Case& c : cases) {
        CAddFriendDlg dlg;
        dlg.SetLanguage(UiLanguage::English);
        std::u16string got;
        dlg.onAddId = [&got](const std::u16string& id) { got = id; };
        dlg.show();
        auto* edit = dlg.findChild<QLineEdit*>(QStringLiteral("ctl_912"));
        ASSERT_TRUE(edit);
        // The field takes 16 characters although an id has at most 15. The 16-letter case
        // therefore reaches the check whole and is refused; a limit of 15 would cut it silently to
        // a valid but different id.
        EXPECT_EQ(edit->maxLength(), 16);
        edit->setText(QString::fromUtf8(c.text));
        QTest::mouseClick(dlg.findChild<QPushButton*>(QStringLiteral("ctl_1")), Qt::LeftButton);
        if (c.accepted) {
            EXPECT_EQ(dlg.result(), QDialog::Accepted) << c.text;
            EXPECT_EQ(QString::fromStdU16String(got), QString::fromUtf8(c.text));
            EXPECT_EQ(dlg.messageBox(), nullptr);
        } else {
            // A refusal leaves the dialog open, does not call onAddId and puts up a message box,
            // so the user can correct the text.
            EXPECT_TRUE(dlg.isVisible()) << c.text;
            EXPECT_TRUE(got.empty());
            ASSERT_NE(dlg.messageBox(), nullptr) << c.text;
            EXPECT_EQ(dlg.messageBox()->text(), QStringLiteral("Please input UserID correctly."));
            dlg.messageBox()->close();
        }
    }
}

TEST(AddFriendDialog, TextsFollowTheLanguage)
{
    CAddFriendDlg dlg;
    // Japanese is the language before any SetLanguage call. The later calls relabel the same
    // dialog object.
    EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("フレンド追加"));
    dlg.SetLanguage(UiLanguage::Chinese);
    EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("添加好友"));
    dlg.SetLanguage(UiLanguage::English);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Add a friend"));
    EXPECT_EQ(dlg.findChild<QPushButton*>(QStringLiteral("ctl_2"))->text(), QStringLiteral("Exit"));
}

} // namespace
} // namespace norvelo::test
