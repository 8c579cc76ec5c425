// The text import wizard's form and action.
#include "kelwizimport.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "codes.h"
#include "fieldtext.h"
#include "kelcreatefrmprof.h"
#include "kelfifps3editor.h"
#include "kelfview.h"
#include "kelfwldata.h"
#include "keluprocesor.h"
#include "keluservices.h"
#include "ovusgrid.h"
#include "rtlcodec.h"
#include "rtlexceptions.h"
#include "rtlstream.h"
#include "tbedit.h"

namespace
{

// "firsthead" 0 means the first row names the columns, so the box, captioned that the first row
// is the header, is checked exactly while "firsthead" is 0; a click stores 0 or 1.
class TKelHeadCheckBox : public TTbBitCheckBox
{
public:
    using TTbBitCheckBox::TTbBitCheckBox;
    // The base binds the field first; the state is then set again from the field, so whatever the
    // base showed for it is replaced by the inverted reading.
    void SetField(TMavField *F) override
    {
        TTbBitCheckBox::SetField(F);
        showValue();
    }
    // The argument is ignored: the state is always read anew from the bound field.
    void ChangeField(TMavField *) override { showValue(); }
    // The write side of the inversion. With ValueTrue "1" and ValueFalse "0", as the form sets
    // them, a checked box stores "0" and an unchecked one "1", which showValue reads back as the
    // same state. Both functions must keep the same direction, or the box would flip on each
    // refresh.
    void ChangeItem() override
    {
        if (TMavField *f = Field())
            f->SetString(isChecked() ? ValueFalse : ValueTrue);
    }

private:
    // Only 0 checks the box; any other number clears it. Without a field the box keeps its present
    // state.
    void showValue()
    {
        if (TMavField *f = Field())
            setChecked(f->GetInteger() == 0);
    }
};

QPushButton *button(QWidget *aParent, const char *aName, const QString &aText)
{
    auto *b = new QPushButton(aText, aParent);
    b->setObjectName(QLatin1String(aName));
    return b;
}

// Hands the control back with its own type, so that creating, naming and storing it fit in one
// expression.
template <class T> T *named(T *aControl, const char *aName)
{
    aControl->setObjectName(QLatin1String(aName));
    return aControl;
}

QRadioButton *radio(QWidget *aParent, const char *aName, const QString &aText)
{
    auto *r = new QRadioButton(aText, aParent);
    r->setObjectName(QLatin1String(aName));
    return r;
}

} // namespace

