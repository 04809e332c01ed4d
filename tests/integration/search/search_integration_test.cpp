// SPDX-License-Identifier: GPL-3.0-or-later
// Searching a directory of 250 users on a development server in this process: the first page,
// then More to the end, through the real command link and the search controller.
#include "devserver/devserver_harness.h"
#include "engine/user_id.h"
#include "friends/link_search_sender.h"
#include "friends/user_search.h"
#include "serverlink/link_client.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace norvelo::test {
namespace {

namespace ds = devserver::testing;

constexpr std::size_t kSampleUsers = 250;

ds::ServerRunner* makeServer()
{
    devserver::DevServerConfig c = ds::TestConfig();
    c.sampleAccounts = kSampleUsers;
    return new ds::ServerRunner(c);
}

class SearchIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ServerAddresses a;
        a.commandLink = server->tcp();
        a.primaryUdp = server->udpFirst();
        a.secondaryUdp = server->udpSecond();
        client = std::make_unique<LinkClient>(a);
        ASSERT_EQ(client->onLoop([&] { return client->engine->StartNetwork(); }), 1);
        ASSERT_TRUE(client->waitState(ServerLinkState::ServerUp));
        client->engine->SetDialogOpen(Engine::Dialog::Account, true);
        CreateAccountRequest me = ds::AccountRequest("seeker", "pw");
        me.sex = 2; // not among the women searched for below
        client->onLoop([&] { client->link->SendCreateAccount(me); });
        ASSERT_TRUE(client->ui.waitFor(UiMsg::WM_ACCOUNT_RESULT));
        client->engine->SetDialogOpen(Engine::Dialog::Account, false);
        client->onLoop([&] {
            client->link->SetLoginUserId(u"seeker");
            return client->link->SendLogin(u"seeker", u"pw");
        });
        ASSERT_TRUE(client->waitState(ServerLinkState::ServerLoggedIn));
        sender = std::make_unique<LinkSearchSender>(*client->link);
        search = std::make_unique<UserSearch>(*sender, client->link->searchResults());
    }
    void TearDown() override
    {
        search.reset();
        sender.reset();
        client.reset();
    }

    std::size_t posts() const { return client->ui.of(UiMsg::WM_SEARCH_RESULTS).size(); }
    bool waitPosts(std::size_t n)
    {
        return client->waitFor([&] { return posts() >= n; });
    }

    // Runs a search and More until a page comes short of full; gives every id in arrival order.
    std::vector<std::string> pageThrough(SearchMode mode, const SearchForm& form,
                                         std::vector<std::size_t>& pageSizes)
    {
        std::vector<std::string> ids;
        client->ui.clear();
        EXPECT_EQ(search->search(mode, form), SearchOutcome::Sent);
        std::size_t seen = 0;
        for (int round = 0; round < 40; ++round) {
            if (!waitPosts(static_cast<std::size_t>(round) + 1))
                break;
            const SearchResults r = search->results();
            pageSizes.push_back(r.received - seen);
            for (std::size_t i = seen; i < r.received; ++i)
                ids.push_back(UserIdText(r.entries[i % kMaxStoredSearchResults].userId));
            const bool full =
                pageSizes.back() == (round == 0 ? kMaxStoredSearchResults : kMaxMorePageResults);
            seen = r.received;
            if (!full || search->more(mode).outcome != SearchOutcome::Sent)
                break;
        }
        return ids;
    }

    static inline std::unique_ptr<ds::ServerRunner> server;
    static void SetUpTestSuite() { server.reset(makeServer()); }
    static void TearDownTestSuite() { server.reset(); }

    std::unique_ptr<LinkClient> client;
    std::unique_ptr<LinkSearchSender> sender;
    std::unique_ptr<UserSearch> search;
};

std::string sampleId(std::size_t i)
{
    char id[16];
    std::snprintf(id, sizeof id, "sample%04zu", i);
    return id;
}

TEST_F(SearchIntegrationTest, ByIdGivesAFirstPageOfAHundredThenNinesToTheEnd)
{
    SearchForm form;
    form.userId = u"sample";
    std::vector<std::size_t> pages;
    const std::vector<std::string> ids = pageThrough(SearchMode::Simple, form, pages);

    ASSERT_EQ(ids.size(), kSampleUsers);
    for (std::size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(ids[i], sampleId(i + 1)) << "no gap and no duplicate at " << i;
    ASSERT_FALSE(pages.empty());
    EXPECT_EQ(pages.front(), 100u);
    for (std::size_t k = 1; k + 1 < pages.size(); ++k)
        EXPECT_EQ(pages[k], 9u) << k;
    EXPECT_EQ(pages.back(), 6u);
    EXPECT_EQ(search->results().stored(), 100u);

    // The server answers the More past the end with an empty page, which shows nothing: the
    // next search's page is the first message after it.
    const std::size_t before = posts();
    ASSERT_EQ(search->more(SearchMode::Simple).outcome, SearchOutcome::Sent);
    SearchForm one;
    one.userId = u"sample0007";
    ASSERT_EQ(search->search(SearchMode::Simple, one), SearchOutcome::Sent);
    ASSERT_TRUE(waitPosts(before + 1));
    EXPECT_EQ(client->ui.of(UiMsg::WM_SEARCH_RESULTS).at(before).wParam, 1u);
    EXPECT_EQ(search->results().received, 1u);
    EXPECT_EQ(UserIdText(search->results().entries[0].userId), "sample0007");
}

TEST_F(SearchIntegrationTest, ByDetailsEveryPageHoldsOnlyMatches)
{
    SearchForm form;
    form.sexItem = 1; // female
    std::vector<std::size_t> pages;
    const std::vector<std::string> ids = pageThrough(SearchMode::Detailed, form, pages);

    // The sample users alternate female and male, starting with a man.
    std::vector<std::string> expected;
    for (std::size_t i = 2; i <= kSampleUsers; i += 2)
        expected.push_back(sampleId(i));
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
    EXPECT_EQ(pages, (std::vector<std::size_t>{100, 9, 9, 7}));

    // With the language as well: every fourth user from the second is a Japanese woman.
    form.languageItem = 3;
    pages.clear();
    const std::vector<std::string> fewer = pageThrough(SearchMode::Detailed, form, pages);
    ASSERT_EQ(fewer.size(), 63u);
    EXPECT_EQ(fewer.front(), sampleId(2));
    EXPECT_EQ(fewer.back(), sampleId(250));

    SearchForm nobody;
    nobody.name = u"no such name";
    client->ui.clear();
    ASSERT_EQ(search->search(SearchMode::Detailed, nobody), SearchOutcome::Sent);
    // A fence: the id search's page arrives after the empty first page, which posts nothing.
    SearchForm fence;
    fence.userId = u"sample0001";
    search->search(SearchMode::Simple, fence);
    ASSERT_TRUE(waitPosts(1));
    EXPECT_EQ(client->ui.of(UiMsg::WM_SEARCH_RESULTS).at(0).wParam, 1u);
}

} // namespace
} // namespace norvelo::test
