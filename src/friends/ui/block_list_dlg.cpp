// SPDX-License-Identifier: GPL-3.0-or-later
#include "friends/ui/block_list_dlg.h"

#include "controls/dialog_kit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>

namespace norvelo {

namespace {

// Runs the block-list dialog on top of a BlockListStore. The constructor copies the store's ids
// into the list widget once, and nothing reads them back later, so OnAdd and OnDelete each have to
// change both the store and the rows. Typing drives the Add button through OnEditChange, while the
// row count drives Delete through updateDelete, which must run after every change of the rows. The
// wording is set apart from the widgets in applyTexts, so SetLanguage can change it at any time
// without touching the entries.
constexpr int kEditLabelId = 1096;
constexpr int kEditId = 912;
constexpr int kAddId = 961;
constexpr int kListLabelId = 1097;
constexpr int kListId = 947;
constexpr int kDeleteId = 905;
constexpr int kCloseId = 2;

// Each row holds the text in all three languages.
constexpr int kCaptionText = 12868;
constexpr int kEditLabelText = 12869;
constexpr int kListLabelText = 12870;
constexpr int kAddText = 12871;
constexpr int kDeleteText = 12872;
constexpr int kCloseText = 12873;

} // namespace

CBlockListDialog::CBlockListDialog(BlockListStore& store, QWidget* parent)
    : QDialog(parent)
    , m_store(store)
    , m_editLabel(named(new QLabel(this), kEditLabelId))
    , m_edit(named(new QLineEdit(this), kEditId))
    , m_add(named(new QPushButton(this), kAddId))
    , m_listLabel(named(new QLabel(this), kListLabelId))
    , m_list(named(new QListWidget(this), kListId))
    , m_delete(named(new QPushButton(this), kDeleteId))
    , m_close(named(new QPushButton(this), kCloseId))
{
    setObjectName(QStringLiteral("dlg_317"));
    // Only what can be part of an id can be typed, and no more than an id holds: a longer
    // entry could only name someone else.
    m_edit->setMaxLength(kEditLimit);
    // The star also matches an empty text, so the field stays acceptable after a clear. The
    // validator belongs to the edit and is freed with it.
    m_edit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[A-Za-z0-9]*")), m_edit));
    // An item added later moves to its sorted place, so a row number says nothing about the
    // position in the store; deletion therefore goes by text.
    m_list->setSortingEnabled(true);

    auto* layout = new QGridLayout(this);
    layout->addWidget(m_editLabel, 0, 0, 1, 2);
    layout->addWidget(m_edit, 1, 0);
    layout->addWidget(m_add, 1, 1);
    layout->addWidget(m_listLabel, 2, 0, 1, 2);
    // The list spans rows 3 and 4, which lets Delete sit at its top and Close at its bottom in the
    // second column.
    layout->addWidget(m_list, 3, 0, 2, 1);
    layout->addWidget(m_delete, 3, 1, Qt::AlignTop);
    layout->addWidget(m_close, 4, 1, Qt::AlignBottom);

    // textChanged also fires for clear(), so emptying the edit in OnAdd disables Add again.
    connect(m_edit, &QLineEdit::textChanged, this, &CBlockListDialog::OnEditChange);
    connect(m_edit, &QLineEdit::returnPressed, this, &CBlockListDialog::OnAdd);
    connect(m_add, &QPushButton::clicked, this, &CBlockListDialog::OnAdd);
    connect(m_delete, &QPushButton::clicked, this, &CBlockListDialog::OnDelete);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);

    for (const std::u16string& id : m_store.blockedIds())
        m_list->addItem(fromU16(id));
    // The edit starts empty and has sent no textChanged yet, so the button's first state is set by
    // hand.
    m_add->setEnabled(false);
    updateDelete();
    applyTexts();
}

void CBlockListDialog::SetLanguage(UiLanguage lang)
{
    m_lang = lang;
    applyTexts();
}

void CBlockListDialog::applyTexts()
{
    setWindowTitle(textOf(kCaptionText, m_lang));
    m_editLabel->setText(textOf(kEditLabelText, m_lang));
    m_listLabel->setText(textOf(kListLabelText, m_lang));
    m_add->setText(textOf(kAddText, m_lang));
    m_delete->setText(textOf(kDeleteText, m_lang));
    m_close->setText(textOf(kCloseText, m_lang));
}

void CBlockListDialog::OnEditChange()
{
    m_add->setEnabled(!m_edit->text().isEmpty());
}

void CBlockListDialog::updateDelete()
{
    // Rows are counted, not the selection: Delete can be enabled with no row selected, and
    // OnDelete then returns early.
    m_delete->setEnabled(m_list->count() > 0);
}

void CBlockListDialog::OnAdd()
{
    const std::u16string text = toU16(m_edit->text());
    if (text.empty())
        return;
    const std::optional<std::u16string> id = NormaliseBlockedId(text);
    // An entry that cannot be normalised stays in the edit, where it can be corrected.
    if (!id)
        return;
    // The store compares without regard to case, so "Bob" finds an old entry "bob" too.
    if (m_store.addBlockedId(*id) != BlockList::AddResult::Added) {
        m_edit->clear();
        return;
    }
    m_list->addItem(fromU16(*id));
    m_edit->clear();
    updateDelete();
}

void CBlockListDialog::OnDelete()
{
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty())
        return;
    // The id is read before the item is deleted, since the text goes with it. A text shorter than
    // the limit passes whole.
    const std::u16string id = toU16(selected.front()->text()).substr(0, kBlockRecordTextUnits);
    // takeItem gives up the widget's ownership, so the item has to be deleted here.
    delete m_list->takeItem(m_list->row(selected.front()));
    updateDelete();
    m_store.removeBlockedId(id);
}

} // namespace norvelo