// Builds all the pages once, before a wizard is attached. The handlers connected here therefore
// have to cope with Wizard() being null, and the fields are bound later, page by page, in
// hndlCreateForm.
TKelWImport::TKelWImport(QWidget *aOwner) : TKelWizard(aOwner)
{
    setWindowTitle(QStringLiteral("Import"));
    resize(620, 480);
    ClearOnGo = false; // the form keeps its own page controls
    Notebook = new QStackedWidget(pMain);
    Notebook->setObjectName(QStringLiteral("Notebook"));
    auto *mainLayout = new QVBoxLayout(pMain);
    mainLayout->setContentsMargins(4, 4, 4, 4);
    mainLayout->addWidget(Notebook);
    // The object name given here must equal the wizard page's name, because hndlCreateForm finds
    // the widget to show by it. The layout is returned, not the page: controls are made with
    // Notebook as parent and move to the page when its layout takes them. That move also keeps the
    // radio buttons of different pages from excluding each other.
    auto page = [this](const char *aName) {
        auto *w = new QWidget(Notebook);
        w->setObjectName(QLatin1String(aName));
        Notebook->addWidget(w);
        return new QVBoxLayout(w);
    };

    QVBoxLayout *l = page("Welcome");
    l->addWidget(new QLabel(
        KelTextOr(QStringLiteral("kelwizimport.presets"), QStringLiteral("Přednastavené formáty:"))));
    eThisList = radio(Notebook, "eThisList",
                      KelTextOr(QStringLiteral("kelwizimport.this_list"),
                                QStringLiteral("Importovat data do současného seznamu")));
    eResultList = radio(Notebook, "eResultList",
                        KelTextOr(QStringLiteral("kelwizimport.result_list"),
                                  QStringLiteral("Výsledek importu vložit do mřížky")));
    eThisList->setChecked(true);
    l->addWidget(eThisList);
    l->addWidget(eResultList);
    l->addStretch();

    l = page("Source");
    Button1 = button(Notebook, "Button1", QStringLiteral("From File..."));
    Button2 = button(Notebook, "Button2", QStringLiteral("From Clipboard"));
    eText = named(new TTbSynMemoEdit(Notebook), "eText");
    eText->setFont(QFont(QStringLiteral("Courier New")));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    buttons->addStretch();
    l->addLayout(buttons);
    l->addWidget(eText);
    connect(Button1, &QPushButton::clicked, this, [this] { actFileExecute(); });
    connect(Button2, &QPushButton::clicked, this, [this] { actClipExecute(); });

    l = page("Format");
    l->addWidget(new QLabel(
        KelTextOr(QStringLiteral("kelwizimport.presets"), QStringLiteral("Přednastavené formáty:"))));
    auto *typ = new QGroupBox(
        KelTextOr(QStringLiteral("kelwizimport.source_type"), QStringLiteral(" Typ zdrojových dat ")),
        Notebook);
    // The only radio button in its group box, so a click cannot uncheck it.
    eTyp = radio(typ, "eTyp",
                 KelTextOr(QStringLiteral("kelwizimport.delimited"),
                           QStringLiteral("Data jsou rozdělena speciálními znaky")));
    eTyp->setChecked(true);
    (new QVBoxLayout(typ))->addWidget(eTyp);
    l->addWidget(typ);
    eFirst = named(new TKelHeadCheckBox(Notebook), "eFirst");
    eFirst->setText(KelTextOr(QStringLiteral("kelwizimport.first_head"),
                              QStringLiteral("První řádek označuje hlavičku")));
    // These are the plain values for checked and unchecked; TKelHeadCheckBox swaps them when it
    // stores.
    eFirst->ValueTrue = QStringLiteral("1");
    eFirst->ValueFalse = QStringLiteral("0");
    l->addWidget(eFirst);
    l->addWidget(new QLabel(
        KelTextOr(QStringLiteral("kelwizimport.from_line"), QStringLiteral("Importovat data od řádku:"))));
    eFrom = named(new TTbFloatEdit(Notebook), "eFrom");
    l->addWidget(eFrom);
    l->addWidget(new QLabel(
        KelTextOr(QStringLiteral("kelwizimport.to_line"), QStringLiteral("Konec importu na řádku:"))));
    eTo = named(new TTbFloatEdit(Notebook), "eTo");
    l->addWidget(eTo);
    l->addStretch();

    l = page("Separators");
    auto *sep = new QGroupBox(
        KelTextOr(QStringLiteral("kelwizimport.separator"), QStringLiteral(" Oddělovač ")), Notebook);
    auto *sepLayout = new QVBoxLayout(sep);
    // The ids 0 to 4 follow the order of the captions below. They are stored as "radioseparator",
    // index the character list in hndlOnChangePage, and 4 is tested in setOtherSep, so a new
    // choice or another order has to be carried through all of these.
    eSeparator = new QButtonGroup(this);
    const QStringList items{KelTextOr(QStringLiteral("kelwizimport.tab"), QStringLiteral("Tabelátor")),
                            KelTextOr(QStringLiteral("kelwizimport.semicolon"), QStringLiteral("Středník")),
                            KelTextOr(QStringLiteral("kelwizimport.comma"), QStringLiteral("Čárka")),
                            KelTextOr(QStringLiteral("kelwizimport.dash"), QStringLiteral("Pomlčka")),
                            KelTextOr(QStringLiteral("kelwizimport.other"), QStringLiteral("Jiný"))};
    for (int i = 0; i < items.size(); ++i) {
        auto *r = new QRadioButton(items[i], sep);
        r->setObjectName(QStringLiteral("eSeparator%1").arg(i));
        eSeparator->addButton(r, i);
        sepLayout->addWidget(r);
    }
    eSeparator->button(0)->setChecked(true);
    l->addWidget(sep);
    eOtherSeparator = named(new TTbEdit(Notebook), "eOtherSeparator");
    l->addWidget(eOtherSeparator);
    l->addWidget(new QLabel(
        KelTextOr(QStringLiteral("kelwizimport.text_qualifier"), QStringLiteral("Textový kvalifikátor:"))));
    eKval = named(new TTbEdit(Notebook), "eKval");
    eKval->setText(QStringLiteral("\""));
    l->addWidget(eKval);
    l->addStretch();
    // idClicked comes from a user's click only, so checking a button from code, as hndlCreateForm
    // does, does not run eSeparatorClick.
    connect(eSeparator, &QButtonGroup::idClicked, this, [this](int) { eSeparatorClick(); });

    l = page("Fixed");
    // Shows the text of the "Source" page again, with line numbers; hndlCreateForm binds it to
    // that page's field.
    eFixedCols = named(new TTbSynMemoEdit(Notebook), "eFixedCols");
    eFixedCols->setReadOnly(true);
    eFixedCols->setMarginType(0, QsciScintilla::NumberMargin);
    eFixedCols->setMarginLineNumbers(0, true);
    eFixedCols->setMarginWidth(0, QStringLiteral("000000"));
    l->addWidget(eFixedCols);
    auto *button3 = button(Notebook, "Button3", QStringLiteral("Add/Del separator"));
    button3->setEnabled(false); // fixed columns are not read
    l->addWidget(button3);

    l = page("Assign");
    Grd = named(new TTbEventGrid(Notebook), "Grd");
    Grd->setSelectionBehavior(QAbstractItemView::SelectRows);
    hdr = named(new TTbGrdHdrList(this), "hdr");
    // The header list gets its grid before the columns are added to it.
    hdr->SetGrid(Grd);
    Grd->SetRowLimit(0);
    // Read-only text columns: the narrow ones fixed, source and target sharing the rest.
    auto column = [this](const char *aName, const char *aField, const QString &aCaption, bool aWide,
                         TCellAlignment aAlignment) {
        // The field name set here is what GrdGetCellData uses to fetch the cell's text from the
        // row, so it must name a field of the assignment items. The "assign" column is the
        // exception, as its cells are a constant.
        auto *h = new TTbGrdStrHdr(hdr);
        h->setObjectName(QLatin1String(aName));
        h->SetCaption(aCaption);
        h->SetFieldName(QLatin1String(aField));
        h->WidthStyle = aWide ? wsSpace : wsFixed;
        h->SetColumnWidth(aWide ? 80 : 20);
        h->Alignment = aAlignment;
        hdr->AddHdr(h);
        return h;
    };
    hPrimary = column("hPrimary", "primary", QString(), false, caTopLeft);
    hsource = column("hsource", "source", QStringLiteral("Source"), true, caTopLeft);
    hassign = column("hassign", "assign", QString(), false, caTopCenter);
    htarget = column("htarget", "target", QStringLiteral("Target"), true, caTopLeft);
    htype = column("htype", "type", QString(), false, caTopLeft);
    // The row selected while the columns were being added covers only the first ones: the grid
    // selects the whole current row again at its next row count.
    Grd->clearSelection();
    // The grid holds no texts of its own here: each cell is asked for when needed, so after a
    // change to the rows a Refresh is enough.
    Grd->OnGetCellData = [this](int aCol, int aRow, TTbGrdHdr *aHeader) {
        GrdGetCellData(aCol, aRow, aHeader);
    };
    // Moving to another row saves the editor below the grid to the row it was showing and loads
    // the new one.
    Grd->OnChangeRow = [this](int aOldRow, int aNewRow) { GrdChangeRow(aOldRow, aNewRow); };
    l->addWidget(Grd);
    QFont bold;
    bold.setBold(true);
    auto *lt = new QLabel(QStringLiteral("Target Field:"));
    lt->setFont(bold);
    l->addWidget(lt);
    eTarget = named(new TTbEdit(Notebook), "eTarget");
    l->addWidget(eTarget);
    rb1 = radio(Notebook, "rb1", QStringLiteral("From Import Source"));
    rb1->setChecked(true);
    l->addWidget(rb1);
    auto *ls = new QLabel(QStringLiteral("Source Field:"));
    ls->setFont(bold);
    l->addWidget(ls);
    eSource = new QComboBox(Notebook);
    eSource->setObjectName(QStringLiteral("eSource"));
    l->addWidget(eSource);
    rb2 = radio(Notebook, "rb2", QStringLiteral("As Fixed Value"));
    l->addWidget(rb2);
    eFixVal = named(new TTbEdit(Notebook), "eFixVal");
    l->addWidget(eFixVal);
    auto *assignButtons = new QHBoxLayout;
    Button7 = button(Notebook, "Button7", QStringLiteral("Primary Field"));
    Button4 = button(Notebook, "Button4", QStringLiteral("Add"));
    Button5 = button(Notebook, "Button5", QStringLiteral("Delete"));
    Button6 = button(Notebook, "Button6", QStringLiteral("Advanced..."));
    for (QPushButton *b : {Button7, Button4, Button5, Button6})
        assignButtons->addWidget(b);
    l->addLayout(assignButtons);
    connect(Button7, &QPushButton::clicked, this, [this] { actPrimExecute(); });
    connect(Button4, &QPushButton::clicked, this, [this] { actAddColExecute(); });
    connect(Button5, &QPushButton::clicked, this, [this] { actDelColExecute(); });
    connect(Button6, &QPushButton::clicked, this, [this] { actAdvExecute(); });
    // Watching rb1 alone is enough: the two buttons exclude each other, so choosing rb2 toggles
    // rb1 as well.
    connect(rb1, &QRadioButton::toggled, this, [this] { setEnabled(); });
    // A choice goes to the current row at once. While m_filling is set the signal comes from code,
    // not from the user: clearing the combo box, for one, reports an empty text, which would
    // otherwise wipe the row's source.
    connect(eSource, &QComboBox::currentTextChanged, this, [this](const QString &aText) {
        if (TKelItemObject *r = m_filling ? nullptr : row(m_row))
            r->GetFBN(QStringLiteral("source"))->SetString(aText);
    });

    l = page("Finish");
    l->addWidget(new QLabel(
        KelTextOr(QStringLiteral("kelwizimport.finish"), QStringLiteral("Dokončení  průvodce importem"))));
    l->addStretch();
}

