// Language texts of Kelbase: the language files "*.lng" that hold every user-visible text under a
// dotted key, and TFrmLanguage, the base of every form, whose texts come from those files.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <vector>

#include "rtlstream.h"

// One language file: "key=value" lines, keys compared without case. The file is read as UTF-8
// when valid, else as Windows-1250, and written back in the encoding and with the CR LF line ends
// it is kept in.
class TKelLanguage : public TStringList
{
public:
    TKelLanguage();
    // Writes the file back when modified; a failure is reported through the log, never thrown.
    ~TKelLanguage();

    QString FileName;
    bool Modified = false;
    QStringList ReadForms; // form names whose texts were collected in this run

    // Reads FileName; throws EInOutError when the file cannot be read.
    void Load();
    // Writes the file when modified (sorted when its "Sorted" value is exactly "True"); throws
    // EInOutError when it cannot be written, and then stays modified.
    void Save();
    // The raw value stored under the key, empty when absent.
    QString GetText(const QString &aKey) const;
    // Stores aKey=aValue unless the file already has a non-empty value under aKey. An empty value
    // stores nothing but still marks the file modified.
    void AddLang(const QString &aKey, const QString &aValue);
    bool IsLoaded(const QString &aFormName) const;
    // Collects the form's design texts (caption, and the text properties of its named children).
    void ReadFromForm(QWidget *aForm);
    // Puts the file's texts onto the form and its named children.
    void WriteToForm(QWidget *aForm);

    // Saves and, when that fails, reports the failure through the log; answers success.
    bool SaveReporting();
};

// The loaded language files, in load order.
class TKelLanguageList
{
public:
    TKelLanguageList();
    ~TKelLanguageList(); // Clear
    TKelLanguageList(const TKelLanguageList &) = delete;
    TKelLanguageList &operator=(const TKelLanguageList &) = delete;

    // Loads every "*.lng" of the directory, by name. A file that cannot be read is logged and
    // left out.
    void LoadAll(const QString &aDirectory);
    // The text of a dotted key: the first non-empty value among the files, its comment cut and its
    // "/n" escapes decoded. A key no file holds gives the empty text and marks the file of its
    // unit prefix modified.
    QString GetText(const QString &aKey);
    // The file that owns a unit or form name; the first file when none does; nil without files.
    TKelLanguage *LangByObject(const QString &aName);
    TKelLanguage *GetLanguage(int i) const;
    int Count() const { return int(m_items.size()); }
    // Frees every file, writing the modified ones back (failures are logged).
    void Clear();

private:
    std::vector<std::unique_ptr<TKelLanguage>> m_items;
};

// A stored value as GetText returns it: a "//" comment that starts the text or follows white space
// is cut, the rest trimmed, and the "/n" escapes decoded.
QString KelLanguageValue(const QString &aStored);

// Base of every form. Forms are built in code, so a form calls TranslateForm() at the end of its
// constructor, once its named children exist; a form created before the settings object exists
// keeps its design texts.
class TFrmLanguage : public QWidget
{
    Q_OBJECT
public:
    explicit TFrmLanguage(QWidget *aOwner = nullptr, Qt::WindowFlags flags = Qt::Window);

    // The form's object name, without a "_n" instance suffix (FrmTreeList_2 gives FrmTreeList).
    QString GetMainName() const;
    // Collects the texts on the first creation of this form in a run, then applies them.
    void TranslateForm();
    // Closes the form, which frees itself.
    void FormClose();
};
