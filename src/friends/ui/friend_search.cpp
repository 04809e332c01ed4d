// SPDX-License-Identifier: GPL-3.0-or-later
#include "friends/ui/friend_search.h"

#include "friends/ui/friend_search_list.h"
#include "friends/ui/search_ids.h"
#include "friends/ui/search_texts.h"
#include "res/resource_images.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>

namespace norvelo {

namespace {

// Runs the user-search dialog: it gathers the criteria, hands them to UserSearch and shows the
// outcome in a message line and a result list. A search or a request for more goes out through
// m_search, while rows enter the list only when OnSearchResults shows what UserSearch has stored.
// The language and the simple or detailed mode are shared state, so both must be set before the
// texts and the layout are applied. Widgets carry their control id in the object name, and
// applyTexts reads it back from there.
template <typename W> W* named(W* widget, int id)
{
    widget->setObjectName(QStringLiteral("ctl_%1").arg(id));
    return widget;
}

// Copies by explicit length, so an embedded null does not cut the text. The cast relies on QChar
// and char16_t both being one 16-bit unit.
QString toQString(const std::u16string& s)
{
    return QString(reinterpret_cast<const QChar*>(s.data()), static_cast<qsizetype>(s.size()));
}

// The limit holds for typed text and also for text put back by restore(), since QLineEdit
// truncates both.
QLineEdit* makeEdit(QWidget* parent, int id, std::size_t maxLength)
{
    auto* edit = named(new QLineEdit(parent), id);
    edit->setMaxLength(static_cast<int>(maxLength));
    return edit;
}

QComboBox* makeCombo(QWidget* parent, int id)
{
    auto* combo = named(new QComboBox(parent), id);
    combo->setEditable(false);
    return combo;
}

// Leaves the first item chosen, whatever was chosen before. A caller that wants to keep the choice
// must save the index first, as Retranslate does.
void refill(QComboBox* combo, const QStringList& items)
{
    combo->clear();
    combo->addItems(items);
    combo->setCurrentIndex(0);
}

} // namespace

// The children are created in the order the members are declared, which is also the order the Tab
// key follows. All of them exist before the body runs, so LayoutSearchDialog can touch each one.
CFriendSearch::CFriendSearch(UserSearch& search, QWidget* parent)
    : QDialog(parent, Qt::Window)
    , m_search(search)
    , m_userId(makeEdit(this, search_ctl::kUserId, kSearchIdMaxLength))
    , m_name(makeEdit(this, search_ctl::kName, kSearchNameMaxLength))
    , m_phone(makeEdit(this, search_ctl::kPhone, kSearchPhoneMaxLength))
    , m_sex(makeCombo(this, search_ctl::kSex))
    , m_age(makeCombo(this, search_ctl::kAge))
    , m_language(makeCombo(this, search_ctl::kLanguage))
    , m_userIdLabel(named(new QLabel(this), search_ctl::kUserIdLabel))
    , m_nameLabel(named(new QLabel(this), search_ctl::kNameLabel))
    , m_ageLabel(named(new QLabel(this), search_ctl::kAgeLabel))
    , m_sexLabel(named(new QLabel(this), search_ctl::kSexLabel))
    , m_languageLabel(named(new QLabel(this), search_ctl::kLanguageLabel))
    , m_phoneLabel(named(new QLabel(this), search_ctl::kPhoneLabel))
    , m_message(named(new QLabel(this), search_ctl::kMessage))
    , m_searchButton(named(new QPushButton(this), search_ctl::kSearch))
    , m_clearButton(named(new QPushButton(this), search_ctl::kClear))
    , m_detailsButton(named(new QPushButton(this), search_ctl::kDetails))
    , m_closeButton(named(new QPushButton(this), search_ctl::kClose))
    , m_moreButton(named(new QPushButton(this), search_ctl::kMore))
    , m_list(new CFriendSearchList(this))
{
    setWindowIcon(ResourceImages::icon(IconId::Application));
    setMinimumSize(kMinimumSize);
    setMaximumSize(kMaximumSize);
    resize(640, 480);
    // Enter must not search or close the window: no button is a default one.
    for (QPushButton* b :
         {m_searchButton, m_clearButton, m_detailsButton, m_closeButton, m_moreButton}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    // There is nothing to continue from until OnSearchResults has run, and that is what enables
    // the button.
    m_moreButton->setEnabled(false);
    // Plain text keeps Qt from detecting markup in a message and rendering it.
    m_message->setTextFormat(Qt::PlainText);
    QPalette red = m_message->palette();
    red.setColor(QPalette::WindowText, QColor(255, 0, 0));
    m_message->setPalette(red);
    m_message->hide();

    connect(m_searchButton, &QPushButton::clicked, this, &CFriendSearch::OnSearch);
    connect(m_clearButton, &QPushButton::clicked, this, &CFriendSearch::OnClear);
    connect(m_detailsButton, &QPushButton::clicked, this, &CFriendSearch::OnToggleDetails);
    connect(m_moreButton, &QPushButton::clicked, this, &CFriendSearch::OnMoreResults);
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::hide);

    // The list keeps its own copy of the language, which SetupColumns reads, so it is set first.
    m_list->setLanguage(m_lang);
    m_list->SetupColumns();
    ApplyLanguage();
    m_userId->setFocus();
}

// SetLanguage comes first because ApplyLanguage reads m_lang. Text typed earlier is still in the
// fields, while the mode and the combo boxes start afresh.
void CFriendSearch::OnFriendSearch(UiLanguage lang)
{
    SetLanguage(lang);
    ApplyLanguage();
    show();
    raise();
    activateWindow();
    m_userId->setFocus();
}

// Updates only the list's columns at once; the window's own texts wait for ApplyLanguage or
// Retranslate.
void CFriendSearch::SetLanguage(UiLanguage lang)
{
    m_lang = lang;
    m_list->setLanguage(lang);
    m_list->SetupColumns();
}

// The positions do not depend on the window size. A left field ends at 90 + 145 = 235, before the
// labels at 270, and a right one at 330 + 145 = 475, inside the minimum width of 550.
void CFriendSearch::placeControls()
{
    struct Place {
        QWidget* widget;
        int x, y;
    };
    const Place labels[] = {{m_userIdLabel, 20, 21}, {m_ageLabel, 20, 50},
                            {m_phoneLabel, 20, 80},  {m_nameLabel, 270, 21},
                            {m_sexLabel, 270, 50},   {m_languageLabel, 270, 80}};
    for (const Place& p : labels)
        p.widget->setGeometry(p.x, p.y, 60, 18);
    const Place fields[] = {{m_userId, 90, 21}, {m_age, 90, 50},  {m_phone, 90, 80},
                            {m_name, 330, 21},  {m_sex, 330, 50}, {m_language, 330, 80}};
    for (const Place& p : fields)
        p.widget->setGeometry(p.x, p.y, 145, 18);
}

// Finds each text by the id in the object name: for "ctl_7", mid(4) drops the four-character
// prefix and leaves 7. The Details button is left out because its text depends on the mode;
// LayoutSearchDialog sets it.
void CFriendSearch::applyTexts()
{
    setWindowTitle(search_text::caption(m_lang));
    for (QWidget* w : {static_cast<QWidget*>(m_searchButton), static_cast<QWidget*>(m_clearButton),
                       static_cast<QWidget*>(m_closeButton), static_cast<QWidget*>(m_moreButton)})
        static_cast<QPushButton*>(w)->setText(
            search_text::control(w->objectName().mid(4).toInt(), m_lang));
    for (QLabel* l :
         {m_userIdLabel, m_nameLabel, m_ageLabel, m_sexLabel, m_languageLabel, m_phoneLabel})
        l->setText(search_text::control(l->objectName().mid(4).toInt(), m_lang));
}

void CFriendSearch::ApplyLanguage()
{
    placeControls();
    applyTexts();
    // The mode is reset before the layout, which uses it to place the list and to choose the
    // visible fields.
    m_bDetailed = false;
    LayoutSearchDialog();
    refill(m_sex, search_text::sexItems(m_lang));
    refill(m_age, search_text::ageItems(m_lang));
    refill(m_language, search_text::languageItems(m_lang));
}

void CFriendSearch::Retranslate(UiLanguage lang)
{
    SetLanguage(lang);
    applyTexts();
    LayoutSearchDialog();
    const std::pair<QComboBox*, QStringList> combos[] = {
        {m_sex, search_text::sexItems(lang)},
        {m_age, search_text::ageItems(lang)},
        {m_language, search_text::languageItems(lang)}};
    for (const auto& [combo, items] : combos) {
        // refill() moves the choice to item 0, so the index is saved before and set again after.
        // This keeps the same criterion as long as the items have the same order in each language.
        const int chosen = combo->currentIndex();
        refill(combo, items);
        combo->setCurrentIndex(chosen);
    }
}

// In both modes the list ends at h - 80, 15 pixels above the buttons: at a height of 480 it covers
// 50 to 400 or 120 to 400, and the buttons start at 415. The buttons are measured from the right
// edge; at the minimum width of 550 the More button starts at 30.
void CFriendSearch::LayoutSearchDialog()
{
    const int w = width();
    const int h = height();
    m_detailsButton->setText(search_text::detailsButton(m_bDetailed, m_lang));
    if (m_bDetailed)
        m_list->setGeometry(2, 120, w - 10, h - 200);
    else
        m_list->setGeometry(2, 50, w - 10, h - 130);
    const int y = h - 65;
    m_moreButton->setGeometry(w - 520, y, 80, 20);
    m_searchButton->setGeometry(w - 340, y, 60, 20);
    m_clearButton->setGeometry(w - 270, y, 60, 20);
    m_detailsButton->setGeometry(w - 200, y, 80, 20);
    m_closeButton->setGeometry(w - 110, y, 60, 20);
    m_message->setGeometry(10, h - 42, w - 20, 18);
    // The id label and field are not listed here because they show in both modes.
    for (QWidget* d : {static_cast<QWidget*>(m_nameLabel), static_cast<QWidget*>(m_ageLabel),
                       static_cast<QWidget*>(m_sexLabel), static_cast<QWidget*>(m_languageLabel),
                       static_cast<QWidget*>(m_phoneLabel), static_cast<QWidget*>(m_phone),
                       static_cast<QWidget*>(m_name), static_cast<QWidget*>(m_sex),
                       static_cast<QWidget*>(m_language), static_cast<QWidget*>(m_age)})
        d->setVisible(m_bDetailed);
    update();
}

void CFriendSearch::OnToggleDetails()
{
    m_bDetailed = !m_bDetailed;
    LayoutSearchDialog();
}

// Reads the hidden fields too; the mode passed beside the form tells UserSearch which kind of
// search is meant.
SearchForm CFriendSearch::form() const
{
    SearchForm f;
    f.userId = m_userId->text().toStdU16String();
    f.name = m_name->text().toStdU16String();
    f.phone = m_phone->text().toStdU16String();
    f.sexItem = m_sex->currentIndex();
    f.ageItem = m_age->currentIndex();
    f.languageItem = m_language->currentIndex();
    return f;
}

// An empty text hides the line, so showMessage({}) removes an earlier message.
void CFriendSearch::showMessage(const QString& text)
{
    m_message->setText(text);
    m_message->setVisible(!text.isEmpty());
}

void CFriendSearch::OnSearch()
{
    const SearchOutcome outcome =
        m_search.search(m_bDetailed ? SearchMode::Detailed : SearchMode::Simple, form());
    switch (outcome) {
    // The rows of the previous search stay here, while the other outcomes empty the list.
    case SearchOutcome::NotLatin1:
        showMessage(search_text::notLatin1(m_search.refusedField(), m_lang));
        break;
    case SearchOutcome::SendFailed:
        showMessage(search_text::sendFailed(m_lang));
        m_list->clearResults();
        break;
    default:
        showMessage({});
        m_list->clearResults();
        break;
    }
    m_userId->setFocus();
    update();
}

// Puts back the criteria that came with the answer: nothing without restore, only the id without
// restoreDetails, otherwise the whole form.
void CFriendSearch::restore(const UserSearch::More& more)
{
    if (!more.restore)
        return;
    m_userId->setText(toQString(more.restore->userId));
    if (!more.restoreDetails)
        return;
    m_name->setText(toQString(more.restore->name));
    m_phone->setText(toQString(more.restore->phone));
    const std::pair<QComboBox*, int> combos[] = {{m_sex, more.restore->sexItem},
                                                 {m_age, more.restore->ageItem},
                                                 {m_language, more.restore->languageItem}};
    // An item outside the box's range leaves its choice alone: with three items, 0 to 2 are
    // applied and -1 or 3 is skipped.
    for (const auto& [combo, item] : combos)
        if (item >= 0 && item < combo->count())
            combo->setCurrentIndex(item);
}

void CFriendSearch::OnMoreResults()
{
    // OnSearch can empty the list while this button is still enabled, so a click without rows
    // turns the button off and asks for nothing.
    if (m_list->model().rowCount() == 0) {
        m_moreButton->setEnabled(false);
        return;
    }
    const UserSearch::More more =
        m_search.more(m_bDetailed ? SearchMode::Detailed : SearchMode::Simple);
    // Leaves before restore(), so the form, the message and the rows stay as they are.
    if (more.outcome == SearchOutcome::NoResults) {
        m_moreButton->setEnabled(false);
        return;
    }
    restore(more);
    showMessage(more.outcome == SearchOutcome::SendFailed ? search_text::sendFailed(m_lang)
                                                          : QString());
    m_userId->setFocus();
    update();
}

// Resets the form, the list and UserSearch together, so that More cannot go on from a search no
// longer shown. Fields hidden in the simple mode are emptied too, and the mode itself stays.
void CFriendSearch::OnClear()
{
    for (QComboBox* c : {m_sex, m_age, m_language})
        c->setCurrentIndex(0);
    m_userId->clear();
    m_name->clear();
    m_phone->clear();
    m_moreButton->setEnabled(false);
    m_userId->setFocus();
    m_list->clearResults();
    m_search.clear();
    showMessage({});
    update();
}

// More is enabled even if the stored results are empty; OnMoreResults checks the rows itself.
void CFriendSearch::OnSearchResults()
{
    m_list->ShowSearchResults(m_search.results());
    m_moreButton->setEnabled(true);
}

// QDialog would answer Escape by rejecting the dialog and Enter by clicking a default button.
// These keys stop here so that neither happens.
void CFriendSearch::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

// No layout manager holds the controls, so each size change has to place them again.
void CFriendSearch::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    LayoutSearchDialog();
    m_userId->setFocus();
}

} // namespace norvelo
