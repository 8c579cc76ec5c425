// The properties of one macro of the macro library.
#include "kelfwimaker.h"

#include <QAction>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QTabWidget>

#include "codes.h"
#include "kelcreatefrmprof.h"
#include "kelfwitable.h"
#include "keluerror.h"
#include "kelufilescript.h"
#include "keluglobal.h"
#include "keluservices.h"
#include "rtl.h"
#include "tbedit.h"

namespace
{

// The module the macro errors name, as the rest of the Professional add-in's.
const QString kelProfErrorModule = QStringLiteral("kelProf.so");

// The parent owns the edit, as Qt deletes children with their parent. A read-only edit is shown in
// the button colour, so the user sees at once that it takes no typing.
TTbEdit *makeEdit(QWidget *aParent, const char *aName, bool aReadOnly = false)
{
    auto *edit = new TTbEdit(aParent);
    edit->setObjectName(QString::fromLatin1(aName));
    if (aReadOnly) {
        edit->setReadOnly(true);
        edit->setBackgroundRole(QPalette::Button); // button-face colour
        // Qt fills a widget's background from its background role only with this on.
        edit->setAutoFillBackground(true);
    }
    return edit;
}

// aBit is a bit number, not a mask: the boxes made here use 0 to 3. The box holds no value until
// SetData() binds it; all of them are then bound to the one field "state".
TTbBitCheckBox *makeBit(QWidget *aParent, const char *aName, const char *aText, int aBit)
{
    auto *box = new TTbBitCheckBox(aParent);
    box->setObjectName(QString::fromLatin1(aName));
    box->setText(QString::fromUtf8(aText));
    box->SetBit(aBit);
    return box;
}

// Every list of the library's macros of the type collects them again.
void refillType(int aType)
{
    // Without a macro library there is no list to fill, and the call does nothing.
    if (LibraryList && LibraryList->Scripts)
        LibraryList->Scripts->GetActionsByType(aType)->Fill();
}

} // namespace

