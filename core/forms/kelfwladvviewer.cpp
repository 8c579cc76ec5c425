// List viewer with navigation buttons and a find panel.
#include "kelfwladvviewer.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QResizeEvent>
#include <QToolButton>

#include "KelNavigButton.h"
#include "keluservices.h"
#include "rtl.h"

namespace
{

// Adds a bar of navigation buttons and a floating find panel to the list viewer. A column picked
// in the menu sets the field and the start row, typing or the arrows set the direction, and
// SetFindText hands all of it to FindFrom, which ends in hndlFindFound or hndlFindNotFound. The
// search state lives in FindStart, FindStep, FindName and FindText, which must be set before
// FindFrom reports. The buttons are bound to the current list in SetData and released on closing
// and destruction.
bool within(QWidget *aWidget, QWidget *aPanel)
{
    // Null stands for no focused widget in the application and counts as outside.
    return aWidget && (aWidget == aPanel || aPanel->isAncestorOf(aWidget));
}

} // namespace

TKelFListAvdViewer::TKelFListAvdViewer(QWidget *aOwner) : TKelFListViewer(aOwner)
{
    setObjectName(QStringLiteral("KelFListAvdViewer"));

    pButtons = new QWidget(this);
    pButtons->setObjectName(QStringLiteral("pButtons"));
    // As high as its buttons ask, never lower than the bar's own 31 pixels.
    pButtons->setMinimumHeight(31);
    pButtons->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *bar = new QHBoxLayout(pButtons);
    bar->setContentsMargins(4, 4, 4, 4);
    bar->setSpacing(2);
    auto navig = [this, bar](const char *aName, TKelNavigButtonStyle aStyle) {
        auto *button = new TKelNavigButton(this); // the form owns it; the bar shows it
        button->setObjectName(QLatin1String(aName));
        button->SetButtonStyle(aStyle);
        // Measured after SetButtonStyle, because the hint depends on the style; 23 x 22 is the
        // lower limit.
        button->setFixedSize(button->sizeHint().expandedTo(QSize(23, 22))); // what the style draws it in
        // Stays disabled until RefreshNavigButtons has a bound list to judge by.
        button->setEnabled(false);
        bar->addWidget(button);
        return button;
    };
    bPrev = navig("bPrev", bsPrev);
    bFind = navig("bFind", bsFind);
    bNext = navig("bNext", bsNext);
    lKeys = new QLabel(pButtons);
    lKeys->setObjectName(QStringLiteral("lKeys"));
    lKeys->setWordWrap(true);
    lKeys->setToolTip(QStringLiteral("Primary key(s)"));
    lKeys->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    bar->addWidget(lKeys, 1);
    // Relies on the base class having installed a layout already.
    layout()->addWidget(pButtons);
    bFind->OnClick = [this](QObject *) { bFindClick(); };

    // Kept out of the form's layout so that it can float over the list; placeFind therefore
    // positions it by hand.
    pFind = new QWidget(this);
    pFind->setObjectName(QStringLiteral("pFind"));
    pFind->setAutoFillBackground(true);
    lFind = new QLabel(QStringLiteral("Find for field"), pFind);
    lFind->setObjectName(QStringLiteral("lFind"));
    eFind = new QLineEdit(pFind);
    eFind->setObjectName(QStringLiteral("eFind"));
    eFind->setMinimumWidth(161);
    bFindUp = new QToolButton(pFind);
    bFindUp->setObjectName(QStringLiteral("bFindUp"));
    bFindUp->setArrowType(Qt::UpArrow);
    bFindUp->setToolTip(QStringLiteral("Find up from cursor (Key UP)"));
    bFindDown = new QToolButton(pFind);
    bFindDown->setObjectName(QStringLiteral("bFindDown"));
    bFindDown->setArrowType(Qt::DownArrow);
    // Laid out: the label and the edit get the height their text needs.
    auto *find = new QGridLayout(pFind);
    find->setContentsMargins(4, 1, 3, 1);
    find->setSpacing(1);
    find->addWidget(lFind, 0, 0, 1, 3);
    find->addWidget(eFind, 1, 0);
    find->addWidget(bFindUp, 1, 1);
    find->addWidget(bFindDown, 1, 2);
    placeFind();
    pFind->lower();
    pFind->hide();

    pmFind = new QMenu(this);
    pmFind->setObjectName(QStringLiteral("pmFind"));

    // textEdited fires for the user's input only, so the clear in hndlFindClick starts no search.
    connect(eFind, &QLineEdit::textEdited, this, [this] { eFindChange(); });
    connect(bFindUp, &QToolButton::clicked, this, [this] { bFindUpClick(); });
    connect(bFindDown, &QToolButton::clicked, this, [this] { bFindDownClick(); });
    eFind->installEventFilter(this);
    // The panel's OnExit: the focus went from inside the panel to somewhere else.
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *aOld, QWidget *aNow) {
        // Moving between the edit and the arrow buttons stays inside the panel and keeps it open.
        if (within(aOld, pFind) && !within(aNow, pFind))
            pFindExit();
    });
}

