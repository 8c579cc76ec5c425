// The text import wizard's form and action.
#include "kelwizimport.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "codes.h"
#include "kelcreatefrmprof.h"
#include "kelfifps3editor.h"
#include "kelfview.h"
#include "kelfwldata.h"
#include "keluprocesor.h"
#include "keluservices.h"
#include "rtlcodec.h"
#include "rtlexceptions.h"
#include "rtlstream.h"

namespace
{

const char *const assignColumns[] = {"primary", "source", "assign", "target", "type"};

QPushButton *button(QWidget *aParent, const char *aName, const QString &aText)
{
    auto *b = new QPushButton(aText, aParent);
    b->setObjectName(QLatin1String(aName));
    return b;
}

QLineEdit *edit(QWidget *aParent, const char *aName)
{
    auto *e = new QLineEdit(aParent);
    e->setObjectName(QLatin1String(aName));
    return e;
}

QRadioButton *radio(QWidget *aParent, const char *aName, const QString &aText)
{
    auto *r = new QRadioButton(aText, aParent);
    r->setObjectName(QLatin1String(aName));
    return r;
}

} // namespace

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
    auto page = [this](const char *aName) {
        auto *w = new QWidget(Notebook);
        w->setObjectName(QLatin1String(aName));
        Notebook->addWidget(w);
        return new QVBoxLayout(w);
    };

    QVBoxLayout *l = page("Welcome");
    l->addWidget(new QLabel(QStringLiteral("Přednastavené formáty:")));
    eThisList = radio(Notebook, "eThisList", QStringLiteral("Importovat data do současného seznamu"));
    eResultList = radio(Notebook, "eResultList", QStringLiteral("Výsledek importu vložit do mřížky"));
    eThisList->setChecked(true);
    l->addWidget(eThisList);
    l->addWidget(eResultList);
    l->addStretch();

    l = page("Source");
    Button1 = button(Notebook, "Button1", QStringLiteral("From File..."));
    Button2 = button(Notebook, "Button2", QStringLiteral("From Clipboard"));
    eText = new QPlainTextEdit(Notebook);
    eText->setObjectName(QStringLiteral("eText"));
    eText->setFont(QFont(QStringLiteral("Courier New")));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    buttons->addStretch();
    l->addLayout(buttons);
    l->addWidget(eText);
    connect(Button1, &QPushButton::clicked, this, [this] { actFileExecute(); });
    connect(Button2, &QPushButton::clicked, this, [this] { actClipExecute(); });
    connect(eText, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_filling && Wizard())
            Wizard()->SetPageValue(QStringLiteral("Source"), QStringLiteral("text"), eText->toPlainText());
    });

    l = page("Format");
    l->addWidget(new QLabel(QStringLiteral("Přednastavené formáty:")));
    auto *typ = new QGroupBox(QStringLiteral(" Typ zdrojových dat "), Notebook);
    eTyp = radio(typ, "eTyp", QStringLiteral("Data jsou rozdělena speciálními znaky"));
    eTyp->setChecked(true);
    (new QVBoxLayout(typ))->addWidget(eTyp);
    l->addWidget(typ);
    eFirst = new QCheckBox(QStringLiteral("První řádek označuje hlavičku"), Notebook);
    eFirst->setObjectName(QStringLiteral("eFirst"));
    l->addWidget(eFirst);
    l->addWidget(new QLabel(QStringLiteral("Importovat data od řádku:")));
    eFrom = edit(Notebook, "eFrom");
    l->addWidget(eFrom);
    l->addWidget(new QLabel(QStringLiteral("Konec importu na řádku:")));
    eTo = edit(Notebook, "eTo");
    l->addWidget(eTo);
    l->addStretch();
    // The box checked means the first row is the header: "firsthead" 0.
    connect(eFirst, &QCheckBox::toggled, this, [this](bool aOn) {
        if (!m_filling && Wizard())
            Wizard()->SetPageValue(QStringLiteral("Format"), QStringLiteral("firsthead"),
                                   aOn ? QStringLiteral("0") : QStringLiteral("1"));
    });
    connect(eFrom, &QLineEdit::textChanged, this, [this](const QString &aText) {
        if (!m_filling && Wizard())
            Wizard()->SetPageValue(QStringLiteral("Format"), QStringLiteral("from"), aText);
    });
    connect(eTo, &QLineEdit::textChanged, this, [this](const QString &aText) {
        if (!m_filling && Wizard())
            Wizard()->SetPageValue(QStringLiteral("Format"), QStringLiteral("to"), aText);
    });

    l = page("Separators");
    auto *sep = new QGroupBox(QStringLiteral(" Oddělovač "), Notebook);
    auto *sepLayout = new QVBoxLayout(sep);
    eSeparator = new QButtonGroup(this);
    const QStringList items{QStringLiteral("Tabelátor"), QStringLiteral("Středník"), QStringLiteral("Čárka"),
                            QStringLiteral("Pomlčka"), QStringLiteral("Jiný")};
    for (int i = 0; i < items.size(); ++i) {
        auto *r = new QRadioButton(items[i], sep);
        r->setObjectName(QStringLiteral("eSeparator%1").arg(i));
        eSeparator->addButton(r, i);
        sepLayout->addWidget(r);
    }
    eSeparator->button(0)->setChecked(true);
    l->addWidget(sep);
    eOtherSeparator = edit(Notebook, "eOtherSeparator");
    l->addWidget(eOtherSeparator);
    l->addWidget(new QLabel(QStringLiteral("Textový kvalifikátor:")));
    eKval = edit(Notebook, "eKval");
    eKval->setText(QStringLiteral("\""));
    l->addWidget(eKval);
    l->addStretch();
    connect(eSeparator, &QButtonGroup::idClicked, this, [this](int) { eSeparatorClick(); });
    connect(eOtherSeparator, &QLineEdit::textChanged, this, [this](const QString &aText) {
        if (!m_filling && Wizard())
            Wizard()->SetPageValue(QStringLiteral("Separators"), QStringLiteral("separator"), aText);
    });
    connect(eKval, &QLineEdit::textChanged, this, [this](const QString &aText) {
        if (!m_filling && Wizard())
            Wizard()->SetPageValue(QStringLiteral("Separators"), QStringLiteral("textkval"), aText);
    });

    l = page("Fixed");
    eFixedCols = new QPlainTextEdit(Notebook);
    eFixedCols->setObjectName(QStringLiteral("eFixedCols"));
    eFixedCols->setReadOnly(true);
    l->addWidget(eFixedCols);
    auto *button3 = button(Notebook, "Button3", QStringLiteral("Add/Del separator"));
    button3->setEnabled(false); // fixed columns are not read
    l->addWidget(button3);

    l = page("Assign");
    Grd = new QTableWidget(0, 5, Notebook);
    Grd->setObjectName(QStringLiteral("Grd"));
    Grd->setHorizontalHeaderLabels(
        {QString(), QStringLiteral("Source"), QString(), QStringLiteral("Target"), QString()});
    Grd->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grd->setSelectionMode(QAbstractItemView::SingleSelection);
    Grd->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grd->verticalHeader()->hide();
    for (int c : {0, 2, 4}) {
        Grd->horizontalHeader()->setSectionResizeMode(c, QHeaderView::Fixed);
        Grd->setColumnWidth(c, 20);
    }
    Grd->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    Grd->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    l->addWidget(Grd);
    QFont bold;
    bold.setBold(true);
    auto *lt = new QLabel(QStringLiteral("Target Field:"));
    lt->setFont(bold);
    l->addWidget(lt);
    eTarget = edit(Notebook, "eTarget");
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
    eFixVal = edit(Notebook, "eFixVal");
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
    connect(Grd, &QTableWidget::currentCellChanged, this, [this](int aRow, int, int, int) {
        if (m_filling)
            return;
        FromForm(m_row);
        ToForm(aRow + 1);
    });
    connect(rb1, &QRadioButton::toggled, this, [this] { setEnabled(); });
    connect(eSource, &QComboBox::currentTextChanged, this, [this](const QString &aText) {
        if (TKelItemObject *r = m_filling ? nullptr : row(m_row))
            r->GetFBN(QStringLiteral("source"))->SetString(aText);
    });
    connect(eTarget, &QLineEdit::textEdited, this, [this](const QString &aText) {
        if (TKelItemObject *r = row(m_row))
            r->GetFBN(QStringLiteral("target"))->SetString(aText);
        RefreshGrd();
    });
    connect(eFixVal, &QLineEdit::textEdited, this, [this](const QString &aText) {
        if (TKelItemObject *r = row(m_row))
            r->GetFBN(QStringLiteral("fixval"))->SetString(aText);
    });

    l = page("Finish");
    l->addWidget(new QLabel(QStringLiteral("Dokončení  průvodce importem")));
    l->addStretch();
}

