// SPDX-License-Identifier: GPL-3.0-or-later
#include "friends/ui/search_texts.h"

#include "controls/ui_text.h"
#include "friends/ui/search_ids.h"

#include <array>

namespace norvelo::search_text {

namespace {

using Texts = UiText;

// Puts the "any" entry at index 0, which UserSearch::search() counts as no restriction, so the
// ranges start at item 1.
QStringList withRanges(QString first, const QStringList& rest)
{
    QStringList items{std::move(first)};
    items += rest;
    return items;
}

// The order matters, since the position is what gets sent: "21-30" is combo item 2 and goes out as
// code 3.
const QStringList kAgeRanges{QStringLiteral("10-20"), QStringLiteral("21-30"),
                             QStringLiteral("31-40"), QStringLiteral("41-50"),
                             QStringLiteral("51-60"), QStringLiteral("61-70")};
// These names are the same in all three interface languages, and their order fixes the codes:
// "Japanese" is item 3 and goes out as code 4.
const QStringList kLanguages{QStringLiteral("Chinese"), QStringLiteral("English"),
                             QStringLiteral("Japanese"), QStringLiteral("Korean")};

} // namespace

// The window title and the Search button share string 174.
QString caption(UiLanguage lang)
{
    return uiString(174, lang);
}

QString control(int id, UiLanguage lang)
{
    using namespace search_ctl;
    switch (id) {
    case kSearch:
        return uiString(174, lang);
    case kUserIdLabel:
        return uiString(158, lang);
    case kAgeLabel:
        return uiString(175, lang);
    case kPhoneLabel:
        return uiString(120, lang);
    case kNameLabel:
        return uiString(159, lang);
    case kSexLabel:
        return uiString(160, lang);
    case kLanguageLabel:
        return uiString(163, lang);
    case kMore:
        return uiString(176, lang);
    case kClear:
        return uiString(177, lang);
    case kDetails:
        // Gives the label for the simple mode. A window already showing the details has to take
        // its label from detailsButton(true, lang) after a general relabelling.
        return detailsButton(false, lang);
    case kClose:
        return uiString(179, lang);
    default:
        return {};
    }
}

QString detailsButton(bool detailed, UiLanguage lang)
{
    // Japanese uses a different word for each state, while the other languages build both labels
    // from string 178.
    if (lang == UiLanguage::Japanese)
        return detailed ? QStringLiteral("<<簡易") : QStringLiteral("詳細 >>");
    const QString word = uiString(178, lang);
    return detailed ? QStringLiteral("<<") + word : word + QStringLiteral("<<");
}

// The order must be the same in every language, because the index alone is sent: 0 any, 1 female,
// 2 male, going out as codes 1, 2 and 3.
QStringList sexItems(UiLanguage lang)
{
    switch (lang) {
    case UiLanguage::Chinese:
        return {QStringLiteral("不限"), QStringLiteral("女"), QStringLiteral("男")};
    case UiLanguage::English:
        return {QStringLiteral("All"), QStringLiteral("Female"), QStringLiteral("Male")};
    case UiLanguage::Japanese:
        break;
    }
    // Japanese leaves the switch to end up here, so the function returns a list on every path.
    return {QStringLiteral("指定しない"), QStringLiteral("女性"), QStringLiteral("男性")};
}

// "All" in English and Chinese; the Japanese word differs between the two combos.
QString anyItem(UiLanguage lang, const char* japanese)
{
    switch (lang) {
    case UiLanguage::Chinese:
        return uiStringById(12961);
    case UiLanguage::English:
        return uiStringById(13547);
    case UiLanguage::Japanese:
        break;
    }
    // The Japanese word comes from the caller as UTF-8 bytes, so the literals passed in must be
    // encoded that way.
    return QString::fromUtf8(japanese);
}

// Seven items: "any" and the six ranges.
QStringList ageItems(UiLanguage lang)
{
    return withRanges(anyItem(lang, "表示しない"), kAgeRanges);
}

QStringList languageItems(UiLanguage lang)
{
    return withRanges(anyItem(lang, "指定しない"), kLanguages);
}

QString columnTitle(SearchColumn column, UiLanguage lang)
{
    // Indexed by the SearchColumn value, so the entries must keep the enum's order; each holds the
    // Chinese, English and Japanese title. The array size ties the table to the column count: an
    // extra entry does not compile, but a lacking one would leave an empty title.
    static constexpr std::array<Texts, kSearchColumnCount> kTitles{{
        {"用户名", "UserID", "ユーザID"},
        {"匿名", "Full Name", "名前"},
        {"出生日期", "Birthday", "生年月日"},
        {"姓别", "Sex", "性別"},
        {"语言", "Language", "言語"},
        {"电话号码", "Phone", "電話"},
    }};
    return PickText(kTitles[static_cast<std::size_t>(column)], lang);
}

int columnWidth(SearchColumn column)
{
    // Pixels, in the same column order as the titles, 760 in total. SearchResultDelegate takes its
    // insets out of these widths, so the 200-pixel column shows 188 pixels of text.
    static constexpr std::array<int, kSearchColumnCount> kWidths{150, 200, 150, 90, 80, 90};
    return kWidths[static_cast<std::size_t>(column)];
}

QString menuItem(int command, UiLanguage lang)
{
    if (command == search_ctl::kCallCommand)
        return PickText(Texts{"呼叫此用户", "Call", "電話をコールする"}, lang);
    if (command == search_ctl::kAddFriendCommand)
        return PickText(Texts{"添加好友", "Add a Friend", "フレンド追加"}, lang);
    // An unknown command gives an empty text.
    return {};
}

// Meant for the field UserSearch::refusedField() names after a NotLatin1 outcome. Phone leaves the
// switch for the final return, so every path yields a message.
QString notLatin1(SearchField field, UiLanguage lang)
{
    switch (field) {
    case SearchField::UserId:
        return PickText(Texts{"用户名只能包含拉丁字母、数字和符号。",
                              "The UserID can only hold Latin letters, digits and signs.",
                              "ユーザーIDには半角英数字と記号だけが使えます。"},
                        lang);
    case SearchField::Name:
        return PickText(Texts{"名字只能用拉丁字母搜索。",
                              "A name can only be searched for in Latin letters.",
                              "名前はローマ字でしか検索できません。"},
                        lang);
    case SearchField::Phone:
        break;
    }
    return PickText(Texts{"电话号码只能包含数字和拉丁字符。",
                          "The phone number can only hold digits and Latin characters.",
                          "電話番号には半角の数字と記号だけが使えます。"},
                    lang);
}

QString sendFailed(UiLanguage lang)
{
    return PickText(Texts{"未连接到服务器，无法搜索。",
                          "Not connected to the server; nothing was searched.",
                          "サーバーに接続されていないため、検索できません。"},
                    lang);
}

} // namespace norvelo::search_text
