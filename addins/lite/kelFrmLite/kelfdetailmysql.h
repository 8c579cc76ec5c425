// Unit dbfmysql of kelFrmLite: the "MySQL Connection" dialog of the connection editor. A MySQL
// alias is "host;port;database;", the form the native MySQL model reads.
#pragma once

#include "kelflangform.h"
#include "kelfview.h"

class QLabel;
class QLineEdit;
class QPushButton;

class TFrmDetailMySQL : public TFrmLanguage
{
    Q_OBJECT
public:
    // FrmDetailMySQL holds the dialog while it exists.
    explicit TFrmDetailMySQL(QWidget *aOwner = nullptr);
    ~TFrmDetailMySQL() override;

    QLabel *Label1 = nullptr; // "Host Name:"
    QLabel *Label2 = nullptr; // "DataBase:"
    QLabel *Label3 = nullptr; // "Port:"
    QLineEdit *eHost = nullptr;
    QLineEdit *eDatabase = nullptr;
    QLineEdit *ePort = nullptr;
    QPushButton *bOk = nullptr;     // "&OK", mrOk
    QPushButton *bCancel = nullptr; // "&Cancel", mrCancel
    TModalResult ModalResult = mrNone;

    // Splits the alias at semicolons and blanks, skipping empty words: the first word is the
    // host, the second the port, the third the database.
    void SetAlias(const QString &aAlias);
    // Host, port and database, each followed by a semicolon.
    QString GetAlias() const;

    // Shows the dialog modally (KelShowModal). It frees itself on close, once the caller has
    // returned to the event loop: read the edits before that.
    TModalResult ShowModal();
    void bOkClick();
    void bCancelClick();
};

// The MySQL dialog while it exists; nil otherwise.
extern TFrmDetailMySQL *FrmDetailMySQL;