void TKelWImport::SetWizardList(TKelSimpleWizard *aWizard)
{
    TKelWizard::SetWizardList(aWizard);
    OnCreateForm = [this](TKelPageWizard *aPage, QWidget *) { hndlCreateForm(aPage); };
    OnFinished = [this](TKelPageWizard *) {
        if (Wizard())
            Wizard()->Execute();
    };
}

TKelItemObject *TKelWImport::row(int aRow) const
{
    TKelListObject *list = Wizard() ? Wizard()->AssignList() : nullptr;
    return list && aRow >= 1 && aRow <= list->Count() ? list->GetItem(aRow - 1) : nullptr;
}

void TKelWImport::setText(const QString &aText)
{
    if (Wizard())
        Wizard()->SetPageValue(QStringLiteral("Source"), QStringLiteral("text"), aText);
    m_filling = true;
    eText->setPlainText(aText);
    m_filling = false;
}

void TKelWImport::hndlCreateForm(TKelPageWizard *aPage)
{
    TKelImportWizard *w = Wizard();
    if (!aPage || !w)
        return;
    if (auto *shown = Notebook->findChild<QWidget *>(aPage->Name, Qt::FindDirectChildrenOnly))
        Notebook->setCurrentWidget(shown);
    m_filling = true;
    const QString name = aPage->Name;
    if (name == QLatin1String("Welcome")) {
        (w->PageInt(name, QStringLiteral("grid")) == 0 ? eThisList : eResultList)->setChecked(true);
    } else if (name == QLatin1String("Source")) {
        eText->setPlainText(w->PageValue(name, QStringLiteral("text")));
    } else if (name == QLatin1String("Format")) {
        eFrom->setText(w->PageValue(name, QStringLiteral("from")));
        eTo->setText(w->PageValue(name, QStringLiteral("to")));
        eFirst->setChecked(w->PageInt(name, QStringLiteral("firsthead")) == 0);
    } else if (name == QLatin1String("Fixed")) {
        eFixedCols->setPlainText(w->PageValue(QStringLiteral("Source"), QStringLiteral("text")));
    } else if (name == QLatin1String("Separators")) {
        eOtherSeparator->setText(w->PageValue(name, QStringLiteral("separator")));
        eKval->setText(w->PageValue(name, QStringLiteral("textkval")));
        if (QAbstractButton *b = eSeparator->button(w->PageInt(name, QStringLiteral("radioseparator"))))
            b->setChecked(true);
        m_filling = false;
        setOtherSep();
    } else if (name == QLatin1String("Assign")) {
        m_filling = false;
        w->GoToBegin();
        if (!Loading) {
            w->Columns->Clear();
            try {
                w->Cols();
            } catch (const Exception &e) {
                KelShowMessage(e.Message());
            }
            w->CreateAssign();
            m_filling = true;
            eSource->clear();
            eSource->addItem(QString());
            for (TMavField *f : *w->Columns)
                eSource->addItem(f->Name());
            m_filling = false;
        } else {
            w->Cols();
        }
        m_row = 0;
        RefreshGrd();
        if (w->AssignList()->Count() > 0) {
            m_filling = true;
            Grd->setCurrentCell(0, 1);
            m_filling = false;
            ToForm(1);
        }
    }
    m_filling = false;
}

