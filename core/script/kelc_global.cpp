// Script import of the application services.
#include "kelc_global.h"

#include <QCoreApplication>

#include "kelc_keluobject.h"
#include "kelflangform.h"
#include "kelscript.h"
#include "keluglobal.h"
#include "keluprogress.h"
#include "kelutbllist.h"
#include "rtl.h"
#include "udbddl.h"
#include "utbobj.h"

using namespace kelscript;

namespace
{

// A list of the settings object that scripts see as a TList: read live, never changed through
// the script (the settings object keeps what it refers to).
class TKelSettingsList
{
public:
    // The two callbacks stand in for the list: one counts it, the other puts the entry at an index
    // into the result of the call. Both run at each read, so a script that keeps the list sees
    // entries come and go, and no snapshot is held here.
    explicit TKelSettingsList(std::function<int()> aCount, std::function<void(NativeCall &, int)> aItem)
        : m_count(std::move(aCount)), m_item(std::move(aItem))
    {
    }
    // Without a settings object the list reads as empty: a script that still holds it gets 0, and
    // m_count, which dereferences Properties, is not run.
    int Count() const { return Properties ? m_count() : 0; }
    void Item(NativeCall &c, int i) const
    {
        // The upper bound comes from Count, so a missing settings object gives 0 and any index
        // raises before m_item can touch Properties. With three entries, 0 to 2 pass, while -1 and
        // 3 raise.
        if (i < 0 || i >= Count())
            throw EListError(Format(QStringLiteral("List index out of bounds (%d)"), {i}));
        m_item(c, i);
    }

private:
    // Both callbacks use Properties without testing it, so they must run behind the checks in
    // Count and Item. A new method that calls one of them directly needs the same test.
    std::function<int()> m_count;
    std::function<void(NativeCall &, int)> m_item;
};

// The two lists are file-scope objects because CLIPBOARD and IFPS3PLUGINS hand their addresses to
// scripts, which may keep them for as long as they run. The lambdas look at Properties when they
// are called, not when the list is built, so the settings need not exist yet at program start.
TKelSettingsList clipboardList([] { return int(Properties->Clipboard.size()); },
                               [](NativeCall &c, int i) {
                                   // The script gets the bare pointer while the entry stays in
                                   // Clipboard. Item has refused negative indexes by now, so the
                                   // conversion to size_t cannot turn one into a huge number.
                                   c.setResult(Properties->Clipboard[size_t(i)].get());
                               });
// The entries come through GetPlugin, the lookup the PLUGIN property uses too, but here the index
// has already been checked against the size of IFPS3Plugins.
TKelSettingsList pluginList([] { return int(Properties->IFPS3Plugins.size()); },
                            [](NativeCall &c, int i) { c.setResult(Properties->GetPlugin(i)); });

// The list a clipboard command works on; nil is an error.
TKelListObject *listArgument(NativeCall &c)
{
    // The clipboard methods take their list as the sole argument, hence index 0.
    TKelListObject *list = c.get<TKelListObject *>(0);
    // The check sits here so that ToClipBoard and FromClipBoard are not reached with nil; the
    // script gets a message it can act on instead.
    if (!list)
        c.raise(erCustomError, QStringLiteral("No list given"));
    return list;
}

// The definition of the behaviour class of that name (any case); nil when none.
TKelTbldefItem *definitionNamed(const TKelTbldefList &aList, const QString &aClassName)
{
    // The items are tried in list order and the first match wins, so of two definitions for one
    // class the earlier is returned.
    for (int i = 0; i < aList.Count(); ++i) {
        // The list hands out its items by their base class. The unchecked cast relies on this list
        // holding TKelTbldefItem objects and nothing else.
        auto *item = static_cast<TKelTbldefItem *>(aList.GetItem(i));
        // KelClassName gives an empty string for an item whose ComClass is void, so without the
        // emptiness test a search for an empty name would return such an item instead of nil.
        if (!aClassName.isEmpty() &&
            KelClassName(item->ComClass).compare(aClassName, Qt::CaseInsensitive) == 0)
            return item;
    }
    // FINDBYCLASS passes this on as its result, so a script has to test for nil before it uses the
    // definition.
    return nullptr;
}

} // namespace

