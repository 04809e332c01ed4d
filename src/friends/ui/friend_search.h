// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "friends/user_search.h"
#include "res/ui_language.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace norvelo {

class CFriendSearchList;

// The user-search window: modeless, made once with the main window and hidden; showing and
// closing only change its visibility. A thin view over UserSearch. UI thread.
class CFriendSearch : public QDialog {
    Q_OBJECT
public:
    static constexpr QSize kMinimumSize{550, 430};
    static constexpr QSize kMaximumSize{880, 900};

    CFriendSearch(UserSearch& search, QWidget* parent = nullptr);

    // The tool-bar command: the window in the main window's language, in the simple mode,
    // with the focus in the id field.
    void OnFriendSearch(UiLanguage lang);

    void SetLanguage(UiLanguage lang);
    UiLanguage language() const { return m_lang; }
    void ApplyLanguage();
    // The main window switched its language while the window is open: the texts follow, the
    // mode, the criteria chosen and the results stay.
    void Retranslate(UiLanguage lang);

    // Results arrived: the list shows what is stored now, and More may ask for the next page.
    void OnSearchResults();

    bool detailed() const { return m_bDetailed; }
    CFriendSearchList* resultList() const { return m_list; }

    // ---- The buttons' handlers.
    void OnSearch();
    void OnMoreResults();
    void OnClear();
    void OnToggleDetails();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeControls();
    void applyTexts();
    void LayoutSearchDialog();
    SearchForm form() const;
    void restore(const UserSearch::More& more);
    void showMessage(const QString& text);

    UserSearch& m_search;
    UiLanguage m_lang = UiLanguage::Japanese;
    bool m_bDetailed = false;

    QLineEdit* m_userId;
    QLineEdit* m_name;
    QLineEdit* m_phone;
    QComboBox* m_sex;
    QComboBox* m_age;
    QComboBox* m_language;
    QLabel* m_userIdLabel;
    QLabel* m_nameLabel;
    QLabel* m_ageLabel;
    QLabel* m_sexLabel;
    QLabel* m_languageLabel;
    QLabel* m_phoneLabel;
    QLabel* m_message;
    QPushButton* m_searchButton;
    QPushButton* m_clearButton;
    QPushButton* m_detailsButton;
    QPushButton* m_closeButton;
    QPushButton* m_moreButton;
    CFriendSearchList* m_list;
};

} // namespace norvelo