void TKelWImport::hndlOnChangePage(TKelPageWizard *aOldPage, TKelPageWizard *&aNewPage)
{
    TKelImportWizard *w = Wizard();
    const QString left = aOldPage ? aOldPage->Name : QString();
    const QString to = aNewPage ? aNewPage->Name : QString();
    const int grid = w ? w->PageInt(QStringLiteral("Welcome"), QStringLiteral("grid")) : 0;
    const int datatype = w ? w->PageInt(QStringLiteral("Format"), QStringLiteral("datatype")) : 0;
    auto page = [w](const char *aName) { return w->GetPageName(QLatin1String(aName)); };
    if (w && left == QLatin1String("Welcome")) {
        w->SetPageValue(left, QStringLiteral("grid"),
                        eThisList->isChecked() ? QStringLiteral("0") : QStringLiteral("1"));
    } else if (w && left == QLatin1String("Format")) {
        w->SetPageValue(left, QStringLiteral("datatype"), QStringLiteral("0"));
        if (to == QLatin1String("Separators") && datatype == 1)
            aNewPage = page("Fixed");
    } else if (w && left == QLatin1String("Separators")) {
        const int index = eSeparator->checkedId();
        w->SetPageValue(left, QStringLiteral("radioseparator"), QString::number(index));
        const QStringList chars{QStringLiteral("\t"), QStringLiteral(";"), QStringLiteral(","),
                                QStringLiteral("-")};
        if (index >= 0 && index < chars.size())
            w->SetPageValue(left, QStringLiteral("separator"), chars[index]);
        if (to == QLatin1String("Fixed"))
            aNewPage = page(grid == 0 ? "Assign" : "Finish");
    } else if (w && left == QLatin1String("Fixed")) {
        if (to == QLatin1String("Separators"))
            aNewPage = page("Format");
        else if (to == QLatin1String("Assign") && grid != 0)
            aNewPage = page("Finish");
    } else if (w && left == QLatin1String("Assign")) {
        FromForm(m_row); // the editor's last choices reach the row before the script is made
        if (to == QLatin1String("Fixed")) {
            if (datatype == 0)
                aNewPage = page("Separators");
        } else if (CheckScriptChanged()) {
            w->AssignGeneratedScript();
        }
    } else if (w && left == QLatin1String("Finish")) {
        if (to == QLatin1String("Assign") && grid != 0)
            aNewPage = page(datatype == 0 ? "Separators" : "Fixed");
    }
    TKelWizard::hndlOnChangePage(aOldPage, aNewPage);
}

