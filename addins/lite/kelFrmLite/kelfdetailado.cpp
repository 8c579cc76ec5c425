// The connection-string editor of ADO connections.
#include "kelfdetailado.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "codes.h"
#include "keluservices.h"
#include "olog.h"
#include "rtl.h"
#include "tbmodal.h"
#include "udbado.h"
#include "udbbde.h"

// Edits an ADO connection string through a free text line and three pickers that mirror its
// DRIVER, DSN and DATABASE attributes. SetConnectionString fills the pickers from the text; after
// that a user's choice goes through setAttribute, which rewrites one attribute and leaves the rest
// of the string to the ADO helpers. The text line is the one source of the result:
// GetConnectionString, Test and the next attribute change all start from it. The caller sets
// Model, Login and Password before Test can use them, then reads the string after ShowModal.
TFrmDetailADO *FrmDetailADO = nullptr;

namespace
{

// Selects the entry of the text, adding it when the list does not hold it; the empty entry for "".
void selectEntry(QComboBox *aCombo, const QString &aText)
{
    // MatchFixedString ignores case, so a string that says "sqlite3" selects a listed "SQLite3"
    // instead of adding a second entry.
    int index = aCombo->findText(aText, Qt::MatchFixedString);
    if (index < 0) {
        aCombo->addItem(aText);
        index = aCombo->count() - 1;
    }
    aCombo->setCurrentIndex(index);
}

} // namespace