// Child widgets are destroyed only after this body, when the members of the form are already gone.
// The callbacks capture this form, so they are taken off the grid first.
TKelWImport::~TKelWImport()
{
    Grd->OnGetCellData = nullptr;
    Grd->OnChangeRow = nullptr;
}

// Has to be called before the first page is shown, since it installs the handler that fills the
// pages.
void TKelWImport::SetWizardList(TKelSimpleWizard *aWizard)
{
    TKelWizard::SetWizardList(aWizard);
    OnCreateForm = [this](TKelPageWizard *aPage, QWidget *) { hndlCreateForm(aPage); };
    // The order matters: first the edit that still has the focus writes its field, then the text
    // typed in the script editor is taken over, and only then does the import run on both.
    OnFinished = [this](TKelPageWizard *) {
        exitFocusedEdit();
        KelTakeEditedSource();
        if (Wizard())
            Wizard()->Execute();
    };
}

// Grid rows count from 1, list items from 0: row 1 is GetItem(0). Row 0, a row past the end and a
// missing wizard all give null, so callers can pass m_row as 0 for "no row" and test just the
// result.
TKelItemObject *TKelWImport::row(int aRow) const
{
    TKelListObject *list = Wizard() ? Wizard()->AssignList() : nullptr;
    return list && aRow >= 1 && aRow <= list->Count() ? list->GetItem(aRow - 1) : nullptr;
}