TKelFListAvdViewer::~TKelFListAvdViewer()
{
    // Qt would drop this connection only in the QObject destructor; until then a focus change
    // while the children go would still call into this half-destroyed form.
    disconnect(m_focusWatch);
    eFind->removeEventFilter(this);
    bFind->OnClick = nullptr;
    bindNavigButtons(nullptr);
}

void TKelFListAvdViewer::resizeEvent(QResizeEvent *aEvent)
{
    TKelFListViewer::resizeEvent(aEvent);
    placeFind();
}

void TKelFListAvdViewer::placeFind()
{
    // A hint of 190 x 30 gives 190 x 36. In a form 300 high the panel then starts at 264.
    pFind->resize(pFind->sizeHint().expandedTo(QSize(181, 36)));
    pFind->move(0, height() - pFind->height());
}

void TKelFListAvdViewer::bindNavigButtons(TKelListObject *aList)
{
    // Searches all levels, so buttons added by a descendant are bound too.
    for (TKelNavigButton *button : findChildren<TKelNavigButton *>())
        button->SetList(aList);
}

void TKelFListAvdViewer::SetData(TKelObject *aObject)
{
    // Must come first: ListData is asked for the list only after the new object is set.
    TKelFListViewer::SetData(aObject);
    bindNavigButtons(ListData());
    RefreshNavigButtons();
}

void TKelFListAvdViewer::MyCloseForm()
{
    bindNavigButtons(nullptr);
    TKelFListViewer::MyCloseForm();
}

void TKelFListAvdViewer::RefreshNavigButtons()
{
    for (TKelNavigButton *button : findChildren<TKelNavigButton *>())
        button->RefreshEnabled();
}

void TKelFListAvdViewer::grdChangeRow(int aOldRow, int aNewRow)
{
    TKelFListViewer::grdChangeRow(aOldRow, aNewRow);
    RefreshNavigButtons();
}

void TKelFListAvdViewer::hndlChangeActive(TKelItemObject *aItem, int aIndex)
{
    TKelFListViewer::hndlChangeActive(aItem, aIndex);
    // An index outside the list, such as -1 for no active item, causes no redraw here.
    if (ListData() && aIndex >= 0 && aIndex < ListData()->Count())
        Refresh(nullptr);
}

TTbGrdHdr *TKelFListAvdViewer::AddHeader(const QString &aName, const QString &aCaption, TMavFieldType aType,
                                         quint16 aWidth, TCellWidthStyle aStyle)
{
    TTbGrdHdr *header = TKelFListViewer::AddHeader(aName, aCaption, aType, aWidth, aStyle);
    auto *entry = new QAction(aCaption, pmFind);
    // hndlFindClick gets the field name back by cutting these four characters, so the prefix and
    // its mid(4) must change together.
    entry->setObjectName(QStringLiteral("pmi_") + aName);
    connect(entry, &QAction::triggered, this, [this, entry] { hndlFindClick(entry); });
    pmFind->addAction(entry);
    return header;
}

// Add columns after this call, since menu entries made earlier are removed. The entries belong to
// the menu, so clearing it also deletes them.
void TKelFListAvdViewer::CreateHeader()
{
    TKelFListViewer::CreateHeader();
    // The find menu follows the columns; a reused viewer would otherwise list them twice.
    pmFind->clear();
}

void TKelFListAvdViewer::bFindClick()
{
    pmFind->popup(bFind->mapToGlobal(QPoint(bFind->width(), 0)));
}

void TKelFListAvdViewer::hndlFindClick(QObject *Sender)
{
    eFind->clear();
    SetFindName(Sender->objectName().mid(4));
    // Stays fixed while the user types, so each longer or shorter text is searched from the same
    // row; -1 stands for no list.
    FindStart = ListData() ? ListData()->ActiveNum : -1;
    placeFind(); // the label names the field now
    pFind->raise();
    pFind->show();
    // Focus must be inside the panel for its later departure to close it.
    eFind->setFocus();
}