// The private field is made before the body runs, but bound only in SetData(). The constructor
// builds the controls and leaves all of them without a field.
TFrmKelMacroItem1::TFrmKelMacroItem1(QWidget *aOwner)
    : TKelFItemViewer(aOwner), m_xml(std::make_unique<TMavStringField>(QStringLiteral("xml"), kft_string))
{
    setObjectName(QStringLiteral("FrmKelMacroItem1"));
    setWindowTitle(QStringLiteral("Macro properties"));
    resize(400, 263 + 33);

    actSave = new QAction(
        KelTextOr(QStringLiteral("FrmKelMacroItem1.actSave.text"), QStringLiteral("Vytvořit...")), Actions);
    actSave->setObjectName(QStringLiteral("actSave"));
    // With the form as the context object, Qt drops the connection when the form goes, so the
    // lambda cannot run on a deleted form.
    connect(actSave, &QAction::triggered, this, [this] { actSaveExecute(); });
    actIcon = new QAction(
        KelTextOr(QStringLiteral("FrmKelMacroItem1.actIcon.text"), QStringLiteral("Vybrat ikonu...")),
        Actions);
    actIcon->setObjectName(QStringLiteral("actIcon"));
    actIcon->setEnabled(false); // no handler

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));

    auto *main = new QWidget(PageControl1);
    main->setObjectName(QStringLiteral("tsMain"));
    eXMLFile = new TTbComboBoxNoS(main);
    eXMLFile->setObjectName(QStringLiteral("eXMLFile"));
    eName = makeEdit(main, "eName");
    eCaption = makeEdit(main, "eCaption");
    eTypeObject = makeEdit(main, "eTypeObject");
    eTypeObject->setFixedWidth(41);
    eScriptFileName = makeEdit(main, "eScriptFileName", true);
    Button1 = KelActionButton(main, QStringLiteral("Button1"), actSave, false);
    eStatus0 = makeBit(main, "eStatus0", "Folder", 0);
    eStatus1 = makeBit(main, "eStatus1", "Visible in actions", 1);
    estatus2 = makeBit(main, "estatus2", "Code explorer", 2);
    estatus3 = makeBit(main, "estatus3", "Event", 3);
    // Hidden and left out of the grid below, but SetData() still binds it to "state" like the
    // visible boxes.
    estatus3->setVisible(false);
    // Three columns: labels in 0, controls in 1 and 2. Only the script file row differs: its edit
    // has no label and covers 0 and 1, so that Button1 fits beside it in 2.
    auto *grid = new QGridLayout(main);
    grid->addWidget(KelEditLabel(main, QStringLiteral("lXMLFile"), QStringLiteral("Action File:"), eXMLFile),
                    0, 0);
    grid->addWidget(eXMLFile, 0, 1, 1, 2);
    grid->addWidget(KelEditLabel(main, QStringLiteral("lName"), QStringLiteral("Name:"), eName), 1, 0);
    grid->addWidget(eName, 1, 1, 1, 2);
    grid->addWidget(KelEditLabel(main, QStringLiteral("lCaption"), QStringLiteral("Caption:"), eCaption), 2,
                    0);
    grid->addWidget(eCaption, 2, 1, 1, 2);
    grid->addWidget(
        KelEditLabel(main, QStringLiteral("lTypeObject"), QStringLiteral("Type object:"), eTypeObject), 3, 0);
    grid->addWidget(eTypeObject, 3, 1, Qt::AlignLeft);
    grid->addWidget(eScriptFileName, 4, 0, 1, 2);
    grid->addWidget(Button1, 4, 2);
    grid->addWidget(eStatus0, 5, 0, 1, 3);
    grid->addWidget(eStatus1, 6, 0, 1, 3);
    grid->addWidget(estatus2, 7, 0, 1, 3);
    // Row 8 is empty and takes the spare height, which keeps rows 0 to 7 together at the top.
    // Column 1 takes the spare width in the same way.
    grid->setRowStretch(8, 1);
    grid->setColumnStretch(1, 1);
    PageControl1->addTab(main, QStringLiteral("&Main"));

    auto *description = new QWidget(PageControl1);
    description->setObjectName(QStringLiteral("tsDescription"));
    eDescription = new TTbSynMemoEdit(description);
    eDescription->setObjectName(QStringLiteral("eDescription"));
    QFont font(QStringLiteral("Courier New"), 10);
    // The hint makes Qt pick another fixed-width font where the named family is not installed.
    font.setStyleHint(QFont::Monospace);
    eDescription->setFont(font);
    auto *descriptionGrid = new QGridLayout(description);
    descriptionGrid->addWidget(KelEditLabel(description, QStringLiteral("lDescription"),
                                            QStringLiteral("Enter description text here:"), eDescription),
                               0, 0);
    descriptionGrid->addWidget(eDescription, 1, 0);
    PageControl1->addTab(description, QStringLiteral("&Description"));

    auto *creator = new QWidget(PageControl1);
    creator->setObjectName(QStringLiteral("tsCreator"));
    eCreator = makeEdit(creator, "eCreator");
    eEmail = makeEdit(creator, "eEmail");
    eWeb = makeEdit(creator, "eWeb");
    eDatadd = makeEdit(creator, "eDatadd", true);
    Button2 = KelActionButton(creator, QStringLiteral("Button2"), actIcon, false);
    auto *creatorGrid = new QGridLayout(creator);
    creatorGrid->addWidget(
        KelEditLabel(creator, QStringLiteral("lCreator"), QStringLiteral("Creator Name:"), eCreator), 0, 0);
    creatorGrid->addWidget(eCreator, 0, 1);
    creatorGrid->addWidget(
        KelEditLabel(creator, QStringLiteral("lEmail"), QStringLiteral("Contact e-mail:"), eEmail), 1, 0);
    creatorGrid->addWidget(eEmail, 1, 1);
    creatorGrid->addWidget(KelEditLabel(creator, QStringLiteral("lWeb"), QStringLiteral("Web page:"), eWeb),
                           2, 0);
    creatorGrid->addWidget(eWeb, 2, 1);
    creatorGrid->addWidget(
        KelEditLabel(creator, QStringLiteral("lDatadd"), QStringLiteral("Create Date:"), eDatadd), 3, 0);
    creatorGrid->addWidget(eDatadd, 3, 1);
    auto *icon = new QLabel(QStringLiteral("Ikona:"), creator);
    icon->setObjectName(QStringLiteral("lIcon"));
    creatorGrid->addWidget(icon, 4, 0);
    creatorGrid->addWidget(Button2, 4, 1, Qt::AlignLeft);
    creatorGrid->setRowStretch(5, 1);
    creatorGrid->setColumnStretch(1, 1);
    PageControl1->addTab(creator, QStringLiteral("C&reator"));

    // Places the tab widget once, now that it exists. No real event is at hand, so null is passed
    // and the base class handler is left out.
    resizeEvent(nullptr);
    TranslateForm();
}

