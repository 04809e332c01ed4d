// SPDX-License-Identifier: GPL-3.0-or-later
#include "whiteboard/document_password.h"
#include "whiteboard/ui/document_dialogs.h"
#include "whiteboard/ui/my_file_list.h"

#include <QCheckBox>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace norvelo::test {

namespace {

// Drives the whiteboard's small dialogs and the list of own documents as real widgets and reads
// back what they show. Controls are found by object name, "ctl_" and a number, and typed into or
// clicked as a user would. The lookup gives null when no child has both that name and that widget
// type, and the tests use the result directly, so the numbers and types here must match the
// dialogs. The list test fills its documents in memory and reads them through the list's model.
template <typename W> W* control(QWidget& dlg, int id)
{
    return dlg.findChild<W*>(QStringLiteral("ctl_%1").arg(id));
}

TEST(DocumentDialogs, TextsFollowTheLanguage)
{
    struct Case {
        UiLanguage lang;
        const char* wait;
        const char* title;
        const char* password;
    };
    const Case cases[] = {
        {UiLanguage::Japanese, "しばらくお待ちください...", "文書名設定 :", "パスワード"},
        {UiLanguage::English, "Wait for a minute...", "Document name :", "Password :"},
        {UiLanguage::Chinese, "等待给", "文件名选项 :", "密码"},
    };
    for (const Case& c : cases) {
        CWaitNotify wait(c.lang);
        EXPECT_EQ(control<QLabel>(wait, 1144)->text(), QString::fromUtf8(c.wait));
        CWbFileNameSetDlg name(c.lang);
        EXPECT_EQ(name.windowTitle(), QString::fromUtf8(c.title));
        // Starts in a language other than the wanted one, so that setLanguage has something to
        // change: English starts from Japanese, the other two from English.
        CWbFileNameSetDlg switched(c.lang == UiLanguage::English ? UiLanguage::Japanese
                                                                 : UiLanguage::English);
        switched.setLanguage(c.lang);
        EXPECT_EQ(control<QLabel>(switched, 1114)->text(), QString::fromUtf8(c.title));
        CWbPwdSetDlg pwd(c.lang);
        EXPECT_EQ(control<QLabel>(pwd, 1116)->text(), QString::fromUtf8(c.password));
    }
    CWbPwdSetDlg chinese(UiLanguage::Chinese);
    EXPECT_EQ(chinese.windowTitle(), QString::fromUtf8("确定密码"));
    EXPECT_EQ(control<QPushButton>(chinese, 1)->text(), QString::fromUtf8("确定"));
}

TEST(DocumentDialogs, TheDeleteQuestionShowsTheTitleInBrackets)
{
    // Japanese keeps the question on the title's line; the other two languages break the line
    // after the closing bracket.
    EXPECT_EQ(CWbMyFileDel::question(QStringLiteral("Plan"), UiLanguage::Japanese),
              QString::fromUtf8("<Plan>を削除しますか。"));
    EXPECT_EQ(CWbMyFileDel::question(QStringLiteral("Plan"), UiLanguage::English),
              QStringLiteral("<Plan>\nDo you wont to delete this file?"));
    EXPECT_EQ(CWbMyFileDel::question(QStringLiteral("Plan"), UiLanguage::Chinese),
              QString::fromUtf8("<Plan>\n确实要清除此文件吗？"));
    // The title looks like markup. Plain text format makes the label show the tags as typed, where
    // QLabel's automatic detection could render them.
    CWbMyFileDel dlg(QStringLiteral("<b>x</b>"), UiLanguage::English);
    EXPECT_EQ(control<QLabel>(dlg, 1145)->textFormat(), Qt::PlainText);
    EXPECT_EQ(control<QPushButton>(dlg, 1)->text(), QStringLiteral("Delete"));
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Delete document"));
}

TEST(DocumentDialogs, ATitleEnablesOkAndTheShowBox)
{
    CWbFileNameSetDlg dlg(UiLanguage::English);
    auto* ok = control<QPushButton>(dlg, 1);
    auto* show = control<QCheckBox>(dlg, 1111);
    auto* edit = control<QLineEdit>(dlg, 1100);
    // With no title yet, neither the button nor the box can be used.
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_FALSE(show->isEnabled());
    QTest::keyClicks(edit, QStringLiteral("Plan"));
    EXPECT_TRUE(ok->isEnabled());
    // Must come while a title stands in the field, because click() on a disabled box does nothing.
    show->click();
    EXPECT_TRUE(dlg.openOnWhiteboard());
    EXPECT_EQ(dlg.title(), QStringLiteral("Plan"));
    edit->clear();
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_FALSE(show->isEnabled());
    // The field was cleared above, so the count starts at nothing: of 300 keys the first 255 stay.
    QTest::keyClicks(edit, QString(300, QLatin1Char('t')));
    EXPECT_EQ(dlg.title().size(), 255) << "a longer title is refused";
}

TEST(DocumentDialogs, AForbiddenCharacterEmptiesThePassword)
{
    CWbPwdSetDlg dlg(UiLanguage::English);
    auto* edit = control<QLineEdit>(dlg, 1115);
    EXPECT_TRUE(edit->text().isEmpty());
    QTest::keyClicks(edit, QStringLiteral("abc12"));
    EXPECT_EQ(dlg.password(), QStringLiteral("abc12"));
    // A capital is not merely dropped, it clears what was typed before it: "abc12" and then X
    // leaves nothing.
    QTest::keyClicks(edit, QStringLiteral("X"));
    EXPECT_TRUE(dlg.password().isEmpty());
    // The "a" is kept, the space clears it, and "b" starts the field again.
    QTest::keyClicks(edit, QStringLiteral("a b"));
    EXPECT_EQ(dlg.password(), QStringLiteral("b"));
    // The field still holds "b", so these 15 keys make 16 characters. The last one clears the
    // field, which leaves 15 as the longest password.
    QTest::keyClicks(edit, QStringLiteral("bbbbbbbbbbbbbbb")); // the sixteenth
    EXPECT_TRUE(dlg.password().isEmpty());
    EXPECT_TRUE(DocumentPasswordAllowed(u"z09"));
    // An empty password is allowed; OwnDocuments::SetPassword takes one to open a document again.
    EXPECT_TRUE(DocumentPasswordAllowed(u""));
    EXPECT_FALSE(DocumentPasswordAllowed(u"\u00e9"));
}

TEST(MyFileList, RowsShowPagesAndTitlesUnderCaptionsOfTheLanguage)
{
    const std::filesystem::path empty =
        std::filesystem::temp_directory_path() / "norvelo_no_documents_here";
    OwnDocuments documents(empty);
    // The first value is the state, 0 for protected and 1 for open, and the second the number of
    // pages. Nothing is read from the folder.
    documents.AddDocument({0, 12, false, u"Plan", empty / "a.mwf"});
    documents.AddDocument({1, 3, false, u"Notes", empty / "b.mwf"});
    CWbMyFileList list(documents);
    list.model().reload();
    OwnDocumentsModel& model = list.model();
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.data(model.index(0, 1), Qt::DisplayRole).toString(), QStringLiteral("12"));
    EXPECT_EQ(model.data(model.index(1, 2), Qt::DisplayRole).toString(), QStringLiteral("Notes"));
    // The protected document shows a padlock, the open one nothing.
    const auto image = [&](int row) {
        return model.data(model.index(row, 0), Qt::DecorationRole)
            .value<QIcon>()
            .pixmap(16)
            .toImage();
    };
    // True when every pixel is fully transparent. An image without pixels counts as blank too,
    // since the loops never run.
    const auto blank = [](const QImage& im) {
        for (int y = 0; y < im.height(); ++y)
            for (int x = 0; x < im.width(); ++x)
                if (qAlpha(im.pixel(x, y)) != 0)
                    return false;
        return true;
    };
    EXPECT_FALSE(blank(image(0)));
    EXPECT_TRUE(blank(image(1)));
    const std::pair<UiLanguage, const char*> pages[] = {{UiLanguage::Japanese, "ページ"},
                                                        {UiLanguage::English, "Page"},
                                                        {UiLanguage::Chinese, "页数"}};
    // The same model is asked after each switch, so its caption has to change in place.
    for (const auto& [lang, text] : pages) {
        list.setLanguage(lang);
        EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(),
                  QString::fromUtf8(text));
    }
    QSignalSpy selected(&list, &CWbMyFileList::selectedRowChanged);
    EXPECT_FALSE(list.selectedRow());
    list.selectRow(1);
    EXPECT_EQ(list.selectedRow(), 1u);
    // Stops here when no signal came, because last() needs at least one entry.
    ASSERT_FALSE(selected.isEmpty());
    // Looks at the last signal alone, so earlier ones during the selection do no harm.
    EXPECT_TRUE(selected.last().at(0).toBool());
}

} // namespace

} // namespace norvelo::test