// The enumeration is declared before the form class because the signature of FORMCLOSE names it.
// The class is declared under TFORM, so a script has the members of a form as well as the two
// added here.
void SIRegister_kelflangform(ScriptLibrary &aLibrary)
{
    // A script passes an enumeration as its position, counted from 0: caNone is 0 and caMinimize
    // is 3. Reordering the names would change what compiled calls mean.
    aLibrary.addType(QStringLiteral("TCLOSEACTION"), QStringLiteral("(caNone, caHide, caFree, caMinimize)"));
    aLibrary.addClass<TFrmLanguage>(QStringLiteral("TFRMLANGUAGE"), QStringLiteral("TFORM"))
        .method(QStringLiteral("procedure FORMCLOSE( SENDER : TOBJECT; var ACTION : TCLOSEACTION)"),
                [](TFrmLanguage &f, NativeCall &) { f.FormClose(); })
        .method(QStringLiteral("function GETMAINNAME : STRING"),
                [](TFrmLanguage &f, NativeCall &c) { c.setResult(f.GetMainName()); });
}

// Registers the settings object from the bottom up: the live list class, the base classes and
// types, the table definitions, and TKELPROPERTIES last, as its members name the others. Lists and
// objects that belong to the settings get a getter and no setter, so a script can use them but not
// replace them.
void SIRegister_keluglobal(ScriptLibrary &aLibrary)
{
    // Declared under TLIST so that properties typed TLIST can return it. Count and Items get
    // getters alone, which keeps the list unchangeable from a script, and it is abstract because
    // an instance makes sense only with the callbacks given in this file.
    aLibrary.addClass<TKelSettingsList>(QStringLiteral("TKELSETTINGSLIST"), QStringLiteral("TLIST"))
        .binding()
        .getter(QStringLiteral("Count"),
                [](NativeCall &c) { c.setResult(c.self<TKelSettingsList>()->Count()); })
        .getter(QStringLiteral("Items"),
                [](NativeCall &c) { c.self<TKelSettingsList>()->Item(c, int(c.toInt(0))); })
        .setAbstract();
    // In these calls the first template argument is the bound C++ class and the ones after it are
    // its C++ bases. They have to follow the real inheritance, as the script may use a derived
    // object where a base is expected.
    aLibrary.addClass<TTbObject>(QStringLiteral("TTBOBJECT"), QStringLiteral("TOBJECT"));
    aLibrary.addClass<TTbSimpleObject, TTbObject>(QStringLiteral("TTBSIMPLEOBJECT"),
                                                  QStringLiteral("TTBOBJECT"));
    aLibrary.addType(QStringLiteral("TTBLOGEVENT"), QStringLiteral("Procedure ( ATXT : STRING)"));
    // The setter of CONNECTED casts a script's number to TKelConnectedState, so the names here
    // must stay in the order of the C++ enumeration.
    aLibrary.addType(QStringLiteral("TKELCONNECTEDSTATE"),
                     QStringLiteral("( CSCONNECTED, CSNOTCONNECTED, CSNONE )"));
    // Declared by name and then bound to its C++ class in a second step. It has no members of its
    // own: the binding lets LANGUAGE return a typed object, and abstract means a script gets the
    // list from the settings and does not make one.
    aLibrary.addClass(QStringLiteral("TKELLANGUAGELIST"), QStringLiteral("TOBJECT"));
    aLibrary.bindClass<TKelLanguageList>(QStringLiteral("TKELLANGUAGELIST")).setAbstract();
    aLibrary.addClass<TMavTableFields, TMavFields>(QStringLiteral("TMAVTABLEFIELDS"),
                                                   QStringLiteral("TMAVFIELDS"));

    aLibrary
        .addClass<TKelTbldefList, TKelListObject>(QStringLiteral("TKELTBLDEFLIST"),
                                                  QStringLiteral("TKELLISTOBJECT"))
        // a class is named by a behaviour object of it, or found by its name
        .method(QStringLiteral(
                    "function CREATETBLDEF( ACOMMON : TKELCOMMON; ATABLENAME : STRING) : TKELTBLDEFITEM"),
                [](TKelTbldefList &l, NativeCall &c) {
                    // The object serves as a sample of its class. It must be tested first, because
                    // typeid on a dereferenced null pointer to a polymorphic class throws
                    // std::bad_typeid, which tells the script's author nothing.
                    TKelCommon *common = c.get<TKelCommon *>(0);
                    if (!common)
                        c.raise(erCustomError, QStringLiteral("A behaviour object is needed"));
                    const QString table = c.toString(1);
                    // The name comes from the script, so it is tested before CreateTblDef runs; a
                    // refused name leaves the list of definitions as it was.
                    if (!KelValidTableName(table))
                        c.raise(erCustomError, QStringLiteral("Invalid table name '%1'").arg(table));
                    // typeid of the dereferenced pointer gives the class the object really has,
                    // not the declared TKelCommon. A sample made as TKelCdbItem thus gets a
                    // definition for TKelCdbItem.
                    c.setResult(l.CreateTblDef(std::type_index(typeid(*common)), table));
                })
        .method(QStringLiteral("function FINDBYCLASS( ACLASSNAME : STRING) : TKELTBLDEFITEM"),
                [](TKelTbldefList &l, NativeCall &c) { c.setResult(definitionNamed(l, c.toString(0))); });
    // The definition's class is shown as text, since a script has no value for a C++ type. The
    // name is the one FINDBYCLASS accepts, so COMCLASS of one item can be used to look it up
    // again.
    aLibrary
        .addClass<TKelTbldefItem, TKelItemObject>(QStringLiteral("TKELTBLDEFITEM"),
                                                  QStringLiteral("TKELITEMOBJECT"))
        .property(QStringLiteral("TABLEFIELDS"), QStringLiteral("TMAVTABLEFIELDS"),
                  [](TKelTbldefItem &t, NativeCall &c) { c.setResult(t.GetTableFields()); })
        .field(QStringLiteral("TABLENAME"), QStringLiteral("STRING"), &TKelTbldefItem::TableName)
        .property(QStringLiteral("COMCLASS"), QStringLiteral("STRING"),
                  [](TKelTbldefItem &t, NativeCall &c) { c.setResult(KelClassName(t.ComClass)); });

    // Methods forward straight to the settings object, except where a list argument must not be
    // nil. State that a script may set is bound as a field or with a setter; the rest has a getter
    // alone.
    aLibrary
        .addClass<TKelProperties, TKelItemObject>(QStringLiteral("TKELPROPERTIES"),
                                                  QStringLiteral("TKELITEMOBJECT"))
        .method(QStringLiteral("procedure LOAD"), [](TKelProperties &p, NativeCall &) { p.Load(); })
        .method(QStringLiteral("procedure LOADIFPS3"), [](TKelProperties &p, NativeCall &) { p.LoadIFPS3(); })
        .method(QStringLiteral("procedure SAVE"), [](TKelProperties &p, NativeCall &) { p.Save(); })
        .method(QStringLiteral("procedure CLEARLOG"), [](TKelProperties &p, NativeCall &) { p.ClearLog(); })
        .method(QStringLiteral("procedure WRITETOLOG( ATXT : STRING)"),
                [](TKelProperties &p, NativeCall &c) { p.WriteToLog(c.toString(0)); })
        .method(QStringLiteral("procedure NEWOPEN( AFILENAME : STRING)"),
                [](TKelProperties &p, NativeCall &c) { p.NewOpen(c.toString(0)); })
        .method(QStringLiteral("procedure TOCLIPBOARD( ALIST : TKELLISTOBJECT)"),
                [](TKelProperties &p, NativeCall &c) { p.ToClipBoard(listArgument(c)); })
        .method(QStringLiteral("procedure FROMCLIPBOARD( ALIST : TKELLISTOBJECT)"),
                [](TKelProperties &p, NativeCall &c) { p.FromClipBoard(listArgument(c)); })
        .method(QStringLiteral("function KELBDIRECTORY( ADIR : STRING) : STRING"),
                [](TKelProperties &p, NativeCall &c) { c.setResult(p.kelbDirectory(c.toString(0))); })
        .property(
            QStringLiteral("CONNECTED"), QStringLiteral("TKELCONNECTEDSTATE"),
            [](TKelProperties &p, NativeCall &c) { c.setResult(qint64(p.Connected)); },
            [](TKelProperties &p, NativeCall &c) {
                // A script can pass any integer for an enumeration, and a cast alone would store a
                // state that does not exist. With ordinals 0 to 2, the number 7 is stored as
                // csNone and -1 as csConnected.
                p.Connected = TKelConnectedState(std::clamp<qint64>(
                    c.toInt(0), qint64(TKelConnectedState::csConnected), qint64(TKelConnectedState::csNone)));
            })
        .field(QStringLiteral("INTRANSACTION"), QStringLiteral("BOOLEAN"), &TKelProperties::InTransaction)
        .field(QStringLiteral("USEDATA"), QStringLiteral("BOOLEAN"), &TKelProperties::UseData)
        .field(QStringLiteral("HASEXIT"), QStringLiteral("BOOLEAN"), &TKelProperties::HasExit)
        // where the program lives and which file it is configured from are not the script's
        .property(QStringLiteral("APPDIR"), QStringLiteral("STRING"),
                  [](TKelProperties &p, NativeCall &c) { c.setResult(p.AppDir); })
        .property(QStringLiteral("CONFIGFILE"), QStringLiteral("STRING"),
                  [](TKelProperties &p, NativeCall &c) { c.setResult(p.GetConfigFile()); })
        .event(QStringLiteral("ONADDTOLOG"), QStringLiteral("TTBLOGEVENT"), &TKelProperties::OnAddToLog)
        .property(QStringLiteral("LANGUAGE"), QStringLiteral("TKELLANGUAGELIST"),
                  [](TKelProperties &p, NativeCall &c) { c.setResult(p.Language.get()); })
        .property(QStringLiteral("PROGRESS"), QStringLiteral("TKELPROGRESSLIST"),
                  [](TKelProperties &p, NativeCall &c) { c.setResult(p.Progress.get()); })
        .property(QStringLiteral("PASTEOBJECT"), QStringLiteral("TKELITEMOBJECT"),
                  [](TKelProperties &p, NativeCall &c) { c.setResult(p.PasteObject.get()); })
        .property(QStringLiteral("APPLICATION"), QStringLiteral("TAPPLICATION"),
                  [](TKelProperties &p, NativeCall &c) {
                      // As the application class: a plain QObject would not take its members.
                      auto *application = qobject_cast<QCoreApplication *>(p.Application);
                      // qobject_cast gives null both when Application is unset and when it holds
                      // an object of another kind; the running application of the process is
                      // returned in either case.
                      c.setResult(application ? application : QCoreApplication::instance());
                  })
        // the settings object's lists are its own: a script reads them
        .property(QStringLiteral("CLIPBOARD"), QStringLiteral("TLIST"),
                  [](TKelProperties &, NativeCall &c) { c.setResult(&clipboardList); })
        .property(QStringLiteral("IFPS3PLUGINS"), QStringLiteral("TLIST"),
                  [](TKelProperties &, NativeCall &c) { c.setResult(&pluginList); })
        .property(QStringLiteral("PLUGIN"), QStringLiteral("TIFPS3PLUGIN INTEGER"),
                  [](TKelProperties &p, NativeCall &c) { c.setResult(p.GetPlugin(int(c.toInt(0)))); })
        .property(QStringLiteral("SCRIPTEDITOR"), QStringLiteral("TOBJECT"),
                  [](TKelProperties &p, NativeCall &c) { c.setResult(p.ScriptEditor); })
        .property(QStringLiteral("TBLCLASS"), QStringLiteral("TKELTBLDEFLIST"),
                  [](TKelProperties &p, NativeCall &c) { c.setResult(p.TblClass.get()); });
}