// The members of this class are destroyed before the QWidget base deletes the child widgets, so
// eXMLFile outlives m_xml and would keep a dangling pointer to it.
TFrmKelMacroItem1::~TFrmKelMacroItem1()
{
    // the combo box lets go of the private field before it goes
    eXMLFile->SetField(nullptr);
}

// The tab widget has no layout around it: it is given the full width and the height that Panel1
// leaves. With a form 296 high and a Panel1 of 33 it gets 263. A form lower than Panel1 gives 0
// rather than a negative height. PageControl1 must exist before the first call.
void TFrmKelMacroItem1::resizeEvent(QResizeEvent *aEvent)
{
    if (aEvent)
        TKelFItemViewer::resizeEvent(aEvent);
    PageControl1->setGeometry(0, 0, width(), qMax(0, height() - Panel1->height()));
}

// Binds the form to aObject, the base class first, because the macro is then asked back through
// ItemData(). When that is null or no macro, each control gets a null field, which leaves the form
// empty instead of tied to an earlier macro.
void TFrmKelMacroItem1::SetData(TKelObject *aObject)
{
    TKelFItemViewer::SetData(aObject);
    auto *macro = dynamic_cast<TKelObjectScriptItem *>(ItemData());
    QStringList files;
    if (LibraryList && LibraryList->Scripts) {
        // The choices are the "name" values of the library's files, in library order; without a
        // library the list stays empty.
        for (int i = 0; i < LibraryList->Scripts->Count(); ++i)
            files << LibraryList->Scripts->GetFile(i)->GetFBN(QStringLiteral("name"))->GetString();
    }
    TKelFileScriptItem *file = macro ? macro->GetFileItem() : nullptr;
    // Only the file name is kept: "lib/tools.xml" becomes "tools.xml". A macro without a file item
    // gives an empty text.
    m_xml->SetValue(file ? QFileInfo(file->FileName).fileName() : QString());
    // Captions and values are the same list, so the text picked is also the value stored. List and
    // value are both ready before the field is bound.
    eXMLFile->SetListCaptions(files);
    eXMLFile->SetListValues(files);
    eXMLFile->SetField(m_xml.get());
    // Gives null for every name when there is no macro, so the calls below need no check of their
    // own.
    const auto field = [macro](const char *aName) {
        return macro ? macro->GetFBN(QString::fromLatin1(aName)) : nullptr;
    };
    eName->SetField(field("name"));
    eCaption->SetField(field("caption"));
    eTypeObject->SetField(field("typeobject"));
    eScriptFileName->SetField(field("scriptfilename"));
    for (TTbBitCheckBox *box : {eStatus0, eStatus1, estatus2, estatus3})
        box->SetField(field("state"));
    eDescription->SetField(field("description"));
    eCreator->SetField(field("creator"));
    eEmail->SetField(field("email"));
    eWeb->SetField(field("web"));
    eDatadd->SetField(field("datadd"));
}

