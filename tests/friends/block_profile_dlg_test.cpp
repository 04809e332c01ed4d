// SPDX-License-Identifier: GPL-3.0-or-later
// The block-list and profile windows offscreen: their texts in the three languages, the
// block list's edit and its buttons against a fake store, and what the profile view shows.
#include "friends/profile_record.h"
#include "friends/ui/block_list_dlg.h"
#include "friends/ui/profile_dlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace norvelo::test {
namespace {

// Drives the block-list and profile dialogs without a real block list behind them, and checks what
// their controls show. The fake store answers the dialog from a plain vector and logs each add and
// removal, so a test can compare what the user did with what reached the store. Controls are
// looked up by numeric id through their object names, and the texts are checked by switching one
// open dialog from language to language.
class FakeStore : public BlockListStore {
public:
    std::vector<std::u16string> blockedIds() const override { return ids; }
    BlockList::AddResult addBlockedId(std::u16string_view id) override
    {
        // Logged before the duplicate check, so refused ids appear here too. The comparison is
        // exact, which means any case folding seen in a test was done by the dialog.
        added.emplace_back(id);
        if (std::ranges::find(ids, id) != ids.end())
            return BlockList::AddResult::AlreadyListed;
        ids.emplace_back(id);
        return BlockList::AddResult::Added;
    }
    // Only logs the call and leaves `ids` as it is, so a shorter list on screen after a delete
    // does not come from the store.
    void removeBlockedId(std::u16string_view id) override { removed.emplace_back(id); }

