// The page that edits one stored connection.
#include "kelfwiconnect.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "codes.h"
#include "kelccombo.h"
#include "kelcreatefrmlite.h"
#include "keldconnect.h"
#include "kelfdetailado.h"
#include "kelfdetailbde.h"
#include "kelfdetailmysql.h"
#include "kelfwlconnect.h"
#include "kellitetypes.h"
#include "keluerror.h"
#include "keluservices.h"
#include "tbedit.h"
#include "utbfields.h"

namespace
{

// Shows one connection for editing and lets the user connect or disconnect it. SetData binds the
// controls directly to the item's fields, so the controls hold no separate copy that has to be
// collected at the end. The Generate button looks up the chosen model's entry, whose "editor"
// value decides which dialog builds the alias, and setAlias writes the result to the item. The
// Connect button goes through the item's "Connect" behaviour, and SetConnectButton rereads the
// state afterwards. The model and dialect pickers also depend on lists outside the item, so they
// are unbound before the data changes, on closing and on destruction.
const QString moduleName = QStringLiteral("kelfwiconnect");

// Shows a dialog that frees itself on close; a dialog the shower left open is closed too.
template <class TForm> TModalResult showDialog(const QPointer<TForm> &aForm)
{
    // The answer is kept in a local because the form may be gone once its modal loop ends. For the
    // same reason callers test their QPointer again before reading the form.
    const TModalResult result = aForm->ShowModal();
    if (aForm)
        aForm->close();
    return result;
}

} // namespace

TFrmConnectItem::TFrmConnectItem(QWidget *aOwner) : TKelFItemViewer(aOwner)
{
    setObjectName(QStringLiteral("FrmConnectItem"));
    setWindowTitle(QStringLiteral("Connect Properties"));
    setMinimumSize(480, 400);

    auto label = [this](const char *aName, const char *aText) {
        auto *l = new QLabel(QString::fromUtf8(aText), this);
        l->setObjectName(QString::fromLatin1(aName));
        return l;
    };
    auto edit = [this](const char *aName) {
        auto *e = new TTbEdit(this);
        e->setObjectName(QString::fromLatin1(aName));
        return e;
    };
    auto combo = [this](const char *aName) {
        auto *c = new TKelComboBox(this);
        c->setObjectName(QString::fromLatin1(aName));
        // The name is both what the list shows and what goes into the field, so the connection
        // stores its model and dialect by name.
        c->SetListFieldName(QStringLiteral("name"));
        c->SetListFieldValue(QStringLiteral("name"));
        return c;
    };
    auto memo = [this](const char *aName) {
        auto *m = new TTbSynMemoEdit(this);
        m->setObjectName(QString::fromLatin1(aName));
        m->setFont(QFont(QStringLiteral("Courier New"), 10));
        return m;
    };
    auto check = [this](const char *aName, const char *aText, int aBit) {
        auto *c = new TTbBitCheckBox(this);
        c->setObjectName(QString::fromLatin1(aName));
        c->setText(QString::fromLatin1(aText));
        c->SetBit(aBit);
        c->ValueTrue = QStringLiteral("1");
        c->ValueFalse = QStringLiteral("0");
        return c;
    };

    actGenAlias = new QAction(QStringLiteral("Generate"), Actions);
    actGenAlias->setObjectName(QStringLiteral("actGenAlias"));
    actTestConnection = new QAction(QStringLiteral("Test"), Actions);
    actTestConnection->setObjectName(QStringLiteral("actTestConnection"));
    connect(actGenAlias, &QAction::triggered, this, [this] { actGenAliasExecute(); });
    // The handler follows the connection's state (SetConnectButton).
    connect(actTestConnection, &QAction::triggered, this, [this] {
        // m_connected is the state at the last SetConnectButton call, the same one the caption was
        // made from, so a click does what the button says.
        if (m_connected)
            bDisconnect();
        else
            bConnect();
    });

    lConnection = label("lConnection", "Project &Name :");
    eConnection = edit("eConnection");
    lModel = label("lModel", "&Model :");
    eModel = combo("eModel");
    lDialect = label("lDialect", "&SQL Dialect :");
    eDialect = combo("eDialect");
    lAlias = label("lAlias", "&Alias :");
    eAlias = edit("eAlias");
    BitBtn1 = KelActionButton(this, QStringLiteral("BitBtn1"), actGenAlias, false);
    lLogin = label("lLogin", "&Login :");
    eLogin = edit("eLogin");
    lPasswd = label("lPasswd", "&Password :");
    ePasswd = edit("ePasswd");
    ePasswd->setEchoMode(QLineEdit::Password);
    butConnect = KelActionButton(this, QStringLiteral("butConnect"), actTestConnection, false);
    // This check and the next one share the field "conopn": bit 0 is connect on open, bit 1 the
    // login prompt. Each must keep its own bit number, or one would overwrite the other's setting.
    eConopn = check("eConopn", "Connect on open", 0);
    eConLoginPrompt = check("eConLoginPrompt", "Login Prompt", 1);
    lParams = label("lParams", "Params:");
    eParams = memo("eParams");
    eParams->setMaximumHeight(70);
    lDesc = label("lDesc", "Description");
    lDesc->setAutoFillBackground(true);
    lDesc->setBackgroundRole(QPalette::Highlight);
    lDesc->setForegroundRole(QPalette::HighlightedText);
    eDesc = memo("eDesc");
    lConnection->setBuddy(eConnection);
    lModel->setBuddy(eModel);
    lDialect->setBuddy(eDialect);
    lAlias->setBuddy(eAlias);
    lLogin->setBuddy(eLogin);
    lPasswd->setBuddy(ePasswd);

    auto *grid = new QGridLayout;
    grid->addWidget(lConnection, 0, 0);
    grid->addWidget(eConnection, 0, 1, 1, 2);
    grid->addWidget(lModel, 1, 0);
    grid->addWidget(eModel, 1, 1, 1, 2);
    grid->addWidget(lDialect, 2, 0);
    grid->addWidget(eDialect, 2, 1, 1, 2);
    grid->addWidget(lAlias, 3, 0);
    grid->addWidget(eAlias, 3, 1);
    grid->addWidget(BitBtn1, 3, 2);
    grid->addWidget(lLogin, 4, 0);
    grid->addWidget(eLogin, 4, 1);
    grid->addWidget(butConnect, 4, 2);
    grid->addWidget(lPasswd, 5, 0);
    grid->addWidget(ePasswd, 5, 1);
    // The two checks share a row: the page's memos keep the height they need to be read.
    auto *checks = new QHBoxLayout;
    checks->addWidget(eConopn);
    checks->addWidget(eConLoginPrompt);
    checks->addStretch(1);
    grid->addLayout(checks, 6, 1, 1, 2);
    grid->addWidget(lParams, 7, 0, Qt::AlignTop);
    grid->addWidget(eParams, 7, 1, 1, 2);
    grid->setColumnStretch(1, 1);
    auto *layout = new QVBoxLayout(this);
    // The bottom strip with OK and Cancel (Panel1) keeps its own place below.
    layout->setContentsMargins(6, 6, 6, 35);
    layout->addLayout(grid);
    layout->addWidget(lDesc);
    layout->addWidget(eDesc, 1);
    // Widgets created after Panel1 lie above it in the stacking order, so it is lifted to the top
    // to keep its buttons reachable.
    Panel1->raise();
    TranslateForm();
}

