// Statements of the SQL models built with bound values: quoted column lists, WHERE conditions
// whose comparison, operator and bracket texts are checked, and the text that logs and errors show.
#pragma once

#include <QList>
#include <QStringList>
#include <QVariant>
#include <functional>

#include "olog.h"

class TMavDBModel;
class TMavField;
class TMavFields;
class TMavSelector;

// How a model's driver wants field values bound; each model keeps one.
struct BindStyle {
    enum class Booleans { Integer, Bool, Text };
    Booleans booleans = Booleans::Bool; // 1/0, true/false, or the stored text "1"/"0"
    bool typedNulls = false;            // a null carries its field's type (ODBC declares parameters by it)
    bool narrowIntegers = false;        // integers that fit bind as int
    bool dateTexts = false;             // dates and times bind as ISO texts
    bool exactDecimals = false;         // a number of more digits than a double keeps binds as its text
};

// A statement under construction: the text that runs (values as "?"), the text of logs and
// errors (names as given, values as ":name" or literals) and the bound values. Identifiers are
// quoted by the model's QuoteName; the model is not owned and must outlive the statement.
class BoundStatement
{
public:
    explicit BoundStatement(TMavDBModel *aModel, BindStyle aStyle = {});

    QStringList lines;      // executed, joined with line breaks
    QStringList shown;      // the same lines as logs and errors show them
    QList<QVariant> params; // in the order of the "?" marks

    void add(const QString &line, const QString &shownLine);
    QString sql() const;
    // The text of logs and messages on one line: inserts put a blank after each line, the others
    // a blank between lines where the line before does not end in one.
    QString text(bool insert = false) const;
    // Writes text() to the log, when there is one; lt_dbinsert takes the insert form.
    void log(TMavLog *aLog, TMavLogType aKind) const;

    // The value a field binds in this style; an empty stream binds a NULL typed as bytes.
    QVariant paramOf(TMavField *f) const;
    // The fields' names quoted and joined with ", "; fields of kft_none are left out, and "*"
    // stays as written where allowStar.
    QString quotedList(TMavFields *fields, bool allowStar) const;
    // Adds "WHERE ..." with each value bound; null fields compare with IS NULL / IS NOT NULL.
    // No line for a missing or empty list. EAbort for a comparison, operator or bracket text
    // outside the allowed ones; EConvertError from a value that does not convert.
    void addWhere(TMavFields *where);
    // Adds "UPDATE table SET ..." with every changed field of a kind below kft_none bound, less
    // those aSkip answers True for, then the WHERE of aWhere; without conditions "WHERE 1=1" when
    // aWhereAll, else no line (both update every row). Adds nothing and answers False when no
    // field is to be set. EConvertError from a value that does not convert; EAbort as addWhere.
    bool addUpdate(TMavFields *aFields, TMavFields *aWhere, const QString &aTable,
                   const std::function<bool(TMavField *)> &aSkip = {}, bool aWhereAll = true);
    // Adds a selector's statement: its own lines for a text select, else SELECT, FROM, WHERE,
    // GROUP BY and ORDER BY (ascending, or descending for a direction of 1) from its field lists.
    void addSelect(TMavSelector *aSelector);

    // The allowed texts, trimmed: "=", "<>", "!=", "<", ">", "<=", ">=", "[NOT] LIKE", "IS [NOT]".
    static QString checkedSymbol(TMavField *f);
    // "AND" or "OR", each optionally followed by "NOT".
    static QString checkedOperator(TMavField *f);
    // Only the bracket and blanks.
    static QString checkedBrackets(const QString &text, QChar bracket, TMavField *f);

private:
    TMavDBModel *m_model;
    BindStyle m_style;
};