// Shared by the file and clipboard buttons, which check the text before calling. The page value
// and the source's name are stored directly, without waiting for the memo to lose the focus.
void TKelWImport::setText(const QString &aText, const QString &aSource)
{
    if (Wizard()) {
        Wizard()->SetPageValue(QStringLiteral("Source"), QStringLiteral("text"), aText);
        Wizard()->SourceName = aSource;
    }
    if (eText->text() != aText) // the memo shows it even when the value was there already
        eText->setText(aText);
}

// Calls the exit handler of the focused edit by hand, because a page change or a finish may come
// without the focus moving, and the edits write their fields on exit. Focus outside this form is
// left alone, as are controls other than the two edit types tested here.
void TKelWImport::exitFocusedEdit()
{
    QWidget *focused = QApplication::focusWidget();
    if (!focused || !isAncestorOf(focused))
        return;
    if (auto *e = qobject_cast<TTbEdit *>(focused)) {
        if (e->OnExit)
            e->OnExit(e);
    } else if (auto *m = qobject_cast<TTbSynMemoEdit *>(focused)) {
        if (m->OnExit)
            m->OnExit(m);
    }
}

namespace
{

// The wizard's texts are written as typed: a separator may be a blank, and the data may begin
// or end with one (or with a tab).
void keepTyped(TTbEdit *aEdit)
{
    // The field is looked up at exit time, not captured, so the handler stays right when the edit
    // is bound to another field later.
    aEdit->OnExit = [aEdit](QObject *) {
        if (TMavField *f = aEdit->Field())
            SetFieldText(f, aEdit->text());
    };
}

void keepTyped(TTbSynMemoEdit *aMemo)
{
    // The text is written only when it really differs. A field with "a\r\nb" and a memo with
    // "a\nb" compare equal, so just visiting the memo does not rewrite the field's line ends.
    aMemo->OnExit = [aMemo](QObject *) {
        TMavField *f = aMemo->Field();
        if (!f)
            return;
        // Only line ends apart is no change.
        auto lf = [](QString aText) {
            // The pair has to be replaced before the lone carriage return; the other way round
            // "\r\n" would become two line feeds.
            return aText.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
        };
        const QString t = aMemo->text();
        if (lf(t) != lf(f->GetValue()))
            SetFieldText(f, t);
    };
}

} // namespace