TFrmConnectItem::~TFrmConnectItem()
{
    // Done here because the combo boxes are child widgets and still exist; QWidget's destructor
    // deletes them later.
    unbindPickers();
}

void TFrmConnectItem::unbindPickers()
{
    // Each field is let go before its list, so no picker is bound to a field while its list is
    // taken away. SetData binds in the reverse order, list first.
    eModel->SetField(nullptr);
    eModel->SetListSource(nullptr);
    eDialect->SetField(nullptr);
    eDialect->SetListSource(nullptr);
}

QString TFrmConnectItem::fieldText(const QString &aName) const
{
    // A missing item, a missing field and an empty value all give an empty string, so callers need
    // no null checks but cannot tell these cases apart.
    TKelItemObject *item = ItemData();
    TMavField *field = item ? item->GetFBN(aName) : nullptr;
    return field ? field->GetValue() : QString();
}

TKelDConnect *TFrmConnectItem::connectOf() const
{
    TKelItemObject *item = ItemData();
    // Null when there is no item, or when its "Connect" behaviour is missing or of another class.
    return item ? dynamic_cast<TKelDConnect *>(item->GetCBN(QStringLiteral("Connect"))) : nullptr;
}

void TFrmConnectItem::SetData(TKelObject *aObject)
{
    // The pickers let go of the old item's fields and lists before the base class switches to the
    // new object.
    unbindPickers();
    TKelFItemViewer::SetData(aObject);
    TKelItemObject *item = ItemData();
    if (!item) {
        // Without an item connectOf() gives null, so the button falls back to "Connect".
        SetConnectButton();
        return;
    }
    // The dialects are shared by the whole library, while the models come from the "ConnectList"
    // behaviour of the item's owner. Either list may be null, and the picker is then given no
    // list.
    TKelListObject *dialects =
        LibraryList ? LibraryList->Projects.GetProject(QStringLiteral("dialects")) : nullptr;
    TKelListObject *models = nullptr;
    if (TKelObject *parent = item->Owner)
        if (auto *list = dynamic_cast<TKelDConnectList *>(parent->GetCBN(QStringLiteral("ConnectList"))))
            models = list->GetModels();

    eConnection->SetField(item->GetFBN(QStringLiteral("coname")));
    eModel->SetListSource(models);
    eModel->SetField(item->GetFBN(QStringLiteral("model")));
    eDialect->SetListSource(dialects);
    eDialect->SetField(item->GetFBN(QStringLiteral("dialect")));
    eAlias->SetField(item->GetFBN(QStringLiteral("alias")));
    eLogin->SetField(item->GetFBN(QStringLiteral("login")));
    ePasswd->SetField(item->GetFBN(QStringLiteral("passwd")));
    eConopn->SetField(item->GetFBN(QStringLiteral("conopn")));
    eConLoginPrompt->SetField(item->GetFBN(QStringLiteral("conopn")));
    eParams->SetField(item->GetFBN(QStringLiteral("params")));
    eDesc->SetField(item->GetFBN(QStringLiteral("descpt")));
    // The model of a connection is chosen once, while it is new.
    eModel->setEnabled(fieldText(QStringLiteral("model")).trimmed().isEmpty());
    // Comes last because it reads the connection behaviour of the item just set.
    SetConnectButton();
}

