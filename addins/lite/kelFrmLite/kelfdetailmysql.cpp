// The "MySQL Connection" dialog.
#include "kelfdetailmysql.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "codes.h"
#include "rtlformat.h"
#include "tbmodal.h"

// Edits a MySQL alias as three separate fields. The caller passes the stored alias to SetAlias,
// runs ShowModal and, on mrOk, takes the new text from GetAlias. The two must agree on the order
// host, port, database, which differs from the order of the rows on the form.
TFrmDetailMySQL *FrmDetailMySQL = nullptr;

TFrmDetailMySQL::TFrmDetailMySQL(QWidget *aOwner) : TFrmLanguage(aOwner, Qt::Dialog)
{
    setObjectName(QStringLiteral("FrmDetailMySQL"));
    setWindowTitle(QStringLiteral("MySQL Connection"));
    FrmDetailMySQL = this;

    auto label = [this](const char *aName, const char *aText) {
        auto *l = new QLabel(QString::fromLatin1(aText), this);
        l->setObjectName(QString::fromLatin1(aName));
        return l;
    };
    auto edit = [this](const char *aName) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(aName));
        return e;
    };
    Label1 = label("Label1", "Host Name:");
    Label2 = label("Label2", "DataBase:");
    Label3 = label("Label3", "Port:");
    eHost = edit("eHost");
    eDatabase = edit("eDatabase");
    ePort = edit("ePort");
    eHost->setMinimumWidth(200);
    Label1->setBuddy(eHost);
    Label2->setBuddy(eDatabase);
    Label3->setBuddy(ePort);
    bOk = new QPushButton(QStringLiteral("&OK"), this);
    bOk->setObjectName(QStringLiteral("bOk"));
    bOk->setDefault(true);
    bCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    bCancel->setAutoDefault(false);

    auto *grid = new QGridLayout;
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(eHost, 0, 1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(eDatabase, 1, 1);
    grid->addWidget(Label3, 2, 0);
    grid->addWidget(ePort, 2, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(bOk);
    buttons->addWidget(bCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    connect(bOk, &QPushButton::clicked, this, [this] { bOkClick(); });
    TbEnterClicks(this, bOk);
    connect(bCancel, &QPushButton::clicked, this, [this] { bCancelClick(); });
    TranslateForm();
}

TFrmDetailMySQL::~TFrmDetailMySQL()
{
    // A newer dialog may hold the pointer by now; then it stays.
    if (FrmDetailMySQL == this)
        FrmDetailMySQL = nullptr;
}

void TFrmDetailMySQL::SetAlias(const QString &aAlias)
{
    // With "db1;3306;shop;" word 1 gives the host "db1", word 2 the port "3306" and word 3 the
    // database "shop". A blank separates words just as a semicolon does.
    const QString delimiters = QStringLiteral("; ");
    eHost->setText(ExpandWord(aAlias, delimiters, 1));
    ePort->setText(ExpandWord(aAlias, delimiters, 2));
    eDatabase->setText(ExpandWord(aAlias, delimiters, 3));
}

QString TFrmDetailMySQL::GetAlias() const
{
    // Host " db1 ", port "3306" and database "shop" give "db1;3306;shop;". Trimming matters
    // because SetAlias treats a blank as a separator. The port is passed on as text, with no check
    // that it is a number.
    return Format(QStringLiteral("%s;%s;%s;"),
                  {eHost->text().trimmed(), ePort->text().trimmed(), eDatabase->text().trimmed()});
}

TModalResult TFrmDetailMySQL::ShowModal()
{
    return KelShowModal(this, ModalResult);
}

void TFrmDetailMySQL::bOkClick()
{
    // The answer is stored before the window closes.
    ModalResult = mrOk;
    close();
}

void TFrmDetailMySQL::bCancelClick()
{
    ModalResult = mrCancel;
    close();
}