// The order matters here: the old type number is read first, then the base class applies the edit,
// then the lists are filled, and the file is written last.
void TFrmKelMacroItem1::ClickOK()
{
    auto *macro = dynamic_cast<TKelObjectScriptItem *>(ItemData());
    if (!macro) {
        TKelFItemViewer::ClickOK();
        return;
    }
    // the type the macro had before this edit: the controls write the fields as the user types
    int oldType = macro->GetTypeObject();
    // RevertFields is there while an edit is open and holds the values from before it. Without it
    // nothing was edited, and the current type number is also the old one.
    if (macro->RevertFields) {
        // If 81 was changed to 90, GetTypeObject() already says 90 while this field still says
        // "81", so oldType becomes 81. A text that is no number gives -1.
        if (TMavField *before = macro->RevertFields->FieldByName(QStringLiteral("typeobject")))
            oldType = StrToIntDef(before->GetValue().trimmed(), -1);
    }
    TKelFItemViewer::ClickOK();
    // refused: the macro stays in edit, nothing is written (Cancel can still take it back)
    if (macro->RevertFields)
        return;
    // The list of the old type is filled again even when the number is unchanged, since the name
    // or caption may have been edited. A second list is filled only after a change: 81 to 90 fills
    // both, 81 to 81 just one.
    refillType(oldType);
    if (macro->GetTypeObject() != oldType)
        refillType(macro->GetTypeObject());
    try {
        // By now the edit is applied and the lists show it. A failure to write is reported as
        // "cannot_save_file" with the exception's own text.
        macro->Save();
    } catch (const Exception &e) {
        ErrRaise(kelMacroType, kelProfErrorModule, QStringLiteral("cannot_save_file"), e.Message(),
                 {ttError});
    }
}

// Asks for a file name, gives it to the macro, shows the new names in the edits, and then writes
// the starting script to that file.
void TFrmKelMacroItem1::actSaveExecute()
{
    auto *macro = dynamic_cast<TKelObjectScriptItem *>(ItemData());
    if (!macro || !Properties)
        return;
    // The mask is joined straight to the directory, which therefore has to end with its separator.
    const QString name =
        SaveFileName(Properties->kelbDirectory(Properties->GetSetting(QStringLiteral("actions_directory"))) +
                     QStringLiteral("*.ifps3"));
    // No name means the dialog was cancelled; the macro and the disk are still untouched.
    if (name.isEmpty())
        return;
    macro->SetFileName(name);
    // the names are written without change events: the edits show them now
    for (TTbEdit *edit : {eScriptFileName, eName, eCaption})
        edit->ChangeField(edit->Field());
    // With the default text the file is an empty Pascal block: Begin, a comment in braces, and
    // end. with its full stop.
    TStringList lines;
    lines.Add(QStringLiteral("Begin"));
    lines.Add(KelTextOr(QStringLiteral("kelfwimaker.___enter_macro_code_here"),
                        QStringLiteral("  { enter macro code here }")));
    lines.Add(QStringLiteral("end."));
    try {
        lines.SaveToFile(name);
    } catch (const Exception &e) {
        ErrRaise(kelMacroType, kelProfErrorModule, QStringLiteral("cannot_save_file"), e.Message(),
                 {ttError});
    }
}

// TypeObject ties this view to macros, by the same number that ClickOK() reports its errors under.
TKelVKelMacroItem1::TKelVKelMacroItem1()
{
    SetName(QStringLiteral("MacroItem"));
    TypeObject = kelMacroType;
}

// The unique_ptr frees the form if SetData() throws. After release() the form belongs to aOwner as
// its child, or to the caller when aOwner is null.
TKelFViewer *TKelVKelMacroItem1::CreateView(QWidget *aOwner, TKelObject *aObject)
{
    auto form = std::make_unique<TFrmKelMacroItem1>(aOwner);
    form->SetData(aObject);
    return form.release();
}

void KelRegisterMacroItem(TKelHandle aHandle, const QString &aName)
{
    RegisterViewClass<TKelVKelMacroItem1>(aHandle, aName);
}

// Nothing in this file calls KelRegisterMacroItem() directly; this line hands it over for
// registration.
KEL_FRMPROF_UNIT(400, KelRegisterMacroItem);