// Runs when the wizard shows a page: brings the widget of the same name to the front and loads its
// controls from the page's values. hndlOnChangePage is the counterpart that stores, on leaving,
// what is not bound to a field.
void TKelWImport::hndlCreateForm(TKelPageWizard *aPage)
{
    TKelImportWizard *w = Wizard();
    if (!aPage || !w)
        return;
    if (auto *shown = Notebook->findChild<QWidget *>(aPage->Name, Qt::FindDirectChildrenOnly))
        Notebook->setCurrentWidget(shown);
    // Keeps the signals raised by the filling from being taken for the user's choices; eSource's
    // handler and GrdChangeRow test it.
    m_filling = true;
    const QString name = aPage->Name;
    if (name == QLatin1String("Welcome")) {
        (w->PageInt(name, QStringLiteral("grid")) == 0 ? eThisList : eResultList)->setChecked(true);
    } else if (name == QLatin1String("Source")) {
        // The exit handler is set after the binding, so that it is the one in place whatever the
        // binding itself installs. The same order holds for the separator edits below.
        eText->SetField(w->PageField(name, QStringLiteral("text")));
        keepTyped(eText);
    } else if (name == QLatin1String("Format")) {
        eFrom->SetField(w->PageField(name, QStringLiteral("from")));
        eTo->SetField(w->PageField(name, QStringLiteral("to")));
        eFirst->SetField(w->PageField(name, QStringLiteral("firsthead")));
        eTyp->setChecked(w->PageInt(name, QStringLiteral("datatype")) == 0);
    } else if (name == QLatin1String("Fixed")) {
        // The page has no text of its own and borrows the field of the "Source" page.
        eFixedCols->SetField(w->PageField(QStringLiteral("Source"), QStringLiteral("text")));
        eFixedCols->OnExit = nullptr; // read-only: nothing to write back
    } else if (name == QLatin1String("Separators")) {
        eOtherSeparator->SetField(w->PageField(name, QStringLiteral("separator")));
        eKval->SetField(w->PageField(name, QStringLiteral("textkval")));
        keepTyped(eOtherSeparator);
        keepTyped(eKval);
        // A stored number without a button, outside 0 to 4, gives null and leaves the present
        // choice.
        if (QAbstractButton *b = eSeparator->button(w->PageInt(name, QStringLiteral("radioseparator"))))
            b->setChecked(true);
        m_filling = false;
        // Enables the free separator edit to match the choice just loaded. For the fixed choices
        // it also empties the stored separator, which is written again when the page is left.
        setOtherSep();
    } else if (name == QLatin1String("Assign")) {
        m_filling = false;
        w->GoToBegin();
        // Unless Loading is set, the columns are read anew from the source text and the
        // assignments and the source choices are rebuilt from them, since the text or the
        // separators may have changed on the pages before. With Loading set, only the columns are
        // read, and the combo box is not refilled.
        if (!Loading) {
            w->Columns->Clear();
            try {
                w->Cols();
            } catch (const Exception &e) {
                KelShowMessage(e.Message());
            }
            // Also reached after a read error was shown, and then works with the columns gathered
            // up to that point.
            w->CreateAssign();
            m_filling = true;
            eSource->clear();
            // The blank entry at index 0 means no source column; ToForm falls back to it when the
            // row's source is not in the list.
            eSource->addItem(QString());
            for (TMavField *f : *w->Columns)
                eSource->addItem(f->Name());
            m_filling = false;
        } else {
            w->Cols();
        }
        // Forgets the row edited before the rows were rebuilt. Should the grid report a row change
        // during the refresh, FromForm(0) then finds no row and writes nothing old into the new
        // assignments.
        m_row = 0;
        RefreshGrd();
        if (w->AssignList()->Count() > 0) {
            // showGrdRow moves the grid silently, so the editor has to be loaded by a call of its
            // own.
            showGrdRow(1);
            ToForm(1);
        }
    }
    m_filling = false;
}

