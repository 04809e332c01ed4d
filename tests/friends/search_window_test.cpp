// SPDX-License-Identifier: GPL-3.0-or-later
// The search window and its result list offscreen, in the three interface languages.
#include "engine/user_id.h"
#include "friends/ui/friend_search.h"
#include "friends/ui/friend_search_list.h"
#include "friends/ui/search_ids.h"
#include "friends/ui/search_result_delegate.h"
#include "friends/ui/search_texts.h"
#include "protocol/wire.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <array>

#include "fake_search_sender.h"

namespace norvelo::test {
namespace {

namespace ctl = search_ctl;

// Works the search window through its own controls and checks what reaches the fake sender and
// what the list shows. Controls are found by object name, built from their number: 912 would give
// ctl_912, and a missing name or a wrong type gives null. Clicks and typed text go through
// UserSearch to the sender. Results take the other way: a test puts a page into the store and then
// calls OnSearchResults, which makes the window read it. The window is shown before each test
// because visibility and geometry are checked.
template <typename W> W* child(QWidget& w, int id)
{
    return w.findChild<W*>(QStringLiteral("ctl_%1").arg(id));
}

// Returns the texts in order, so one comparison covers the wording, the order and the number of
// items.
QStringList items(QComboBox* c)
{
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemText(i);
    return out;
}

class SearchWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.OnFriendSearch(UiLanguage::English);
        // Stops the set-up if the window does not appear, since the tests rely on a window that is
        // laid out and can be clicked.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // A page as the command link leaves it, and the main window's handling of its message.
    void arrive(std::vector<SearchResultEntry> page, bool first = true)
    {
        // A first page starts the results afresh, while a later one adds to them. Either must be
        // in the store before OnSearchResults is called, as the window takes its rows from there.
        if (first)
            store.storeFirstPage(page);
        else
            store.storeMorePage(page);
        window.OnSearchResults();
    }
    void typeId(const QString& id) { child<QLineEdit>(window, ctl::kUserId)->setText(id); }
    void click(int id) { QTest::mouseClick(child<QPushButton>(window, id), Qt::LeftButton); }

    FakeSearchSender sender;
    SearchResultStore store;
    // The order of these members matters: the search is built on the sender and the store, and the
    // window on the search. Destruction runs backwards, so each goes before what it uses.
    UserSearch search{sender, store};
    CFriendSearch window{search};
};

TEST_F(SearchWindowTest, TextsInEachLanguage)
{
    struct Case {
        UiLanguage lang;
        const char* caption;
        const char* idLabel;
        const char* details;
        std::array<const char*, 3> sex;
        const char* ageFirst;
        const char* column1;
        const char* call;
    };
    const Case cases[] = {
        {UiLanguage::English,
         "Search",
         "UserID",
         "Advanced<<",
         {"All", "Female", "Male"},
         "All",
         "Full Name",
         "Call"},
        {UiLanguage::Japanese,
         "検索",
         "ユーザーID",
         "詳細 >>",
         {"指定しない", "女性", "男性"},
         "表示しない",
         "名前",
         "電話をコールする"},
        {UiLanguage::Chinese,
         "查找好友",
         "用户名",
         "高级<<",
         {"不限", "女", "男"},
         "不限",
         "匿名",
         "呼叫此用户"},
    };
    // The list needs rows here, because makeMenu returns null for an empty one.
    arrive(Entries(1, 2));
    for (const Case& k : cases) {
        // One window goes through all languages, so texts left over from the language before would
        // show up as a mismatch.
        window.OnFriendSearch(k.lang);
        const QString what = QString::number(static_cast<int>(k.lang));
        EXPECT_EQ(window.windowTitle(), QString::fromUtf8(k.caption)) << what.toStdString();
        EXPECT_EQ(child<QLabel>(window, ctl::kUserIdLabel)->text(), QString::fromUtf8(k.idLabel));
        EXPECT_EQ(child<QPushButton>(window, ctl::kDetails)->text(), QString::fromUtf8(k.details));
        QStringList sex;
        for (const char* item : k.sex)
            sex << QString::fromUtf8(item);
        EXPECT_EQ(items(child<QComboBox>(window, ctl::kSex)), sex);
        EXPECT_EQ(child<QComboBox>(window, ctl::kAge)->itemText(0), QString::fromUtf8(k.ageFirst));
        EXPECT_EQ(child<QComboBox>(window, ctl::kAge)->count(), 7);
        // The language names in this combo stay in English whichever interface language is chosen.
        EXPECT_EQ(child<QComboBox>(window, ctl::kLanguage)->itemText(4), QStringLiteral("Korean"));
        EXPECT_EQ(window.resultList()->model().headerData(1, Qt::Horizontal, Qt::DisplayRole),
                  QString::fromUtf8(k.column1));
        // The menu belongs to the caller, so each round deletes its own.
        QMenu* menu = window.resultList()->makeMenu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->actions().at(0)->text(), QString::fromUtf8(k.call));
        delete menu;
    }
}