    std::vector<std::u16string> ids;
    std::vector<std::u16string> added;
    std::vector<std::u16string> removed;
};

// Gives null if no child has that name or if it is of another widget type; callers use the result
// unchecked.
template <typename W> W* control(QWidget& dlg, int id)
{
    return dlg.findChild<W*>(QStringLiteral("ctl_%1").arg(id));
}

QStringList items(QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

TEST(BlockListDialog, TextsFollowTheLanguage)
{
    FakeStore store;
    CBlockListDialog dlg(store);
    struct Case {
        UiLanguage lang;
        const char* caption;
        const char* label;
        const char* del;
        const char* close;
    } cases[] = {
        {UiLanguage::Chinese, "管理被阻止的用户", "阻止此用户", "清除", "关闭"},
        {UiLanguage::English, "Manage Blocked Users", "Block This User", "Delete", "Close"},
        {UiLanguage::Japanese, "ブロック管理", "ブロックするユーザーID", "削除", "閉じる"},
    };
    for (const Case& c : cases) {
        // The dialog already exists, so this checks that a language change rewrites texts that are
        // on display.
        dlg.SetLanguage(c.lang);
        EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8(c.caption));
        EXPECT_EQ(control<QLabel>(dlg, 1096)->text(), QString::fromUtf8(c.label));
        EXPECT_EQ(control<QPushButton>(dlg, 905)->text(), QString::fromUtf8(c.del));
        EXPECT_EQ(control<QPushButton>(dlg, 2)->text(), QString::fromUtf8(c.close));
    }
}

TEST(BlockListDialog, AddsNormalisedIdsAndDeletesTheSelectedOne)
{
    FakeStore store;
    store.ids = {u"carol"};
    CBlockListDialog dlg(store);
    auto* edit = control<QLineEdit>(dlg, 912);
    auto* add = control<QPushButton>(dlg, 961);
    auto* del = control<QPushButton>(dlg, 905);
    auto* list = control<QListWidget>(dlg, 947);
    EXPECT_EQ(items(list), QStringList{QStringLiteral("carol")});
    // Add needs text in the edit, Delete needs an entry in the list.
    EXPECT_FALSE(add->isEnabled());
    EXPECT_TRUE(del->isEnabled());

    // Typing stops at the 15th character; characters an id cannot hold are not taken.
    QTest::keyClicks(edit, QStringLiteral("Ab-c defghijklmnopqrs"));
    // Without the hyphen and the space 19 letters were typed, and the first 15, A to o, remain.
    // Case is kept while typing and folded only on adding.
    EXPECT_EQ(edit->text(), QStringLiteral("Abcdefghijklmno"));
    EXPECT_TRUE(add->isEnabled());
    edit->setText(QStringLiteral("Bob"));
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_EQ(store.ids.back(), u"bob");
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_FALSE(add->isEnabled());
    // The store appended bob after carol, yet the dialog shows him first.
    EXPECT_EQ(items(list), (QStringList{QStringLiteral("bob"), QStringLiteral("carol")}));

    // One already listed is not listed twice.
    edit->setText(QStringLiteral("BOB"));
    dlg.OnAdd();
    EXPECT_EQ(list->count(), 2);

    // Row 1 is carol, as bob stands above her.
    list->setCurrentRow(1);
    QTest::mouseClick(del, Qt::LeftButton);
    EXPECT_EQ(store.removed, std::vector<std::u16string>{u"carol"});
    list->setCurrentRow(0);
    dlg.OnDelete();
    EXPECT_EQ(list->count(), 0);
    EXPECT_FALSE(del->isEnabled());
    // With nothing left to delete this must not reach the store, so the log stays at two removals.
    dlg.OnDelete();
    EXPECT_EQ(store.removed.size(), 2u);
}

TEST(ProfileView, ShowsTheRecordInTheChosenLanguage)
{
    AccountRecord account;
    const std::u16string name = u"Hanako Yamada";
    // The name is UTF-16 with the low byte first. Setting the low byte is enough for ASCII, whose
    // high byte is zero.
    for (std::size_t i = 0; i < name.size(); ++i)
        account.Name[2 * i] = static_cast<std::uint8_t>(name[i]);
    // The year sits above bit 16, the month in the next byte and the day in the lowest: 1970, 3
    // and 5 give 0x07B20305, shown as "1970 : 3 : 5".
    account.Birthday = (1970u << 16) | (3u << 8) | 5u;
    account.Sex = 1;
    account.Language = 3;
    // Unlike name and mail, the phone number takes one byte per character.
    account.Phone = {'0', '3', '1', '2'};
    const std::u16string mail = u"h@ex.jp";
    for (std::size_t i = 0; i < mail.size(); ++i)
        account.Mail[2 * i] = static_cast<std::uint8_t>(mail[i]);

    CProfileDialog dlg;
    dlg.SetProfile(ProfileFromAccount(u"hanako", account));
    EXPECT_EQ(dlg.valueText(986), QStringLiteral("hanako"));
    EXPECT_EQ(dlg.valueText(919), QStringLiteral("Hanako Yamada"));
    EXPECT_EQ(dlg.valueText(979), QStringLiteral("1970 : 3 : 5"));
    EXPECT_EQ(dlg.valueText(915), QStringLiteral("japanese"));
    EXPECT_EQ(dlg.valueText(921), QStringLiteral("0312"));
    EXPECT_EQ(dlg.valueText(942), QStringLiteral("h@ex.jp"));

    struct Case {
        UiLanguage lang;
        const char* female;
        const char* mailLabel;
    } cases[] = {
        {UiLanguage::Chinese, "女", "电子邮件"},
        {UiLanguage::English, "Female", "E-mail"},
        {UiLanguage::Japanese, "女性", "メール"},
    };
    for (const Case& c : cases) {
        dlg.SetLanguage(c.lang);
        // The profile is set only once, so the word for the sex must be worked out again at each
        // language change.
        EXPECT_EQ(dlg.valueText(913), QString::fromUtf8(c.female));
        EXPECT_EQ(control<QLabel>(dlg, 1093)->text(), QString::fromUtf8(c.mailLabel));
    }
}

TEST(ProfileView, EmptyProfileShowsMaleNoLanguageAndZeroBirthday)
{
    CProfileDialog dlg;
    dlg.SetLanguage(UiLanguage::English);
    // A zeroed record is shown, not refused: sex 0 reads as Male, language 0 as an empty text.
    dlg.SetProfile(ProfileFromAccount(u"bob", AccountRecord{}));
    EXPECT_EQ(dlg.valueText(913), QStringLiteral("Male"));
    EXPECT_EQ(dlg.valueText(915), QString());
    EXPECT_EQ(dlg.valueText(979), QStringLiteral("0 : 0 : 0"));
    // 4 is still a known language and 5 is not; an unknown number gives an empty word.
    EXPECT_EQ(LanguageWord(5), u"");
    EXPECT_EQ(LanguageWord(4), u"korean");
}

} // namespace
} // namespace norvelo::test