// Stores the choices of the page being left and corrects the target. The page order runs through
// both "Separators" and "Fixed", and through "Assign", though not each import needs them, so
// aNewPage, passed by reference, is redirected past the ones that do not apply. The target's name
// also tells whether the user goes forward or back.
void TKelWImport::hndlOnChangePage(TKelPageWizard *aOldPage, TKelPageWizard *&aNewPage)
{
    TKelImportWizard *w = Wizard();
    const QString left = aOldPage ? aOldPage->Name : QString();
    const QString to = aNewPage ? aNewPage->Name : QString();
    const int grid = w ? w->PageInt(QStringLiteral("Welcome"), QStringLiteral("grid")) : 0;
    const int datatype = w ? w->PageInt(QStringLiteral("Format"), QStringLiteral("datatype")) : 0;
    // Uses the wizard without a test, so it may be called only in the branches that have checked
    // w.
    auto page = [w](const char *aName) { return w->GetPageName(QLatin1String(aName)); };
    exitFocusedEdit(); // a page left without a focus change still keeps what was typed
    if (w && left == QLatin1String("Welcome")) {
        w->SetPageValue(left, QStringLiteral("grid"),
                        eThisList->isChecked() ? QStringLiteral("0") : QStringLiteral("1"));
    } else if (w && left == QLatin1String("Format")) {
        w->SetPageValue(left, QStringLiteral("datatype"), QStringLiteral("0"));
        if (to == QLatin1String("Separators") && datatype == 1)
            aNewPage = page("Fixed");
    } else if (w && left == QLatin1String("Separators")) {
        // For a fixed choice the character is stored with the number: 1 gives ";". Choice 4 lies
        // past the end of the list, so the separator typed in eOtherSeparator stays as it is.
        const int index = eSeparator->checkedId();
        w->SetPageValue(left, QStringLiteral("radioseparator"), QString::number(index));
        const QStringList chars{QStringLiteral("\t"), QStringLiteral(";"), QStringLiteral(","),
                                QStringLiteral("-")};
        if (index >= 0 && index < chars.size())
            w->SetPageValue(left, QStringLiteral("separator"), chars[index]);
        // Forward from the separators: "Fixed" is skipped for delimited data, and an import into
        // the grid also skips "Assign" and goes straight to "Finish".
        if (to == QLatin1String("Fixed"))
            aNewPage = page(grid == 0 ? "Assign" : "Finish");
    } else if (w && left == QLatin1String("Fixed")) {
        // Going back from "Fixed" passes over "Separators"; going forward with the grid as target
        // passes over "Assign".
        if (to == QLatin1String("Separators"))
            aNewPage = page("Format");
        else if (to == QLatin1String("Assign") && grid != 0)
            aNewPage = page("Finish");
    } else if (w && left == QLatin1String("Assign")) {
        FromForm(m_row); // the editor's last choices reach the row before the script is made
        // Going back leaves the script alone and, for delimited data, passes over "Fixed". Any
        // other target counts as going on, and the script is made from the assignments.
        if (to == QLatin1String("Fixed")) {
            if (datatype == 0)
                aNewPage = page("Separators");
        } else {
            replaceScript();
        }
    } else if (w && left == QLatin1String("Finish")) {
        // Back from "Finish" with the grid as target: "Assign" was skipped on the way here and is
        // skipped again, to the page that describes the data's format.
        if (to == QLatin1String("Assign") && grid != 0)
            aNewPage = page(datatype == 0 ? "Separators" : "Fixed");
    }
    // The base comes last, so that it gets the corrected page.
    TKelWizard::hndlOnChangePage(aOldPage, aNewPage);
}

// Loads a row into the editor below the grid and makes it the current one. A row that does not
// exist changes nothing, m_row included. FromForm must have run for the previous row before this,
// or its choices are lost.
void TKelWImport::ToForm(int aRow)
{
    TKelItemObject *r = row(aRow);
    if (!r)
        return;
    m_row = aRow;
    m_filling = true;
    eTarget->SetField(r->GetFBN(QStringLiteral("target")));
    // The grid shows the new target once the edit wrote it.
    eTarget->OnExit = [this](QObject *aSender) {
        // This handler takes the place of the edit's exit handling, so the write has to be called
        // explicitly. It comes before the refresh, because the grid reads the row's field while
        // drawing.
        eTarget->ExitEdit(aSender);
        Grd->Refresh();
    };
    eFixVal->SetField(r->GetFBN(QStringLiteral("fixval")));
    // findText gives -1 for a name that is not among the columns; max turns that into 0, the blank
    // entry. Of the types, only "1" means a fixed value, so a new row with an empty type shows as
    // taken from the source.
    eSource->setCurrentIndex(
        std::max(0, eSource->findText(r->GetFBN(QStringLiteral("source"))->GetString())));
    (r->GetFBN(QStringLiteral("type"))->GetString().trimmed() == QLatin1String("1") ? rb2 : rb1)
        ->setChecked(true);
    m_filling = false;
    // Called directly because rb1 does not signal when its state was already the right one.
    setEnabled();
}

// Writes just the source and the type; the target and the fixed value are bound to the row's
// fields and written by their own edits. Type "0" is a source column, "1" a fixed value. A row
// number without an item, such as 0, is ignored.
void TKelWImport::FromForm(int aRow)
{
    TKelItemObject *r = row(aRow);
    if (!r)
        return;
    r->GetFBN(QStringLiteral("source"))->SetString(eSource->currentText());
    r->GetFBN(QStringLiteral("type"))
        ->SetString(rb1->isChecked() ? QStringLiteral("0") : QStringLiteral("1"));
}

// Takes no argument, unlike QWidget's function of the same name: it enables the one of the two
// inputs that the radio buttons select.
void TKelWImport::setEnabled()
{
    eSource->setEnabled(rb1->isChecked());
    eFixVal->setEnabled(!rb1->isChecked());
}

