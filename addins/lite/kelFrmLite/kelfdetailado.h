// Unit dbfado of kelFrmLite: the connection-string editor of ADO connections. The string goes
// to an ODBC driver, so the dialog offers unixODBC's drivers and data source names and a
// database file, and builds the string from what is chosen; "Test" opens the string and says
// whether it worked or what the driver answered.
#pragma once

#include "kelflangform.h"
#include "kelfview.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TFrmDetailADO : public TFrmLanguage
{
    Q_OBJECT
public:
    // FrmDetailADO holds the dialog while it exists.
    explicit TFrmDetailADO(QWidget *aOwner = nullptr);
    ~TFrmDetailADO() override;

    QLabel *lConnectionString = nullptr; // "Connection String:"
    QLineEdit *eConnectionString = nullptr;
    QLabel *lDriver = nullptr;    // "ODBC Driver:"
    QComboBox *eDriver = nullptr; // the drivers; the first entry is empty
    QLabel *lDsn = nullptr;       // "Data Source Name:"
    QComboBox *eDsn = nullptr;    // the data source names; the first entry is empty
    QLabel *lDatabase = nullptr;  // "Database:"
    QLineEdit *eDatabase = nullptr;
    QPushButton *bDatabase = nullptr; // "..." picks a database file
    QPushButton *bTest = nullptr;     // "Test"
    QPushButton *bOk = nullptr;       // default, mrOk
    QPushButton *bCancel = nullptr;   // mrCancel
    TModalResult ModalResult = mrNone;

    // What "Test" opens the string with: the connection's model and credentials. The password
    // is never shown or logged.
    QString Model = QStringLiteral("ADO");
    QString Login;
    QString Password;

    // The string, and the pickers set from its DRIVER, DSN and DATABASE attributes.
    void SetConnectionString(const QString &aText);
    QString GetConnectionString() const;

    // A driver chosen: DRIVER is set and DSN removed (a string names one or the other).
    void eDriverChange();
    // A data source chosen: DSN is set and DRIVER removed.
    void eDsnChange();
    // The database edited: DATABASE is set (removed when empty).
    void eDatabaseChange();
    // The file dialog for the database file; a chosen file becomes the database.
    void bDatabaseClick();
    // Opens the string and tells the user, in a message box, that it worked or the driver's
    // error (passwords hidden). The connection is closed again at once.
    void bTestClick();

    // Shows the dialog modally (KelShowModal). It frees itself on close, once the caller has
    // returned to the event loop: read the string before that.
    TModalResult ShowModal();
    void bOkClick();
    void bCancelClick();

private:
    // Sets one attribute of the string; a string that cannot be parsed is reported and kept.
    void setAttribute(const QString &aKey, const QString &aValue, const QString &aDrop = {});
    bool m_filling = false;
};

// The connection-string dialog while it exists; nil otherwise.
extern TFrmDetailADO *FrmDetailADO;