void TKelFListAvdViewer::SetFindName(const QString &aName)
{
    FindName = aName;
    const QString text =
        KelTextOr(QStringLiteral("kelfwladvviewer.find_for_field__s"), QStringLiteral("Find for field %s"));
    try {
        lFind->setText(Format(text, {aName}));
    } catch (const Exception &) {
        lFind->setText(text + u' ' + aName); // a language text that takes no name
    }
}

void TKelFListAvdViewer::SetFindText(const QString &aText)
{
    // Stored before the search because hndlFindNotFound reads it.
    FindText = aText;
    FindFrom(FindStart, FindName, FindText);
}

void TKelFListAvdViewer::FindFrom(int aStart, const QString &aFieldName, const QString &aText)
{
    TKelListObject *list = ListData();
    const int count = list ? list->Count() : 0;
    const QString sought = aText.toLower();
    auto matches = [&](int i) {
        // An item without the field counts as empty text, so only an empty search text matches it.
        TMavField *field = list->GetItem(i)->GetFBN(aFieldName);
        const QString value = field ? field->GetString().toLower() : QString();
        return value.left(sought.size()) == sought;
    };
    // Any negative step means up; zero counts as down.
    const int step = FindStep < 0 ? -1 : 1;
    // Without an active row a search down begins at the first item.
    if (step > 0 && aStart < 0)
        aStart = 0;
    // The starting item is tested too. Of 5 items from 3, down tries 3, 4 and then 0, 1, 2; from
    // 1, up tries 1, 0 and then 4, 3, 2.
    for (int i = aStart; i >= 0 && i < count; i += step) {
        if (matches(i)) {
            hndlFindFound(i);
            return;
        }
    }
    if (step > 0) {
        for (int i = 0; i < aStart && i < count; ++i) {
            if (matches(i)) {
                hndlFindFound(i);
                return;
            }
        }
    } else {
        for (int i = count - 1; i > aStart && i >= 0; --i) {
            if (matches(i)) {
                hndlFindFound(i);
                return;
            }
        }
    }
    // Also reached with no list or an empty one, as no loop runs then.
    hndlFindNotFound();
}

void TKelFListAvdViewer::hndlFindFound(int aIndex)
{
    ListData()->SetActiveNum(aIndex);
    Refresh(nullptr);
    // Puts the caret at the end with nothing selected, so the next key extends the text.
    eFind->end(false);
}

void TKelFListAvdViewer::hndlFindNotFound()
{
    // If "smi" fails, from is 2 and the "i" is selected, so the next key replaces it. An empty
    // text selects nothing.
    const int from = qMax(0, int(FindText.size()) - 1);
    eFind->setSelection(from, qMax(0, int(eFind->text().size()) - from));
}

void TKelFListAvdViewer::eFindChange()
{
    // Typing searches down even if the last arrow search went up.
    FindStep = 1;
    SetFindText(eFind->text());
}

void TKelFListAvdViewer::eFindKeyDown(const QKeyEvent *aEvent)
{
    switch (aEvent->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        // Leaving the edit is enough: the focus watch then hides the panel.
        grd->setFocus();
        break;
    case Qt::Key_Up:
        bFindUpClick();
        break;
    case Qt::Key_Down:
        bFindDownClick();
        break;
    default:
        break;
    }
}

void TKelFListAvdViewer::bFindUpClick()
{
    FindStep = -1;
    // Starts beside the active row so that it is not found again at once. From row 0 this gives
    // -1, and FindFrom wraps to the last item.
    FindStart = (ListData() ? ListData()->ActiveNum : 0) - 1;
    eFind->end(false);
    SetFindText(eFind->text());
}

void TKelFListAvdViewer::bFindDownClick()
{
    FindStep = 1;
    // From the last row this equals the item count and the search wraps to 0. Without a list it is
    // -1, which FindFrom raises to 0.
    FindStart = (ListData() ? ListData()->ActiveNum : -2) + 1;
    eFind->end(false);
    SetFindText(eFind->text());
}

void TKelFListAvdViewer::pFindExit()
{
    pFind->lower();
    pFind->hide();
}

bool TKelFListAvdViewer::eventFilter(QObject *aWatched, QEvent *aEvent)
{
    if (aWatched == eFind && aEvent->type() == QEvent::KeyPress)
        eFindKeyDown(static_cast<QKeyEvent *>(aEvent));
    // The key is not consumed here; it goes on to the base filter after eFindKeyDown has acted.
    return TKelFListViewer::eventFilter(aWatched, aEvent);
}
