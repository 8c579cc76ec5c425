// Unit kelc_office of kelOffice: the Word classes declared and bound for scripts.
#include "kelc_office.h"

#include "zqword97.h"

using namespace kelscript;

// Describes the Word classes to the script engine, pairing each Pascal declaration, given as text,
// with a C++ lambda or member that carries it out. Lambdas fetch arguments from NativeCall by
// position, counted from 0, and hand results back through setResult, so a changed declaration
// needs the same change in its lambda. Types and bare class names come first because the fuller
// class declarations after them refer to them. The plug-in's constructor runs this function once
// on a new library and passes that library to its base class.
void SIRegister_ZqWord97(ScriptLibrary &aLibrary)
{
    aLibrary.addType(QStringLiteral("TWordFormFieldType"),
                     QStringLiteral("( FFINPUT, FFCHECKBOX, FFCOMBOBOX )"));
    // The order of the names matters: LOCKDOCUMENT receives the ordinal and casts it straight to
    // the C++ TWordProtectType, so PTATONCE arrives as 0 and PTFORMFIELDS as 3. Both enumerations
    // must keep the same order.
    aLibrary.addType(QStringLiteral("TWordProtectType"),
                     QStringLiteral("( PTATONCE, PTREVISION, PTCOMMENTS, PTFORMFIELDS )"));
    // The procedure types from here on give the signatures of event handlers; ONERROR below is
    // declared with this one.
    aLibrary.addType(QStringLiteral("TWordFieldError"),
                     QStringLiteral("Procedure ( SENDER : TFILEWORD; AFIELD : STRING)"));
    aLibrary.addType(QStringLiteral("TWordField"),
                     QStringLiteral("Procedure ( SENDER : TFILEWORD; ANAME : STRING; AVALUE : STRING)"));
    aLibrary.addType(QStringLiteral("TWordFieldList"),
                     QStringLiteral("Procedure ( SENDER : TFILEWORD; AFIELDLIST : TSTRINGS)"));
    // The classes refer to each other in a circle: a table's constructor takes the table list, the
    // list's constructor takes the file, and the file's TABLES property gives the list. Declaring
    // these two names now breaks the circle; both are declared again below with their C++ class,
    // under the same parent.
    aLibrary.addClass(QStringLiteral("TFILEWORD"), QStringLiteral("TOBJECT"));
    aLibrary.addClass(QStringLiteral("TWORDTABLELIST"), QStringLiteral("TLIST"));
    // What scripts see of the application and the document: that they are there.
    aLibrary.addClass<TWordApplication>(QStringLiteral("TWORDAPPLICATION"), QStringLiteral("TOBJECT"))
        .binding()
        .setAbstract();
    // The WA and WD properties of TFILEWORD answer objects of these two classes, so both must be
    // declared before it. Neither is given a constructor here.
    aLibrary.addClass<TWordDocument>(QStringLiteral("TWORDDOCUMENT"), QStringLiteral("TOBJECT"))
        .binding()
        .setAbstract();

    // OWNER is given a getter alone, so scripts can read it but not assign it, while ID is bound
    // straight to the data member. In the declaration of an indexed property the value's type
    // comes first and the index types follow: "STRING INTEGER INTEGER" is a string reached by two
    // integers.
    aLibrary.addClass<TWordTable>(QStringLiteral("TWORDTABLE"), QStringLiteral("TOBJECT"))
        .constructor(QStringLiteral("Constructor CREATE( AOWNER : TWORDTABLELIST)"),
                     [](NativeCall &c) { return new TWordTable(c.get<TWordTableList *>(0)); })
        .method(QStringLiteral("Procedure ADDROW"), [](TWordTable &t, NativeCall &) { t.AddRow(); })
        .method(QStringLiteral("Procedure DELETEROW( INDEX : INTEGER)"),
                [](TWordTable &t, NativeCall &c) { t.DeleteRow(int(c.toInt(0))); })
        .method(QStringLiteral("Function ROWCOUNT : INTEGER"),
                [](TWordTable &t, NativeCall &c) { c.setResult(t.RowCount()); })
        .method(QStringLiteral("Function COLUMNCOUNT : INTEGER"),
                [](TWordTable &t, NativeCall &c) { c.setResult(t.ColumnCount()); })
        .property(QStringLiteral("OWNER"), QStringLiteral("TWORDTABLELIST"),
                  [](TWordTable &t, NativeCall &c) { c.setResult(t.GetOwner()); })
        .field(QStringLiteral("ID"), QStringLiteral("INTEGER"), &TWordTable::ID)
        .property(
            QStringLiteral("CELLVALUE"), QStringLiteral("STRING INTEGER INTEGER"),
            [](TWordTable &t, NativeCall &c) {
                // A getter sees just the two indexes, at positions 0 and 1.
                c.setResult(t.GetCellValue(int(c.toInt(0)), int(c.toInt(1))));
            },
            [](TWordTable &t, NativeCall &c) {
                // A setter gets the indexes first and the new value after them: CELLVALUE[2, 3] :=
                // 'x' arrives as 2, 3 and 'x' at positions 0, 1 and 2.
                t.SetCellValue(int(c.toInt(0)), int(c.toInt(1)), c.toString(2));
            })
        .property(
            QStringLiteral("CELLVISIBLE"), QStringLiteral("BOOLEAN INTEGER INTEGER"),
            [](TWordTable &t, NativeCall &c) {
                c.setResult(t.GetCellVisible(int(c.toInt(0)), int(c.toInt(1))));
            },
            [](TWordTable &t, NativeCall &c) {
                // Same positions as for CELLVALUE, with the value at position 2 read as a boolean.
                t.SetCellVisible(int(c.toInt(0)), int(c.toInt(1)), c.toBool(2));
            });

    // Completes the name declared above with its C++ class. TABLE takes one index, which is passed
    // on to GetTable with no range check at this level.
    aLibrary.addClass<TWordTableList>(QStringLiteral("TWORDTABLELIST"), QStringLiteral("TLIST"))
        .constructor(QStringLiteral("Constructor CREATE( AOWNER : TFILEWORD)"),
                     [](NativeCall &c) { return new TWordTableList(c.get<TFileWord *>(0)); })
        .method(QStringLiteral("Function TABLECOUNT : INTEGER"),
                [](TWordTableList &l, NativeCall &c) { c.setResult(l.TableCount()); })
        .property(QStringLiteral("OWNER"), QStringLiteral("TFILEWORD"),
                  [](TWordTableList &l, NativeCall &c) { c.setResult(l.GetOwner()); })
        .property(QStringLiteral("TABLE"), QStringLiteral("TWORDTABLE INTEGER"),
                  [](TWordTableList &l, NativeCall &c) { c.setResult(l.GetTable(int(c.toInt(0)))); });

    // WA, WD and TABLES hand out the raw pointer of a smart pointer that the C++ object goes on
    // holding, so a script borrows these objects and must not use them after their TFILEWORD is
    // gone. They have no setter, unlike WORDDIR. In SETFIELD the two names share one type but are
    // still two arguments, at positions 0 and 1.
    aLibrary.addClass<TFileWord>(QStringLiteral("TFILEWORD"), QStringLiteral("TOBJECT"))
        .constructor(QStringLiteral("Constructor CREATE"), [](NativeCall &) { return new TFileWord(); })
        .method(QStringLiteral("Function DOCUMENTOPEN( AFILENAME : STRING) : STRING"),
                [](TFileWord &w, NativeCall &c) { c.setResult(w.DocumentOpen(c.toString(0))); })
        .method(QStringLiteral("Procedure DOCUMENTNEW"), [](TFileWord &w, NativeCall &) { w.DocumentNew(); })
        .method(QStringLiteral("Procedure DOCUMENTSAVE( AFILENAME : STRING)"),
                [](TFileWord &w, NativeCall &c) { w.DocumentSave(c.toString(0)); })
        .method(QStringLiteral("Procedure DOCUMENTCLOSE( SAVE : BOOLEAN)"),
                [](TFileWord &w, NativeCall &c) { w.DocumentClose(c.toBool(0)); })
        .method(QStringLiteral("Procedure WORDOPEN"), [](TFileWord &w, NativeCall &) { w.WordOpen(); })
        .method(QStringLiteral("Procedure WORDCLOSE"), [](TFileWord &w, NativeCall &) { w.WordClose(); })
        .method(QStringLiteral("Procedure ADDTEXT( ATXT : STRING)"),
                [](TFileWord &w, NativeCall &c) { w.AddText(c.toString(0)); })
        .method(QStringLiteral("Procedure ADDFORMFIELDINPUT( ANAME : STRING)"),
                [](TFileWord &w, NativeCall &c) { w.AddFormFieldInput(c.toString(0)); })
        .method(QStringLiteral("Procedure ADDFORMFIELDCHECKBOX( ANAME : STRING)"),
                [](TFileWord &w, NativeCall &c) { w.AddFormFieldCheckBox(c.toString(0)); })
        .method(QStringLiteral("Procedure ADDFORMFIELDCOMBOBOX( ANAME : STRING; ALIST : TSTRINGS)"),
                [](TFileWord &w, NativeCall &c) { w.AddFormFieldComboBox(c.toString(0), c.toStringList(1)); })
        .method(QStringLiteral("Procedure LOCKDOCUMENT( ATYPE : TWORDPROTECTTYPE)"),
                [](TFileWord &w, NativeCall &c) { w.LockDocument(TWordProtectType(c.toInt(0))); })
        .method(QStringLiteral("Procedure SENDMAIL( ATO : STRING)"),
                [](TFileWord &w, NativeCall &c) { w.SendMail(c.toString(0)); })
        .method(QStringLiteral("Procedure PREVIEW"), [](TFileWord &w, NativeCall &) { w.Preview(); })
        .method(QStringLiteral("Procedure SETFIELD( AFIELDNAME, AVALUE : STRING)"),
                [](TFileWord &w, NativeCall &c) { w.SetField(c.toString(0), c.toString(1)); })
        .field(QStringLiteral("VISIBLE"), QStringLiteral("BOOLEAN"), &TFileWord::Visible)
        .property(
            QStringLiteral("WORDDIR"), QStringLiteral("STRING"),
            [](TFileWord &w, NativeCall &c) { c.setResult(w.GetWordDir()); },
            [](TFileWord &w, NativeCall &c) { w.SetWordDir(c.toString(0)); })
        .property(QStringLiteral("WA"), QStringLiteral("TWORDAPPLICATION"),
                  [](TFileWord &w, NativeCall &c) { c.setResult(w.WA.get()); })
        .property(QStringLiteral("WD"), QStringLiteral("TWORDDOCUMENT"),
                  [](TFileWord &w, NativeCall &c) { c.setResult(w.WD.get()); })
        .event(QStringLiteral("ONERROR"), QStringLiteral("TWORDFIELDERROR"), &TFileWord::OnError)
        .property(QStringLiteral("TABLES"), QStringLiteral("TWORDTABLELIST"),
                  [](TFileWord &w, NativeCall &c) { c.setResult(w.Tables.get()); });

    // The second template argument names the C++ base, matching the script parent TFILEWORD, so
    // only what the derived class adds is declared here.
    auto adv = aLibrary.addClass<TAdvFileWord, TFileWord>(QStringLiteral("TADVFILEWORD"),
                                                          QStringLiteral("TFILEWORD"));
    // CREATE is bound again by name, without a new declaration, so that it makes a TAdvFileWord,
    // the class EXECUTE and ONFIELD work on. This form passes the object to setResult, where the
    // constructors above return it.
    adv.binding().constructor(QStringLiteral("CREATE"),
                              [](NativeCall &c) { c.setResult(new TAdvFileWord()); });
    // The ONFIELD handler is called while EXECUTE runs, so a script has to assign it first.
    adv.method(QStringLiteral("Procedure EXECUTE"), [](TAdvFileWord &w, NativeCall &) { w.Execute(); })
        .event(QStringLiteral("ONFIELD"), QStringLiteral("TWORDFIELD"), &TAdvFileWord::OnField);
}

// The lambda is called on the spot, inside the initialiser list, because the base class needs the
// finished library as its argument. It captures nothing, as this object's own part does not exist
// yet at that point.
TIFPS3CE_KelOffice::TIFPS3CE_KelOffice()
    : TIFPS3Plugin([] {
          // Each plug-in object builds a library of its own, held by shared pointer.
          auto library = std::make_shared<ScriptLibrary>();
          SIRegister_ZqWord97(*library);
          return library;
      }())
{
}