void TKelWImport::ToForm(int aRow)
{
    TKelItemObject *r = row(aRow);
    if (!r)
        return;
    m_row = aRow;
    m_filling = true;
    eTarget->setText(r->GetFBN(QStringLiteral("target"))->GetString());
    eFixVal->setText(r->GetFBN(QStringLiteral("fixval"))->GetString());
    eSource->setCurrentIndex(
        std::max(0, eSource->findText(r->GetFBN(QStringLiteral("source"))->GetString())));
    (r->GetFBN(QStringLiteral("type"))->GetString().trimmed() == QLatin1String("1") ? rb2 : rb1)
        ->setChecked(true);
    m_filling = false;
    setEnabled();
}

void TKelWImport::FromForm(int aRow)
{
    TKelItemObject *r = row(aRow);
    if (!r)
        return;
    r->GetFBN(QStringLiteral("source"))->SetString(eSource->currentText());
    r->GetFBN(QStringLiteral("type"))
        ->SetString(rb1->isChecked() ? QStringLiteral("0") : QStringLiteral("1"));
}

void TKelWImport::setEnabled()
{
    eSource->setEnabled(rb1->isChecked());
    eFixVal->setEnabled(!rb1->isChecked());
}

void TKelWImport::RefreshGrd()
{
    TKelListObject *list = Wizard() ? Wizard()->AssignList() : nullptr;
    const int count = list ? list->Count() : 0;
    const bool filling = m_filling;
    m_filling = true;
    Grd->setRowCount(count);
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < 5; ++c) {
            TMavField *f = list->GetItem(i)->GetFBN(QLatin1String(assignColumns[c]));
            const QString text = c == 2 ? QStringLiteral("->") : f ? f->GetString() : QString();
            Grd->setItem(i, c, new QTableWidgetItem(text));
        }
    m_filling = filling;
    Button5->setEnabled(count > 0);
    Button7->setEnabled(count > 0);
}

