// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/main_pages.h"

#include "controls/control_ids.h"
#include "controls/flat_bitmap_button.h"
#include "controls/hint_combo_box.h"
#include "controls/hover_buttons.h"
#include "controls/photo_static.h"
#include "controls/record_button.h"
#include "controls/ui_text.h"
#include "res/resource_ids.h"

#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QListView>
#include <QTabBar>

namespace norvelo {

namespace {

// Makes an empty list view without a model. It gives layoutPage a valid widget to place until
// takePlace swaps in the real list.
QListView* placeholderList(QWidget* parent, ControlId id)
{
    auto* list = new QListView(parent);
    setControlId(list, id);
    return list;
}

QLabel* statusLabel(QWidget* parent, ControlId id)
{
    auto* label = new QLabel(parent);
    setControlId(label, id);
    label->setAlignment(Qt::AlignCenter);
    // The palette is changed on a copy, so the colours take effect only when setPalette hands it
    // back.
    QPalette p = label->palette();
    p.setColor(QPalette::Window, Qt::white);
    p.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(p);
    return label;
}

// Works for any button class that can be built from a parent widget alone. The parent owns the
// result; bitmaps and tooltips are left to the caller.
template <class Button> Button* pageButton(QWidget* parent, ControlId id)
{
    auto* b = new Button(parent);
    setControlId(b, id);
    return b;
}

// Puts `widget` in the place of `old` (same parent, name, geometry and visibility) and deletes
// `old`. Returns `widget`.
QWidget* takePlace(QWidget* old, QWidget* widget)
{
    // A null widget keeps the old one, so the page's member never becomes null through a setter.
    // Passing the current widget again must also stop here, or it would be deleted below and then
    // returned.
    if (!widget || widget == old)
        return old;
    // QWidget::setParent hides the widget, which is why the visibility has to be set again further
    // down.
    widget->setParent(old->parentWidget());
    // The name moves along so that a lookup by object name finds the new widget.
    widget->setObjectName(old->objectName());
    widget->setGeometry(old->geometry());
    // Whether it was hidden on purpose, not whether it shows now: the window may not be shown
    // yet.
    widget->setVisible(!old->isHidden());
    // The old widget goes at once, not through deleteLater, so the caller must store the returned
    // pointer in the member that held `old`. Its properties have to be copied before this point.
    delete old;
    return widget;
}

} // namespace

// ---------------------------------------------------------------- phone page

PhonePage::PhonePage(QWidget* parent)
    : QWidget(parent)
{
    callBox = new CHintComboBox(this);
    setControlId(callBox, ControlId::CallBox);
    callBox->setColors(QColor(128, 128, 128), QColor(240, 240, 240), QColor(0, 0, 0),
                       QColor(255, 255, 255));

    callButton = pageButton<CFourBitmapButton>(this, ControlId::CallButton);
    callButton->setBitmaps(toInt(BitmapId::CallNormal), toInt(BitmapId::CallHover),
                           toInt(BitmapId::CallPressed), toInt(BitmapId::CallDisabled));
    stopButton = pageButton<CFourBitmapButton>(this, ControlId::StopButton);
    stopButton->setBitmaps(toInt(BitmapId::StopNormal), toInt(BitmapId::StopHover),
                           toInt(BitmapId::StopPressed), toInt(BitmapId::StopDisabled));

    photo = new CPhotoStatic(this);
    setControlId(photo, ControlId::PhotoStatic);
    photo->setBitmap(toInt(BitmapId::PartnerPhoto));
    statusLine1 = statusLabel(this, ControlId::CallStatusLine1);
    statusLine2 = statusLabel(this, ControlId::CallStatusLine2);
    statusLine3 = statusLabel(this, ControlId::CallStatusLine3);
    clock = statusLabel(this, ControlId::CallClock);
    // The call display starts hidden. This must follow the creation of the photo, the three lines
    // and the clock, because the method uses all five pointers.
    setCallStatusVisible(false);

    // layoutPage uses this pointer without a null check, so the placeholder must exist before the
    // first resize event arrives.
    m_friendList = placeholderList(this, ControlId::FriendList);
    // Runs last because it needs the call box and both buttons to exist.
    setLanguage(kDefaultUiLanguage);
}

void PhonePage::setLanguage(UiLanguage lang)
{
    callBox->setLanguage(lang);
    callButton->setTooltipText(uiString(130, lang));
    stopButton->setTooltipText(uiString(138, lang));
}

void PhonePage::setCallStatusVisible(bool visible)
{
    // The casts give the initializer list a single element type; the photo and the labels are
    // different classes.
    for (QWidget* w : {static_cast<QWidget*>(photo), static_cast<QWidget*>(statusLine1),
                       static_cast<QWidget*>(statusLine2), static_cast<QWidget*>(statusLine3),
                       static_cast<QWidget*>(clock)})
        w->setVisible(visible);
}

void PhonePage::resizeEvent(QResizeEvent*)
{
    layoutPage();
}

// Places everything from the current page size and the controls' size hints, so it can be run
// again at any time. With a page 500 wide, the list takes x 380 to 500, `left` is 380 and the call
// box is 360 wide from x 10.
void PhonePage::layoutPage()
{
    const int w = width();
    const int h = height();
    const int listWidth = 120;
    m_friendList->setGeometry(w - listWidth, 0, listWidth, h);
    const int left = w - listWidth; // the area left of the list
    const int comboHeight = callBox->sizeHint().height();
    // On a page too narrow for the two 10-pixel margins the width stops at 0 instead of going
    // negative.
    callBox->setGeometry(10, 10, std::max(0, left - 20), comboHeight);

    const QSize photoSize = photo->sizeHint();
    const int photoTop = 40 + comboHeight;
    // The photo is centred in the area left of the list, not in the whole page. With a call box 24
    // high its top is at 64.
    photo->setGeometry((left - photoSize.width()) / 2, photoTop, photoSize.width(),
                       photoSize.height());
    const int photoBottom = photoTop + photoSize.height();
    // The text lines reach 10 pixels past the photo on the left and 5 on the right: a photo 160
    // wide gives labels 175 wide.
    const int textLeft = photo->x() - 10;
    const int textWidth = photoSize.width() + 15;
    statusLine1->setGeometry(textLeft, photoBottom + 5, textWidth, 25);
    statusLine2->setGeometry(textLeft, photoBottom + 30, textWidth, 20);
    statusLine3->setGeometry(textLeft, photoBottom + 50, textWidth, 18);
    // The clock has the same rectangle as the third status line and, being created later, lies
    // above it.
    clock->setGeometry(textLeft, photoBottom + 50, textWidth, 18);

    const QSize button = callButton->sizeHint();
    // The free width is split into three equal gaps: before, between and after the buttons. With
    // `left` 380 and buttons 80 wide the gap is 73, so Call starts at 73 and Stop at 226. When
    // there is no free width the gap is 0 and the buttons touch.
    const int gap = std::max(0, (left - 2 * button.width()) / 3);
    callButton->setGeometry(gap, photoBottom + 80, button.width(), button.height());
    // Stop is given the size of the call button, not its own size hint.
    stopButton->setGeometry(2 * gap + button.width(), photoBottom + 80, button.width(),
                            button.height());
}

void PhonePage::setFriendList(QWidget* list)
{
    // takePlace may delete the old list, so its result must replace the member before layoutPage
    // uses it.
    m_friendList = takePlace(m_friendList, list);
    layoutPage();
}

// ---------------------------------------------------------------- whiteboard page

WhiteboardPage::WhiteboardPage(QWidget* parent)
    : QWidget(parent)
{
    pageTabs = new QTabBar(this);
    setControlId(pageTabs, ControlId::WhiteboardPageTabs);
    spare = new QWidget(this);
    setControlId(spare, ControlId::WhiteboardSpare);
    // layoutPage goes on placing this widget while it is hidden, so it is already in position when
    // shown.
    spare->hide();
    m_canvas = new QWidget(this);
    m_canvas->setObjectName(QStringLiteral("ctl_908"));
    // A plain child QWidget does not paint its Window colour by itself; without this the white set
    // below would not show.
    m_canvas->setAutoFillBackground(true);
    QPalette p = m_canvas->palette();
    p.setColor(QPalette::Window, Qt::white);
    m_canvas->setPalette(p);
    m_toolBar = new QWidget(this);
    m_toolBar->setObjectName(QStringLiteral("ctl_422"));

    loadButton = pageButton<CHoverButton>(this, ControlId::WbLoadButton);
    clearButton = pageButton<CHoverButton>(this, ControlId::WbClearButton);
    passwordButton = pageButton<CHoverButton>(this, ControlId::WbPasswordButton);
    openFileButton = pageButton<CHoverButton>(this, ControlId::WbOpenFileButton);
    deleteButton = pageButton<CHoverButton>(this, ControlId::WbDeleteButton);
    myDocsToggle = pageButton<CFlatBitmapButton>(this, ControlId::MyDocsToggle);
    friendDocsToggle = pageButton<CFlatBitmapButton>(this, ControlId::FriendDocsToggle);
    loadButton->setBitmaps(262, 275);
    clearButton->setBitmaps(263, 276);
    passwordButton->setBitmaps(264, 277);
    openFileButton->setBitmaps(251, 250);
    deleteButton->setBitmaps(201, 278);
    myDocsToggle->setBitmaps(261, 267, 268, 261);
    friendDocsToggle->setBitmaps(260, 265, 266, 260);
    setLanguage(kDefaultUiLanguage);
}

// Replaces the tooltips only, so it can be called at any time after the buttons exist.
void WhiteboardPage::setLanguage(UiLanguage lang)
{
    loadButton->setTooltipText(uiString(999, lang));
    clearButton->setTooltipText(uiString(998, lang));
    passwordButton->setTooltipText(uiString(118, lang));
    openFileButton->setTooltipText(uiString(255, lang));
    deleteButton->setTooltipText(uiString(119, lang));
    myDocsToggle->setTooltip(uiString(1000, lang), true);
    friendDocsToggle->setTooltip(uiString(1035, lang), true);
}

void WhiteboardPage::setCanvas(QWidget* canvas)
{
    m_canvas = takePlace(m_canvas, canvas);
    layoutPage();
}

void WhiteboardPage::setToolBar(QWidget* toolBar)
{
    m_toolBar = takePlace(m_toolBar, toolBar);
    layoutPage();
}

// Adds or removes no tabs in pageTabs; it only stores the number that tabStripWidth uses for the
// strip's width.
void WhiteboardPage::setTabPageCount(int count)
{
    m_tabPageCount = count;
    layoutPage();
}

// Shows one pane at a time. Unlike the canvas and tool bar setters it accepts null, which removes
// the pane and gives its 220 pixels back to the canvas.
void WhiteboardPage::setDocumentsPane(QWidget* pane)
{
    // The previous pane is hidden, not deleted, so it can be handed in again later. It stays a
    // child of this page.
    if (m_pane && m_pane != pane)
        m_pane->hide();
    m_pane = pane;
    if (m_pane) {
        m_pane->setParent(this);
        // Needed because setParent hides the widget.
        m_pane->show();
    }
    layoutPage();
}

// Gives each page 61 pixels as long as the strip fits, and otherwise all the room that is left
// after 246 pixels are set aside. With 700 pixels of room 454 are available: 3 pages get 186,
// while 10 pages would need more and get 454.
int WhiteboardPage::tabStripWidth(int pages, int room)
{
    // Covers the initial count of 0 as well as a single page, and ignores the room.
    if (pages <= 1)
        return 66;
    const int available = room - 246;
    // The fit test counts 2 pixels more than the width returned. In a very narrow page `available`
    // is negative and the strip shrinks to 0.
    return 61 * pages + 5 < available ? 61 * pages + 3 : std::max(0, available);
}

void WhiteboardPage::resizeEvent(QResizeEvent*)
{
    layoutPage();
}

void WhiteboardPage::layoutPage()
{
    // The tool bar down the left, the seven buttons at the top right, the page tabs along the
    // top and the canvas under them. The document panes take 220 pixels on the right when shown.
    const int right = width();
    const int bottom = height();
    const int paneWidth = m_pane ? 220 : 0;
    m_toolBar->setGeometry(0, 0, kToolBarWidth, bottom);
    const int toolRight = kToolBarWidth;
    // Seven steps of 30 pixels make 210. Each button is 27 wide, so the last one ends 3 pixels
    // before the right edge.
    int x = right - 210;
    for (QWidget* b : {static_cast<QWidget*>(loadButton), static_cast<QWidget*>(clearButton),
                       static_cast<QWidget*>(passwordButton), static_cast<QWidget*>(openFileButton),
                       static_cast<QWidget*>(deleteButton), static_cast<QWidget*>(myDocsToggle),
                       static_cast<QWidget*>(friendDocsToggle)}) {
        b->setGeometry(x, 0, 27, 23);
        x += 30;
    }
    const int tabs = tabStripWidth(m_tabPageCount, right - toolRight);
    pageTabs->setGeometry(toolRight + 1, 2, tabs, 24);
    // The strip runs from the end of the tabs to 4 pixels before the right edge, so it passes
    // beneath the seven buttons, which were created later and stay on top.
    spare->setGeometry(toolRight + 1 + tabs, 0, std::max(0, right - tabs - 60), 24);
    const int top = 27;
    // The canvas gets what the tool bar and the pane leave: on a page 800 wide that is 745 pixels,
    // or 525 with a pane. Its top at 27 clears the tabs, which end at 26.
    m_canvas->setGeometry(toolRight, top, std::max(0, right - paneWidth - toolRight),
                          std::max(0, bottom - top));
    if (m_pane)
        m_pane->setGeometry(right - paneWidth, top, paneWidth, std::max(0, bottom - top));
}

// ---------------------------------------------------------------- recordings page

RecordingsPage::RecordingsPage(QWidget* parent)
    : QWidget(parent)
{
    // The four buttons are children of this strip, not of the page, so their positions are
    // relative to it and they hide and show with it.
    playerStrip = new QWidget(this);
    setControlId(playerStrip, ControlId::PlayerStrip);
    playButton = pageButton<CRecordButton>(playerStrip, ControlId::PlayButton);
    playButton->setBitmaps(toInt(BitmapId::RecordPlayNormal), toInt(BitmapId::RecordPlayHover),
                           toInt(BitmapId::RecordPlayPressed));
    pauseButton = pageButton<CRecordButton>(playerStrip, ControlId::PauseButton);
    pauseButton->setBitmaps(toInt(BitmapId::RecordPauseNormal), toInt(BitmapId::RecordPauseHover),
                            toInt(BitmapId::RecordPausePressed));
    stopButton = pageButton<CRecordButton>(playerStrip, ControlId::StopPlayButton);
    stopButton->setBitmaps(toInt(BitmapId::RecordStopNormal), toInt(BitmapId::RecordStopHover),
                           toInt(BitmapId::RecordStopPressed));
    recordButton = pageButton<CRecordButton>(playerStrip, ControlId::RecordButton);
    recordButton->setBitmaps(toInt(BitmapId::RecordRecordNormal),
                             toInt(BitmapId::RecordRecordHover),
                             toInt(BitmapId::RecordRecordPressed));
    m_recordUsers = placeholderList(this, ControlId::RecordUserList);
    m_recordings = placeholderList(this, ControlId::RecordingsList);
}

void RecordingsPage::setRecordUsers(QWidget* list)
{
    m_recordUsers = takePlace(m_recordUsers, list);
    layoutPage();
}

void RecordingsPage::setRecordings(QWidget* list)
{
    m_recordings = takePlace(m_recordings, list);
    layoutPage();
}

// There is no placeholder here, so takePlace is not used: until the first call the panel is null
// and the strip holds just its buttons.
void RecordingsPage::setPlayerPanel(QWidget* panel)
{
    // Null keeps the current panel, and the same panel must not reach the delete below.
    if (!panel || panel == m_playerPanel)
        return;
    // On the first call the member is null and the delete does nothing.
    delete m_playerPanel;
    m_playerPanel = panel;
    panel->setParent(playerStrip);
    // A widget given a new parent is stacked above its siblings, so without this the panel would
    // cover the four buttons.
    panel->lower();
    panel->show();
    layoutPage();
}

void RecordingsPage::resizeEvent(QResizeEvent*)
{
    layoutPage();
}

void RecordingsPage::layoutPage()
{
    playerStrip->setGeometry(0, 0, width(), 70);
    if (m_playerPanel)
        m_playerPanel->setGeometry(playerStrip->rect());
    // Under the position strip, at the left of the player's lower row.
    const int xs[] = {3, 37, 62, 83};
    int i = 0;
    // The buttons pair with `xs` by position: play at 3, pause at 37, stop at 62, record at 83. A
    // change to either list needs the same change in the other.
    for (CRecordButton* b : {playButton, pauseButton, stopButton, recordButton}) {
        const QSize s = b->sizeHint();
        b->setGeometry(xs[i++], 29, s.width(), s.height());
    }
    // Both lists start under the strip, whose height is 70: the users take a fixed 120 pixels on
    // the left, the recordings the rest.
    m_recordUsers->setGeometry(0, 70, 120, std::max(0, height() - 70));
    m_recordings->setGeometry(120, 70, std::max(0, width() - 120), std::max(0, height() - 70));
}

// ---------------------------------------------------------------- log page

LogPage::LogPage(QWidget* parent)
    : QWidget(parent)
{
    // `ids`, `images` and the tips in setLanguage are matched by index, so the order all, missed,
    // incoming, outgoing must be the same in all three.
    const ControlId ids[4] = {ControlId::LogAllCalls, ControlId::LogMissedCalls,
                              ControlId::LogIncomingCalls, ControlId::LogOutgoingCalls};
    const BitmapId images[4] = {BitmapId::LogAllCalls, BitmapId::LogMissedCalls,
                                BitmapId::LogIncomingCalls, BitmapId::LogOutgoingCalls};
    for (int i = 0; i < 4; ++i) {
        filterButtons[i] = pageButton<CBoxButton>(this, ids[i]);
        filterButtons[i]->SetBitmap(toInt(images[i]));
    }
    nameBox = new QComboBox(this);
    setControlId(nameBox, ControlId::LogNameBox);
    // Reserves item 0, whose text setLanguage fills in. It must exist before that call, because
    // setItemText does nothing for a missing index.
    nameBox->addItem(QString());
    clearButton = pageButton<CBoxButton>(this, ControlId::LogClear);
    clearButton->SetBitmap(toInt(BitmapId::LogClear));
    m_logList = placeholderList(this, ControlId::LogList);
    setLanguage(kDefaultUiLanguage);
}

void LogPage::setLanguage(UiLanguage lang)
{
    const int tips[4] = {112, 113, 114, 115};
    for (int i = 0; i < 4; ++i)
        filterButtons[i]->SetTooltipText(uiString(tips[i], lang), true);
    clearButton->SetTooltipText(uiString(116, lang), true);
    // Only item 0 is translated, so names added to the box must come after it.
    nameBox->setItemText(0, uiString(117, lang));
}

void LogPage::setLogList(QWidget* list)
{
    m_logList = takePlace(m_logList, list);
    layoutPage();
}

void LogPage::resizeEvent(QResizeEvent*)
{
    layoutPage();
}

// Works from left to right, with `x` carrying the next free position. The name box absorbs changes
// in width; the buttons keep their size hints.
void LogPage::layoutPage()
{
    int x = 10;
    for (CBoxButton* b : filterButtons) {
        const QSize s = b->sizeHint();
        b->setGeometry(x, 15, s.width(), s.height());
        x += s.width() + 5;
    }
    // The loop has already added 5 after the last button, so this makes the gap 20. With four
    // buttons 24 wide, x goes from 126 to 141 and the last button ends at 121.
    x += 20 - 5;
    const int boxHeight = nameBox->sizeHint().height();
    // The 50 pixels leave room for the 15-pixel gap and the clear button: at width 600 and x 141
    // the box is 409 wide and the button starts at 565. Below 40 the box stops shrinking and the
    // button moves past the right edge.
    const int boxWidth = std::max(40, width() - 50 - x);
    nameBox->setGeometry(x, 18, boxWidth, boxHeight);
    const QSize clear = clearButton->sizeHint();
    clearButton->setGeometry(x + boxWidth + 15, 15, clear.width(), clear.height());
    // The box starts at y 18, so the list begins 7 pixels below it.
    const int top = 25 + boxHeight;
    m_logList->setGeometry(2, top, std::max(0, width() - 4), std::max(0, height() - top - 2));
}

} // namespace norvelo
