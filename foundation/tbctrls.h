// Unit tbctrls of tb_nonvisual: fills templates. A copy of the template lines is made in which
// every placeholder between two delimiters ("%FIELDNAME%") is replaced by its value; the base
// asks a handler, TTbConstReplace looks in a fixed word table (the DDL generators fill
// "%FIELDNAME% INTEGER %NULL%" this way), TTbConstEasyReplace replaces the words anywhere.
#pragma once

#include <QString>
#include <functional>

#include "rtl.h"

// Receives the placeholder name in upper case and sets request to its value.
using TTbReplaceEvent = std::function<void(const QString &aEntryName, QString &Request)>;

class TTbReplaceObject
{
public:
    TTbReplaceObject() = default;
    virtual ~TTbReplaceObject() = default;
    TTbReplaceObject(const TTbReplaceObject &) = delete;
    TTbReplaceObject &operator=(const TTbReplaceObject &) = delete;

    // The value of a placeholder: the empty text, or what OnReplace answers.
    virtual QString FindReplace(const QString &name);
    // ResultLines gets one line per line of SourceLines, placeholders replaced; "%%" gives "%",
    // a placeholder left open at the end of the line is dropped. Values are not scanned again.
    virtual void Execute();

    TStringList ResultLines;
    TStringList SourceLines;
    QString Delimiter = QStringLiteral("%");
    TTbReplaceEvent OnReplace;
};

class TTbConstReplace : public TTbReplaceObject
{
public:
    // Appends the name (upper-cased) and its value; of duplicate names the first wins.
    void AddWord(const QString &name, const QString &value);
    // The value of the word equal to name without case, else OnReplace, else the empty text.
    QString FindReplace(const QString &name) override;

    TStringList Words;
    TStringList Values;
};

class TTbConstEasyReplace : public TTbConstReplace
{
public:
    // Replaces every occurrence of each word (without case, in the order of Words) in each line
    // by its value, without delimiters; OnReplace is not used.
    void Execute() override;
};
