// Unit olog of tb_nonvisual: TMavLog, a line list that records database operations in a text
// file beside a given file, each entry stamped with the date and time and the kind of operation.
#pragma once

#include <QString>

#include "rtl.h"

enum TMavLogType { lt_none, lt_dbselect, lt_dbinsert, lt_dbdelete, lt_dbupdate };

class TMavLog : public TStringList
{
public:
    // The log file is fileName with its extension replaced by ".log"; its lines are loaded.
    explicit TMavLog(const QString &fileName);
    ~TMavLog(); // saves; a failure here is swallowed
    TMavLog(const TMavLog &) = delete;
    TMavLog &operator=(const TMavLog &) = delete;

    // Appends "<date and time><kind> - <text>" and saves at once (EInOutError when the file
    // cannot be written). Passwords (every form HidePasswords knows) are logged as
    // "***".
    void addlog(TMavLogType logType, const QString &text);
    void load(); // a missing file gives an empty list
    void save();
    QString LogFileName() const { return m_logFileName; }

private:
    QString m_logFileName;
};

// Passwords replaced by "***": PASSWORD=, PASSWD=, PWD=, PASSWORD('x'), IDENTIFIED BY 'x', ...
QString HidePasswords(const QString &text);
// The same, and the password itself where the text repeats it (an engine's message); passwords
// shorter than 3 characters are left, as they would blank unrelated text.
QString HidePasswords(const QString &text, const QString &password);