TEST_F(SearchWindowTest, EnterAndEscNeitherSearchNorClose)
{
    // With an id typed in, a search started by one of the keys would have something to send and
    // would be seen in sender.sent.
    typeId(QStringLiteral("hana"));
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
        QTest::keyClick(child<QLineEdit>(window, ctl::kUserId), key);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(sender.sent.empty());

    click(ctl::kSearch);
    ASSERT_EQ(sender.sent.size(), 1u);
    EXPECT_EQ(wire::fieldText(sender.sent[0].criteria.userId), "hana");
    click(ctl::kClose);
    EXPECT_FALSE(window.isVisible()) << "Close only hides the window";
}

TEST_F(SearchWindowTest, DetailsShowsTheDetailFieldsAndShowingReturnsToSimple)
{
    auto* name = child<QLineEdit>(window, ctl::kName);
    // Measured in the simple mode, as the base for the shift of 70 pixels that the detail fields
    // cause.
    const int simpleTop = window.resultList()->geometry().top();
    EXPECT_FALSE(name->isVisible());
    click(ctl::kDetails);
    EXPECT_TRUE(window.detailed());
    EXPECT_TRUE(name->isVisible());
    EXPECT_TRUE(child<QComboBox>(window, ctl::kAge)->isVisible());
    EXPECT_EQ(child<QPushButton>(window, ctl::kDetails)->text(), QStringLiteral("<<Advanced"));
    EXPECT_EQ(window.resultList()->geometry().top(), simpleTop + 70);

    name->setText(QStringLiteral("mori"));
    child<QComboBox>(window, ctl::kSex)->setCurrentIndex(2);
    // Showing the window again returns it to the simple mode. The typed name survives, but the sex
    // combo goes from 2 back to 0.
    window.OnFriendSearch(UiLanguage::English);
    EXPECT_FALSE(window.detailed());
    EXPECT_EQ(name->text(), QStringLiteral("mori")) << "fields keep their contents";
    EXPECT_EQ(child<QComboBox>(window, ctl::kSex)->currentIndex(), 0) << "combos go back to 0";

    // Asks for a size too wide and too low at once, so one call tests the upper limit of the width
    // and the lower limit of the height.
    window.resize(2000, 100);
    EXPECT_LE(window.width(), CFriendSearch::kMaximumSize.width());
    EXPECT_GE(window.height(), CFriendSearch::kMinimumSize.height());
    EXPECT_EQ(child<QLineEdit>(window, ctl::kUserId)->maxLength(), 15);
    EXPECT_EQ(name->maxLength(), 64);
    EXPECT_EQ(child<QLineEdit>(window, ctl::kPhone)->maxLength(), 16);
}

TEST_F(SearchWindowTest, ALanguageSwitchWhileOpenKeepsTheModeAndTheCriteria)
{
    click(ctl::kDetails);
    child<QComboBox>(window, ctl::kSex)->setCurrentIndex(2);
    child<QLineEdit>(window, ctl::kName)->setText(QStringLiteral("mori"));
    // Unlike OnFriendSearch, this must not reset anything: the user may be in the middle of
    // filling in the details.
    window.Retranslate(UiLanguage::Japanese);
    EXPECT_EQ(window.language(), UiLanguage::Japanese);
    EXPECT_EQ(window.windowTitle(), search_text::caption(UiLanguage::Japanese));
    EXPECT_TRUE(window.detailed());
    EXPECT_EQ(child<QPushButton>(window, ctl::kDetails)->text(),
              search_text::detailsButton(true, UiLanguage::Japanese));
    // The items get new texts, yet the choice stays at index 2. Both the index and the text are
    // checked, since either could be right without the other.
    EXPECT_EQ(child<QComboBox>(window, ctl::kSex)->currentIndex(), 2);
    EXPECT_EQ(child<QComboBox>(window, ctl::kSex)->itemText(2),
              search_text::sexItems(UiLanguage::Japanese)[2]);
    EXPECT_EQ(child<QLineEdit>(window, ctl::kName)->text(), QStringLiteral("mori"));
}

TEST_F(SearchWindowTest, ARefusedNameIsExplainedAndNothingIsSent)
{
    click(ctl::kDetails);
    // The character lies outside Latin-1, so it cannot travel in the name field, which has one
    // byte for each character.
    child<QLineEdit>(window, ctl::kName)->setText(QStringLiteral("森"));
    click(ctl::kSearch);
    EXPECT_TRUE(sender.sent.empty());
    auto* message = child<QLabel>(window, ctl::kMessage);
    EXPECT_TRUE(message->isVisible());
    EXPECT_EQ(message->text(), QStringLiteral("A name can only be searched for in Latin letters."));

    child<QLineEdit>(window, ctl::kName)->setText(QStringLiteral("mori"));
    click(ctl::kSearch);
    EXPECT_EQ(sender.sent.size(), 1u);
    // A search that goes through also hides the explanation of the refused one.
    EXPECT_FALSE(message->isVisible());
}