// Call after each change to the number of rows or their contents. The row limit is set first, as
// showGrdRow refuses rows beyond it. Delete and Primary Field need a row to work on and are
// disabled for an empty list.
void TKelWImport::RefreshGrd()
{
    TKelListObject *list = Wizard() ? Wizard()->AssignList() : nullptr;
    const int count = list ? list->Count() : 0;
    Grd->SetRowLimit(count);
    Grd->Refresh();
    Button5->setEnabled(count > 0);
    Button7->setEnabled(count > 0);
}

// The answer is passed in the header's Value. The header itself identifies the column, so the
// column number is not used; for a row without an item Value is left untouched.
void TKelWImport::GrdGetCellData(int, int aRow, TTbGrdHdr *aHeader)
{
    auto *h = dynamic_cast<TTbGrdStrHdr *>(aHeader);
    TKelItemObject *r = row(aRow);
    if (!h || !r)
        return;
    if (h == hassign) {
        h->Value = QStringLiteral("->");
    } else {
        TMavField *f = r->GetFBN(h->FieldName());
        h->Value = f ? f->GetString() : QString();
    }
}

void TKelWImport::GrdChangeRow(int, int aNewRow)
{
    // Set while showGrdRow moves the grid; its callers load the editor themselves.
    if (m_filling)
        return;
    // Saving goes before loading, since ToForm overwrites both the controls and m_row.
    FromForm(m_row); // the row in the editor, which the grid's old row is
    ToForm(aNewRow);
}

// Selects a row without the editor being saved or loaded. Row 0, which an emptied list leads to,
// is ignored.
void TKelWImport::showGrdRow(int aRow)
{
    if (aRow < 1 || aRow > Grd->RowLimit())
        return;
    // The former value is put back, not simply false, so a call made during a longer filling does
    // not end it early.
    const bool filling = m_filling;
    m_filling = true;
    Grd->SetActiveRow(aRow);
    m_filling = filling;
}

// True means the script may be generated anew. That holds without asking when there is no script
// yet or when it equals the generated one apart from case and outer blanks. Otherwise the user
// decides, and only No gives True; any other answer keeps the present script.
bool TKelWImport::CheckScriptChanged()
{
    TKelImportWizard *w = Wizard();
    if (!w)
        return true;
    KelTakeEditedSource(); // what is typed in the script editor is the script to keep or not
    const QString old = w->PageValue(QStringLiteral("Source"), QStringLiteral("script")).trimmed();
    if (old.isEmpty())
        return true;
    TStringList lines;
    w->GenerateScript(&lines);
    if (lines.Text().trimmed().compare(old, Qt::CaseInsensitive) == 0)
        return true;
    // The question is whether the script takes the user's edit: Yes keeps it, No makes it anew.
    return KelConfirm(KelTextOr(QStringLiteral("kelwizimport.change_script"),
                                QStringLiteral("Přejete si změnit importní skript?"))) == mrNo;
}

// Run on leaving "Assign" forward and before the script editor opens. Either way the wizard's
// script is set, from the assignments or from the text kept in the page.
void TKelWImport::replaceScript()
{
    TKelImportWizard *w = Wizard();
    if (!w)
        return;
    if (CheckScriptChanged())
        w->AssignGeneratedScript();
    else
        w->UsePageScript();
    KelShowReplacedSource(w->Script->GetProcesor());
}

void TKelWImport::actFileExecute()
{
    const QString file = SelectFileName(QStringLiteral("*.*"));
    if (file.isEmpty())
        return;
    try {
        const QString text = LoadTextFile(file);
        // The check throws before setText is reached, so a rejected file leaves the earlier text
        // and source name in place.
        TKelImportWizard::CheckSourceText(file, text);
        setText(text, file);
    } catch (const Exception &e) {
        KelShowMessage(e.Message());
    }
}

void TKelWImport::actClipExecute()
{
    const QString text = QGuiApplication::clipboard()->text();
    // Stands where a file name would, both in the check and as the wizard's SourceName.
    const QString source = QStringLiteral("The clipboard");
    try {
        TKelImportWizard::CheckSourceText(source, text);
        setText(text, source);
    } catch (const Exception &e) {
        KelShowMessage(e.Message());
    }
}

void TKelWImport::setOtherSep()
{
    // 4 is the id of the last button, the free separator.
    const bool other = eSeparator->checkedId() == 4;
    eOtherSeparator->setEnabled(other);
    // Empties the stored value so that a separator typed earlier does not linger. After a click on
    // the semicolon it is empty until hndlOnChangePage stores ";" on leaving the page.
    if (!other && Wizard())
        Wizard()->SetPageValue(QStringLiteral("Separators"), QStringLiteral("separator"), QString());
}

void TKelWImport::eSeparatorClick()
{
    if (Wizard())
        Wizard()->SetPageValue(QStringLiteral("Separators"), QStringLiteral("radioseparator"),
                               QString::number(eSeparator->checkedId()));
    setOtherSep();
}