TFrmDetailADO::TFrmDetailADO(QWidget *aOwner) : TFrmLanguage(aOwner, Qt::Dialog)
{
    setObjectName(QStringLiteral("FrmDetailADO"));
    setWindowTitle(QStringLiteral("Connection String"));
    FrmDetailADO = this;

    auto label = [this](const char *aName, const char *aText) {
        auto *l = new QLabel(QString::fromLatin1(aText), this);
        l->setObjectName(QString::fromLatin1(aName));
        return l;
    };
    auto button = [this](const char *aName, const char *aText) {
        auto *b = new QPushButton(QString::fromLatin1(aText), this);
        b->setObjectName(QString::fromLatin1(aName));
        // Push buttons in a QDialog are auto-default unless told otherwise, and a focused one
        // would then take Enter away from OK.
        b->setAutoDefault(false);
        return b;
    };
    lConnectionString = label("lConnectionString", "Connection String:");
    eConnectionString = new QLineEdit(this);
    eConnectionString->setObjectName(QStringLiteral("eConnectionString"));
    eConnectionString->setMinimumWidth(360);
    lDriver = label("lDriver", "ODBC Driver:");
    eDriver = new QComboBox(this);
    eDriver->setObjectName(QStringLiteral("eDriver"));
    lDsn = label("lDsn", "Data Source Name:");
    eDsn = new QComboBox(this);
    eDsn->setObjectName(QStringLiteral("eDsn"));
    lDatabase = label("lDatabase", "Database:");
    eDatabase = new QLineEdit(this);
    eDatabase->setObjectName(QStringLiteral("eDatabase"));
    bDatabase = button("bDatabase", "...");
    bTest = button("bTest", "Test");
    bOk = button("bOk", "OK");
    bOk->setDefault(true);
    bCancel = button("bCancel", "Cancel");
    lConnectionString->setBuddy(eConnectionString);
    lDriver->setBuddy(eDriver);
    lDsn->setBuddy(eDsn);
    lDatabase->setBuddy(eDatabase);

    // The empty entry must stay at index 0: eDriverChange and eDsnChange select that index to
    // blank the other picker.
    eDriver->addItem(QString());
    eDriver->addItems(OdbcDriverNames());
    eDsn->addItem(QString());
    eDsn->addItems(BdeAliasNames());

    auto *grid = new QGridLayout;
    grid->addWidget(lConnectionString, 0, 0);
    grid->addWidget(eConnectionString, 0, 1, 1, 2);
    grid->addWidget(lDriver, 1, 0);
    grid->addWidget(eDriver, 1, 1, 1, 2);
    grid->addWidget(lDsn, 2, 0);
    grid->addWidget(eDsn, 2, 1, 1, 2);
    grid->addWidget(lDatabase, 3, 0);
    grid->addWidget(eDatabase, 3, 1);
    grid->addWidget(bDatabase, 3, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(bTest);
    buttons->addStretch(1);
    buttons->addWidget(bOk);
    buttons->addWidget(bCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    // activated and textEdited fire for the user's actions, not for setCurrentIndex or setText. So
    // blanking the other picker from a handler does not start that picker's handler in turn.
    connect(eDriver, &QComboBox::activated, this, [this] { eDriverChange(); });
    connect(eDsn, &QComboBox::activated, this, [this] { eDsnChange(); });
    connect(eDatabase, &QLineEdit::textEdited, this, [this] { eDatabaseChange(); });
    connect(bDatabase, &QPushButton::clicked, this, [this] { bDatabaseClick(); });
    connect(bTest, &QPushButton::clicked, this, [this] { bTestClick(); });
    connect(bOk, &QPushButton::clicked, this, [this] { bOkClick(); });
    TbEnterClicks(this, bOk);
    connect(bCancel, &QPushButton::clicked, this, [this] { bCancelClick(); });
    TranslateForm();
}

TFrmDetailADO::~TFrmDetailADO()
{
    // A dialog created later has already put itself into the pointer, and destroying the older one
    // must not clear it.
    if (FrmDetailADO == this)
        FrmDetailADO = nullptr;
}

void TFrmDetailADO::SetConnectionString(const QString &aText)
{
    eConnectionString->setText(aText);
    QString driver, dsn, database;
    try {
        driver = AdoStringAttribute(aText, QStringLiteral("DRIVER"));
        dsn = AdoStringAttribute(aText, QStringLiteral("DSN"));
        database = AdoStringAttribute(aText, QStringLiteral("DATABASE"));
    } catch (const Exception &) {
        // A string the user typed by hand: the pickers stay empty, the text stays as it is.
    }
    // While this is set, setAttribute returns at once, so filling the pickers cannot rewrite the
    // text that was just put in.
    m_filling = true;
    selectEntry(eDriver, driver);
    selectEntry(eDsn, dsn);
    eDatabase->setText(database);
    m_filling = false;
}

QString TFrmDetailADO::GetConnectionString() const
{
    // Surrounding blanks are dropped here, and so also for Test and for the string that
    // setAttribute works on.
    return eConnectionString->text().trimmed();
}

void TFrmDetailADO::setAttribute(const QString &aKey, const QString &aValue, const QString &aDrop)
{
    if (m_filling)
        return;
    try {
        QString text = AdoSetStringAttribute(GetConnectionString(), aKey, aValue);
        // The competing attribute goes only when a real value was chosen. Picking a driver drops
        // DSN, but picking the empty driver entry leaves an existing DSN alone.
        if (!aDrop.isEmpty() && !aValue.isEmpty())
            text = AdoSetStringAttribute(text, aDrop, QString());
        // Reached only when both changes succeeded; an exception from either leaves the line as
        // the user had it.
        eConnectionString->setText(text);
    } catch (const Exception &e) {
        KelShowMessage(e.Message());
    }
}

void TFrmDetailADO::eDriverChange()
{
    setAttribute(QStringLiteral("DRIVER"), eDriver->currentText(), QStringLiteral("DSN"));
    // Keeps the pickers in step with the string, from which setAttribute has been asked to drop
    // DSN.
    if (!eDriver->currentText().isEmpty())
        eDsn->setCurrentIndex(0);
}

void TFrmDetailADO::eDsnChange()
{
    setAttribute(QStringLiteral("DSN"), eDsn->currentText(), QStringLiteral("DRIVER"));
    if (!eDsn->currentText().isEmpty())
        eDriver->setCurrentIndex(0);
}

void TFrmDetailADO::eDatabaseChange()
{
    setAttribute(QStringLiteral("DATABASE"), eDatabase->text().trimmed());
}

void TFrmDetailADO::bDatabaseClick()
{
    TFileDialogRequest request;
    request.kind = TFileDialogRequest::OpenFile;
    request.title = KelTextOr(QStringLiteral("dbfado.database_file"), QStringLiteral("Database file"));
    request.filter = QStringLiteral("*.*|*");
    const QString file = RunFileDialog(request);
    // An empty name means no file was chosen, and the present database stays.
    if (file.isEmpty())
        return;
    eDatabase->setText(file);
    // setText does not emit textEdited, so the attribute has to be updated by hand.
    eDatabaseChange();
}

void TFrmDetailADO::bTestClick()
{
    const QString text = GetConnectionString();
    try {
        // Uses the text as it stands in the line, including changes not yet confirmed with OK.
        std::unique_ptr<TMavDBModel> model = OpenDbModel(Model, text, Login, Password);
        // Closed before the message box opens, so the connection is not held while the user reads
        // it.
        model->Close();
        KelShowMessage(
            KelTextOr(QStringLiteral("dbfado.test_succeeded"), QStringLiteral("Test connection succeeded.")));
    } catch (const std::exception &e) {
        // A driver's error may quote the connection string, so the text goes through HidePasswords
        // before it is shown.
        KelShowMessage(
            KelTextOr(QStringLiteral("dbfado.test_failed"), QStringLiteral("Test connection failed:")) +
            QLatin1Char('\n') + HidePasswords(QString::fromUtf8(e.what()), Password));
    }
}

TModalResult TFrmDetailADO::ShowModal()
{
    return KelShowModal(this, ModalResult);
}

void TFrmDetailADO::bOkClick()
{
    // Set before close(), so the answer is in place by the time the window closes.
    ModalResult = mrOk;
    close();
}

void TFrmDetailADO::bCancelClick()
{
    ModalResult = mrCancel;
    close();
}
