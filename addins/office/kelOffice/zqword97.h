// Unit zqword97 of kelOffice: Word documents for the add-in and scripts. There is no Word here:
// "starting Word" starts nothing, and every document is an Office Open XML document of the
// office layer. A document Word would leave open for the user is written under the temporary
// directory and handed to the desktop (OpenUrlHook).
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace office
{
class WordDocument;
}

class TFileWord;
class TWordTableList;

enum TWordProtectType { ptAtOnce, ptRevision, ptComments, ptFormFields };
enum TWordFormFieldType { ffInput, ffCheckBox, ffComboBox };

using TWordFieldError = std::function<void(TFileWord *Sender, QString aField)>;
using TWordField = std::function<void(TFileWord *Sender, QString aName, QString &aValue)>;
using TWordFieldList = std::function<void(TFileWord *Sender, QStringList *aFieldList)>;

// The "running Word": present after WordOpen; scripts see it only as not nil.
class TWordApplication
{
public:
    TWordApplication() = default;
    TWordApplication(const TWordApplication &) = delete;
    TWordApplication &operator=(const TWordApplication &) = delete;
    ~TWordApplication();
};

// The document bound to a wrapper.
class TWordDocument
{
public:
    explicit TWordDocument(std::unique_ptr<office::WordDocument> aDocument);
    TWordDocument(const TWordDocument &) = delete;
    TWordDocument &operator=(const TWordDocument &) = delete;
    ~TWordDocument();
    std::unique_ptr<office::WordDocument> Document;
    QString SavedAs; // the file it was last saved to; empty while never saved
};

// One table of the bound document, by its index from 1. A script may make one on any list, nil
// or freed later: such a table answers every call with an error.
class TWordTable
{
public:
    explicit TWordTable(TWordTableList *aOwner);
    TWordTable(const TWordTable &) = delete;
    TWordTable &operator=(const TWordTable &) = delete;
    virtual ~TWordTable();

    int ID = 0;
    // The list it was made on; nil when there was none or it has been freed.
    TWordTableList *GetOwner() const;

    void AddRow();
    void DeleteRow(int aIndex);
    int RowCount();
    int ColumnCount();
    // Word's text: paragraphs joined by CR, ending in CR BEL.
    QString GetCellValue(int aRow, int aColumn);
    void SetCellValue(int aRow, int aColumn, const QString &aValue);
    bool GetCellVisible(int aRow, int aColumn);
    void SetCellVisible(int aRow, int aColumn, bool aValue);

private:
    office::WordDocument &document();
    TWordTableList *m_owner = nullptr; // not owned
    std::weak_ptr<const void> m_ownerAlive;
};

// The table wrappers of the bound document; owns them. A script may make one on any wrapper,
// nil or freed later: such a list answers every call with an error.
class TWordTableList
{
public:
    explicit TWordTableList(TFileWord *aOwner);
    TWordTableList(const TWordTableList &) = delete;
    TWordTableList &operator=(const TWordTableList &) = delete;
    virtual ~TWordTableList();

    // The wrapper it was made on; nil when there was none or it has been freed.
    TFileWord *GetOwner() const;
    // The wrapper it was made on; EOfficeError when there is none.
    TFileWord &Word() const;
    // Expires when the list is freed.
    std::weak_ptr<const void> Liveness() const { return m_alive; }

    virtual void Clear();
    // The wrapper of that ID, made on first use; a table the document lacks is an error.
    TWordTable *GetTable(int aIndex);
    int TableCount();
    int Count() const { return int(m_items.size()); }

private:
    std::vector<std::unique_ptr<TWordTable>> m_items;
    TFileWord *m_owner = nullptr; // not owned
    std::weak_ptr<const void> m_ownerAlive;
    std::shared_ptr<const void> m_alive = std::make_shared<int>(0);
};

class TFileWord
{
public:
    TFileWord();
    // Discards a bound document that was never saved.
    virtual ~TFileWord();
    TFileWord(const TFileWord &) = delete;
    TFileWord &operator=(const TFileWord &) = delete;

    TWordFieldError OnError;
    std::unique_ptr<TWordApplication> WA;
    std::unique_ptr<TWordDocument> WD;
    bool Visible = false; // kept for scripts; nothing reads it
    const QString Template = QStringLiteral("normal.dot");
    std::unique_ptr<TWordTableList> Tables;

    virtual void WordOpen();
    // Forgets the bound document (unsaved changes are lost, as when Word quits without
    // saving) and the application. Never throws.
    virtual void WordClose();

    // A new document from the blank template; a bound document is handed to the user first.
    void DocumentNew();
    // A new document based on the file (WordDir in front); the file is never changed. Answers
    // the empty text.
    QString DocumentOpen(const QString &aFileName);
    // Saves the bound document as .docx under that name (WordDir in front).
    void DocumentSave(const QString &aFileName);
    // Saving a document never saved asks for a name first; then the document is unbound.
    void DocumentClose(bool aSave);
    void AddText(const QString &aText);
    void AddFormFieldInput(const QString &aName);
    void AddFormFieldCheckBox(const QString &aName);
    void AddFormFieldComboBox(const QString &aName, const QStringList &aItems);
    // Sets a form field's result by name; any failure goes to OnError (nothing else is told).
    void SetField(const QString &aFieldName, const QString &aValue);
    void LockDocument(TWordProtectType aType);
    // Writes the document as for the user and hands it to the mail program with the address.
    void SendMail(const QString &aTo);
    void Preview() {}
    TWordTableList *GetTables() { return Tables.get(); }

    // Ends in "/" when not empty; stored paths may hold "\".
    QString GetWordDir();
    void SetWordDir(const QString &aDir) { m_wordDir = aDir; }

    // Hands the bound document to the user: written under the temporary directory as a new
    // .docx and opened by the desktop (a message names the file when nothing opens it).
    // Answers the file written; empty without a document.
    QString ShowDocument();
    // The bound document; EOfficeError when there is none.
    office::WordDocument &Document();
    // Expires when the wrapper is freed.
    std::weak_ptr<const void> Liveness() const { return m_alive; }

protected:
    // The file name as Word would take it: WordDir in front, "\" as "/".
    QString fullName(const QString &aFileName);
    // Writes the bound document under the temporary directory; answers the file.
    QString writeTemporary();

private:
    void bind(std::unique_ptr<office::WordDocument> aDocument);
    QString m_wordDir;
    std::shared_ptr<const void> m_alive = std::make_shared<int>(0);
};

class TAdvFileWord : public TFileWord
{
public:
    TWordField OnField;
    // Every form field of the document, in order: OnField may change the value, which becomes
    // the field's result. Nothing happens without OnField.
    virtual void Execute();
};

// Runs the mail program (xdg-email) with its arguments; the program replaces it in tests.
// Throws when it cannot be run.
extern std::function<void(const QString &aProgram, const QStringList &aArguments)> WordMailHook;