// Switches the mark of the current row: "1" becomes "0", and anything else, an empty value
// included, becomes "1". Other rows keep their marks, so several can be primary.
void TKelWImport::actPrimExecute()
{
    if (TKelItemObject *r = row(m_row)) {
        TMavField *f = r->GetFBN(QStringLiteral("primary"));
        f->SetString(f->GetString().trimmed() == QLatin1String("1") ? QStringLiteral("0")
                                                                    : QStringLiteral("1"));
    }
    RefreshGrd();
}

void TKelWImport::actAddColExecute()
{
    TKelListObject *list = Wizard() ? Wizard()->AssignList() : nullptr;
    if (!list)
        return;
    // The new row is about to take over the editor, so the choices for the present one are saved
    // first.
    FromForm(m_row);
    TKelItemObject *added = list->GetChild();
    added->BeginEdit();
    added->New();
    added->ApplyEdit();
    // Raises the grid's row limit before the new last row is selected; the other way round
    // showGrdRow would refuse it.
    RefreshGrd();
    showGrdRow(list->Count());
    ToForm(list->Count());
}

void TKelWImport::actDelColExecute()
{
    TKelItemObject *r = row(m_row);
    if (!r)
        return;
    r->Remove();
    // The editor moves to the row that took the deleted one's place, or to the new last row:
    // deleting row 3 of 3 gives min(3, 2) = 2, deleting row 2 of 3 stays at 2. With nothing left
    // the row is 0, which both calls ignore.
    RefreshGrd();
    const int count = Wizard()->AssignList()->Count();
    showGrdRow(std::min(m_row, count));
    ToForm(std::min(m_row, count));
}

void TKelWImport::actAdvExecute()
{
    if (!Wizard())
        return;
    // Everything still pending in the controls reaches the row first, because the script is
    // generated from the rows and then opened for editing.
    exitFocusedEdit();
    FromForm(m_row);
    replaceScript();
    ShowEditor(Wizard()->Script->GetProcesor());
}

// Runs the wizard modally over the list. The result is the grid list when the import made one,
// else null; the caller owns it.
std::unique_ptr<TKelListObject> WizImportList(TKelListObject *aList)
{
    auto *form = new TKelWImport();
    form->setAttribute(Qt::WA_DeleteOnClose);
    auto *wizard = new TKelImportWizard(aList);
    // The handlers are in place before the pages are created and the first one is shown, so that
    // "Welcome" is filled too.
    form->SetWizardList(wizard);
    wizard->CreatePages();
    form->Go(wizard->GetPageName(QStringLiteral("Welcome")));
    TModalResult result = mrNone;
    // The form deletes itself when closed, possibly during the modal run, so it is used afterwards
    // only through this pointer, which turns null with it.
    QPointer<TKelWImport> alive(form);
    KelShowModal(form, result);
    std::unique_ptr<TKelListObject> grid;
    // Taken before the form is closed, as the wizard is reached through the form.
    if (alive && alive->Wizard())
        grid = alive->Wizard()->TakeGridList();
    if (alive)
        alive->close();
    return grid;
}

TKelAImport::TKelAImport(TKelActionStock *aStock) : TKelActionList(aStock)
{
    Actions->AddAction(KelTextOr(QStringLiteral("Action.DataImport"), QStringLiteral("Import data")),
                       scCtrl | 'I', handler(&TKelAImport::actDataImport), {stItem});
}

// Works only when the stock's data is a list; for anything else the action does nothing.
void TKelAImport::actDataImport(QObject *)
{
    auto *list = Stock ? dynamic_cast<TKelListObject *>(Stock->Data) : nullptr;
    if (!list)
        return;
    // With a grid list, the view is switched to it and ownership is given up only if a page shows
    // it; otherwise it is freed on return.
    std::unique_ptr<TKelListObject> grid = WizImportList(list);
    if (grid) {
        list->ChangeObject(grid.get());
        // The data viewer that shows the list owns it from now on.
        if (KelDataListShownByPage(grid.get()))
            (void)grid.release();
        return;
    }
    // No grid list: the data went into the list itself or the wizard was cancelled, and the views
    // are refreshed in both cases.
    SendRefresh(nullptr);
}

void TKelTAImport::CreateActions(TKelActionStock *aStock)
{
    // The stock takes ownership of the action list, which also keeps a pointer to the stock.
    aStock->Add(std::make_unique<TKelAImport>(aStock));
}

namespace
{

void registerImport(TKelHandle aHandle, const QString &aName)
{
    RegisterActionClass<TKelTAImport>(aHandle, aName);
}

} // namespace

KEL_FRMPROF_UNIT(850, registerImport);