bool TKelWImport::CheckScriptChanged()
{
    TKelImportWizard *w = Wizard();
    if (!w)
        return true;
    const QString old = w->PageValue(QStringLiteral("Source"), QStringLiteral("script")).trimmed();
    if (old.isEmpty())
        return true;
    TStringList lines;
    w->GenerateScript(&lines);
    if (lines.Text().trimmed().compare(old, Qt::CaseInsensitive) == 0)
        return true;
    return KelConfirm(QStringLiteral("Přejete si změnit importní skript?")) != mrNo;
}

void TKelWImport::actFileExecute()
{
    const QString file = SelectFileName(QStringLiteral("*.*"));
    if (file.isEmpty())
        return;
    try {
        setText(LoadTextFile(file));
    } catch (const Exception &e) {
        KelShowMessage(e.Message());
    }
}

void TKelWImport::actClipExecute()
{
    setText(QGuiApplication::clipboard()->text());
}

void TKelWImport::setOtherSep()
{
    const bool other = eSeparator->checkedId() == 4;
    eOtherSeparator->setEnabled(other);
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
    FromForm(m_row);
    TKelItemObject *added = list->GetChild();
    added->BeginEdit();
    added->New();
    added->ApplyEdit();
    RefreshGrd();
    m_filling = true;
    Grd->setCurrentCell(list->Count() - 1, 1);
    m_filling = false;
    ToForm(list->Count());
}

void TKelWImport::actDelColExecute()
{
    TKelItemObject *r = row(m_row);
    if (!r)
        return;
    r->Remove();
    RefreshGrd();
    const int count = Wizard()->AssignList()->Count();
    ToForm(std::min(m_row, count));
}

void TKelWImport::actAdvExecute()
{
    if (!Wizard())
        return;
    FromForm(m_row);
    if (CheckScriptChanged())
        Wizard()->AssignGeneratedScript();
    ShowEditor(Wizard()->Script->GetProcesor());
}

std::unique_ptr<TKelListObject> WizImportList(TKelListObject *aList)
{
    auto *form = new TKelWImport();
    form->setAttribute(Qt::WA_DeleteOnClose);
    auto *wizard = new TKelImportWizard(aList);
    form->SetWizardList(wizard);
    wizard->CreatePages();
    form->Go(wizard->GetPageName(QStringLiteral("Welcome")));
    TModalResult result = mrNone;
    QPointer<TKelWImport> alive(form);
    KelShowModal(form, result);
    std::unique_ptr<TKelListObject> grid;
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

void TKelAImport::actDataImport(QObject *)
{
    auto *list = Stock ? dynamic_cast<TKelListObject *>(Stock->Data) : nullptr;
    if (!list)
        return;
    std::unique_ptr<TKelListObject> grid = WizImportList(list);
    if (grid) {
        list->ChangeObject(grid.get());
        // The data viewer that shows the list owns it from now on.
        if (KelDataListShownByPage(grid.get()))
            (void)grid.release();
        return;
    }
    SendRefresh(nullptr);
}

void TKelTAImport::CreateActions(TKelActionStock *aStock)
{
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