void TFrmConnectItem::MyCloseForm()
{
    // Must precede the base class's closing, after which the item and the lists may no longer be
    // there.
    unbindPickers();
    TKelFItemViewer::MyCloseForm();
}

TKelItemObject *TFrmConnectItem::modelEntry() const
{
    TKelItemObject *item = ItemData();
    TKelObject *parent = item ? item->Owner : nullptr;
    auto *list =
        parent ? dynamic_cast<TKelDConnectList *>(parent->GetCBN(QStringLiteral("ConnectList"))) : nullptr;
    TKelListObject *models = list ? list->GetModels() : nullptr;
    const QString model = fieldText(QStringLiteral("model")).trimmed();
    // Follows the same path to the models as SetData. No owner, no model list or no chosen model
    // ends in null, which callers have to expect.
    return models && !model.isEmpty() ? models->Find(QStringLiteral("name"), model) : nullptr;
}

void TFrmConnectItem::setAlias(const QString &aAlias)
{
    // Writes to the connection's field and not to the edit line. SetString is used because
    // SetValue, as the login prompt uses it, gives no change notice.
    if (TKelItemObject *item = ItemData())
        if (TMavField *alias = item->GetFBN(QStringLiteral("alias")))
            alias->SetString(aAlias);
}

void TFrmConnectItem::actGenAliasExecute()
{
    TKelItemObject *entry = modelEntry();
    // Until a model is chosen there is no way to tell which editor fits, so the button does
    // nothing.
    if (!entry)
        return;
    const TMavField *editorField = entry->GetFBN(QStringLiteral("editor"));
    const QString editor = editorField ? editorField->GetValue() : QString();
    // The comparison is exact. A value other than the four keywords is taken as a file mask and
    // goes to bFileClick.
    if (editor == QStringLiteral("MYSQL"))
        bMySQLClick();
    else if (editor == QStringLiteral("ADO"))
        bADOClick();
    else if (editor == QStringLiteral("BDE"))
        bBDEClick();
    else if (editor == QStringLiteral("DIR"))
        bDIRClick();
    else
        bFileClick();
}

void TFrmConnectItem::bADOClick()
{
    QPointer<TFrmDetailADO> form = new TFrmDetailADO(this); // frees itself when it closes
    // With no model chosen, the dialog keeps its own default, "ADO".
    if (const QString model = fieldText(QStringLiteral("model")).trimmed(); !model.isEmpty())
        form->Model = model;
    // Login and password are handed over for the dialog's Test button; only the connection string
    // comes back.
    form->Login = fieldText(QStringLiteral("login"));
    form->Password = fieldText(QStringLiteral("passwd"));
    form->SetConnectionString(fieldText(QStringLiteral("alias")));
    // The dialog is closed by now but is freed only when control returns to the event loop, so its
    // text can still be read if the pointer is set.
    if (showDialog(form) == mrOk && form)
        setAlias(form->GetConnectionString());
    // The closed dialog lives on until the event loop frees it, so the password is wiped at once,
    // whatever the answer was.
    if (form)
        form->Password.clear();
}