// The counter class is registered before the list, whose CreateProgress, First and Progress
// members return counters. Count and Value of a counter are written through SetCount and SetValue
// and not as plain fields, so a script's assignment takes the same path as a call from C++.
void SIRegister_keluprogress(ScriptLibrary &aLibrary)
{
    // Counters are made by CreateProgress only, so each belongs to the progress list.
    aLibrary.addClass<TKelProgressItem>(QStringLiteral("TKelProgressItem"), QStringLiteral("TLIST"))
        .method(QStringLiteral("procedure Progress(Calling: TKelProgressItem; aCount, aValue: Integer)"),
                [](TKelProgressItem &p, NativeCall &c) {
                    // The arguments are read by position in the order of the declaration: the
                    // calling counter, then count, then value. Changing the signature means
                    // changing these indexes with it.
                    p.Progress(c.get<TKelProgressItem *>(0), c.toInt(1), c.toInt(2));
                })
        .method(QStringLiteral("procedure Terminate"),
                [](TKelProgressItem &p, NativeCall &) { p.Terminate(); })
        .property(QStringLiteral("Parent"), QStringLiteral("TKelProgressItem"),
                  [](TKelProgressItem &p, NativeCall &c) { c.setResult(p.Parent); })
        .property(
            QStringLiteral("Count"), QStringLiteral("Integer"),
            [](TKelProgressItem &p, NativeCall &c) { c.setResult(p.Count); },
            [](TKelProgressItem &p, NativeCall &c) { p.SetCount(c.toInt(0)); })
        .property(
            QStringLiteral("Value"), QStringLiteral("Integer"),
            [](TKelProgressItem &p, NativeCall &c) { c.setResult(p.Value); },
            [](TKelProgressItem &p, NativeCall &c) { p.SetValue(c.toInt(0)); })
        .field(QStringLiteral("Caption"), QStringLiteral("String"), &TKelProgressItem::Caption)
        .binding()
        .setAbstract();
    // The list is reached through the PROGRESS property of the settings and is abstract, so a
    // script works on that one. First and Second can be assigned and take the counter pointer as
    // given; Count and Progress can only be read.
    aLibrary.addClass<TKelProgressList>(QStringLiteral("TKelProgressList"), QStringLiteral("TLIST"))
        .method(QStringLiteral("procedure Clear"), [](TKelProgressList &l, NativeCall &) { l.Clear(); })
        .method(QStringLiteral("procedure ClearAll"), [](TKelProgressList &l, NativeCall &) { l.ClearAll(); })
        .method(QStringLiteral("procedure DeleteProgress(aProgress: TKelProgressItem)"),
                [](TKelProgressList &l, NativeCall &c) { l.DeleteProgress(c.get<TKelProgressItem *>(0)); })
        .method(QStringLiteral("function CreateProgress: TKelProgressItem"),
                [](TKelProgressList &l, NativeCall &c) { c.setResult(l.CreateProgress()); })
        .property(QStringLiteral("Count"), QStringLiteral("Integer"),
                  [](TKelProgressList &l, NativeCall &c) { c.setResult(l.Count()); })
        .property(QStringLiteral("Progress"), QStringLiteral("TKelProgressItem Integer"),
                  [](TKelProgressList &l, NativeCall &c) { c.setResult(l.GetProgress(int(c.toInt(0)))); })
        .property(
            QStringLiteral("First"), QStringLiteral("TKelProgressItem"),
            [](TKelProgressList &l, NativeCall &c) { c.setResult(l.First); },
            [](TKelProgressList &l, NativeCall &c) { l.First = c.get<TKelProgressItem *>(0); })
        .property(
            QStringLiteral("Second"), QStringLiteral("TKelProgressItem"),
            [](TKelProgressList &l, NativeCall &c) { c.setResult(l.Second); },
            [](TKelProgressList &l, NativeCall &c) { l.Second = c.get<TKelProgressItem *>(0); })
        .binding()
        .setAbstract();
}