TEST_F(SearchWindowTest, PagesFillTheListAndMoreAsksForTheNext)
{
    auto* more = child<QPushButton>(window, ctl::kMore);
    // There is nothing to continue from yet, so More stays disabled until a page has arrived.
    EXPECT_FALSE(more->isEnabled());
    typeId(QStringLiteral("u"));
    click(ctl::kSearch);
    arrive(Entries(1, 30));
    EXPECT_TRUE(more->isEnabled());
    EXPECT_EQ(window.resultList()->model().rowCount(), 30);
    click(ctl::kMore);
    EXPECT_EQ(sender.sent.back().command, ServerCommand::CmdIdSearchMore);
    // The request carries the key of the last result received. Entries(1, 30) ends with key 30, so
    // the server can continue after it.
    EXPECT_EQ(sender.sent.back().key, 30u);
    // Passing false makes this a further page: 30 rows and 9 more give 39, where a first page
    // would have left 9.
    arrive(Entries(31, 9), false);
    EXPECT_EQ(window.resultList()->model().rowCount(), 39);

    // Clear has to empty the list, the store and the id field together and disable More, or More
    // could continue a search the user no longer sees.
    click(ctl::kClear);
    EXPECT_EQ(window.resultList()->model().rowCount(), 0);
    EXPECT_FALSE(more->isEnabled());
    EXPECT_EQ(store.snapshot().received, 0u);
    EXPECT_TRUE(child<QLineEdit>(window, ctl::kUserId)->text().isEmpty());
}

TEST_F(SearchWindowTest, CommandsActOnTheCurrentRowAsItIsNow)
{
    CFriendSearchList* list = window.resultList();
    std::vector<std::u16string> called, added;
    list->callUser = [&](const std::u16string& id) { called.push_back(id); };
    list->addFriend = [&](const std::u16string& id) { added.push_back(id); };

    EXPECT_EQ(list->makeMenu(), nullptr) << "no menu on an empty list";
    // A right click on the empty list must not leave a menu behind either; the lookup covers menus
    // created as children of the list.
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, QPoint(20, 5));
    EXPECT_EQ(list->findChild<QMenu*>(), nullptr);

    arrive(Entries(1, 5));
    list->setFocus();
    // Rows count from 0 and Entries(1, 5) makes u1 to u5, so row 3 holds u4.
    const QPoint row3 = list->visualRect(list->model().index(3, 0)).center();
    // The click makes the row current and opens the menu without blocking, so the test can go on
    // and find it among the list's children.
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, row3);
    QMenu* menu = list->findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    menu->actions().at(0)->trigger();
    menu->close();
    // Called directly and not through the menu; it reads the current row at this moment and gets
    // u4 as well.
    list->OnAddFriend();
    EXPECT_EQ(called, std::vector<std::u16string>{u"u4"});
    EXPECT_EQ(added, std::vector<std::u16string>{u"u4"});

    // A refill leaves no current row: the commands do nothing rather than act on a stale one.
    arrive(Entries(100, 2));
    // If an old row were still remembered, these calls would add a second entry to the vectors.
    list->OnCall();
    list->OnAddFriend();
    EXPECT_EQ(called.size(), 1u);
    EXPECT_EQ(added.size(), 1u);
}

TEST(SearchResultDelegate, LongTextsEndInThreeDots)
{
    // Widths depend on the fonts installed, so the checks below measure with these metrics and
    // expect no fixed number of letters.
    const QFontMetrics fm(QFont(QStringLiteral("Sans"), 9));
    const QString name = QStringLiteral("Bartholomew Featherstonehaugh-Cholmondeley");
    EXPECT_EQ(FitText(QStringLiteral("Hana"), 200, fm), QStringLiteral("Hana"));
    const QString cut = SearchResultDelegate::cellText(name, 1, 120, fm);
    EXPECT_TRUE(cut.endsWith(QStringLiteral("..."))) << cut.toStdString();
    // Without its three dots the cut text must be an unchanged beginning of the name.
    EXPECT_TRUE(name.startsWith(cut.chopped(3)));
    // A cell keeps 12 pixels free: in a column of 120 the text, dots included, may take 108.
    EXPECT_LE(fm.horizontalAdvance(cut), 120 - 12);
    // Even with no room at all the dots remain, so the result can be wider than the space given.
    EXPECT_EQ(FitText(name, 0, fm), QStringLiteral("..."));
}

} // namespace
} // namespace norvelo::test