void TFrmConnectItem::bBDEClick()
{
    QPointer<TFrmDetailBDE> form = new TFrmDetailBDE(this); // frees itself when it closes
    // The combo box is editable, so an alias missing from the list still appears in its edit line.
    form->eAlias->setCurrentText(fieldText(QStringLiteral("alias")));
    if (showDialog(form) == mrOk && form)
        setAlias(form->eAlias->currentText());
}

void TFrmConnectItem::bDIRClick()
{
    const QString directory = SelectNetDirectory(
        KelTextOr(QStringLiteral("kelfwiconnect.database_directory"), QStringLiteral("Database directory")));
    // An empty result means no directory was chosen, and the old alias stays.
    if (!directory.isEmpty())
        setAlias(directory);
}

void TFrmConnectItem::bFileClick()
{
    TKelItemObject *entry = modelEntry();
    const TMavField *editorField = entry ? entry->GetFBN(QStringLiteral("editor")) : nullptr;
    const QString editor = editorField ? editorField->GetValue() : QString();
    TFileDialogRequest request;
    request.kind = TFileDialogRequest::OpenFile;
    // The mask serves as both description and pattern: "*.db" gives the filter "*.db|*.db".
    request.filter = editor + QLatin1Char('|') + editor;
    // Cuts the two characters "*." off, so "*.db" gives the extension "db"; a value without that
    // start is used whole.
    request.defaultExt = editor.startsWith(QStringLiteral("*.")) ? editor.mid(2) : editor;
    const QString file = RunFileDialog(request);
    if (!file.isEmpty())
        setAlias(file);
}

void TFrmConnectItem::bMySQLClick()
{
    QPointer<TFrmDetailMySQL> form = new TFrmDetailMySQL(this); // frees itself when it closes
    form->SetAlias(fieldText(QStringLiteral("alias")));
    // Anything but OK leaves the stored alias untouched.
    if (showDialog(form) == mrOk && form)
        setAlias(form->GetAlias());
}

void TFrmConnectItem::SetConnectButton()
{
    TKelDConnect *connect = connectOf();
    // A missing behaviour counts as not connected. The value is kept for the button's handler, so
    // this must run after each change of the connection made here.
    m_connected = connect && connect->GetConnected();
    actTestConnection->setText(
        m_connected ? KelTextOr(QStringLiteral("kelfwiconnect.disconnect"), QStringLiteral("Disconnect"))
                    : KelTextOr(QStringLiteral("kelfwiconnect.connect"), QStringLiteral("Connect")));
}

void TFrmConnectItem::bConnect()
{
    // Connecting can show the login prompt, whose modal loop runs events, and these may destroy
    // this page. The guarded pointer tells whether members may still be used afterwards.
    const QPointer<TFrmConnectItem> self(this);
    try {
        if (TKelDConnect *connect = connectOf())
            connect->GetConnect();
    } catch (const std::exception &e) {
        ErrRaise(KelLiteType::Connect, moduleName, QStringLiteral("connection_failed"),
                 QString::fromUtf8(e.what()), {ttError});
    }
    // Asks for the state again instead of assuming success, since a cancelled login or a failure
    // can leave the connection closed.
    if (self)
        SetConnectButton();
}

void TFrmConnectItem::bDisconnect()
{
    const QPointer<TFrmConnectItem> self(this); // see bConnect
    // The behaviour is looked up again at the click, not remembered from SetData.
    if (TKelDConnect *connect = connectOf())
        connect->SetConnected(false);
    if (self)
        SetConnectButton();
}

TKelVConnectItem::TKelVConnectItem()
{
    SetName(QStringLiteral("ConnectItem"));
    // Ties this view to connections, the object type the page can edit.
    TypeObject = KelLiteType::Connect;
    Icon = KelFrmLiteIcon(QStyle::SP_ComputerIcon);
}

TKelFViewer *TKelVConnectItem::CreateView(QWidget *aOwner, TKelObject *aObject)
{
    auto *form = new TFrmConnectItem(aOwner); // owned by aOwner
    // Bound before it is returned, so the caller gets a page that already shows the connection.
    form->SetData(aObject);
    return form;
}

void KelRegisterConnectItem(TKelHandle aHandle, const QString &aName)
{
    RegisterViewClass<TKelVConnectItem>(aHandle, aName);
}

// Number 210 places this page after the connection list (200) and before the directory page (220).
KEL_FRMLITE_UNIT(210, KelRegisterConnectItem);
