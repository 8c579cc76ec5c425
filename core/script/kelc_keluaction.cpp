// Script import of the action framework.
#include "kelc_keluaction.h"

#include "kelscript.h"
#include "keluaction.h"
#include "tbaction.h"

using namespace kelscript;

// Gives scripts a path from the stock down to a command: Items of the stock yields an action list,
// its Actions yields the commands, and Items or ActionByName there yields one that can be run with
// Execute. The four classes are abstract and their properties have getters alone, so scripts walk
// objects the program made. What a script can set in motion here is SendRefresh and Execute.
void SIRegister_keluaction(ScriptLibrary &aLibrary)
{
    // Style of a command is returned as one of these by position: asItem is 0, asLine 1 and
    // asChield 2. The order therefore has to match the C++ enumeration.
    aLibrary.addType(QStringLiteral("TTbActionStyle"), QStringLiteral("(asItem, asLine, asChield)"));

    // The stock is the list of its action lists (Count, Items), as the TList it derives from;
    // the lists are the stock's, so a script reads them and cannot add, remove or free any.
    aLibrary.addClass<TKelActionStock>(QStringLiteral("TKELACTIONSTOCK"), QStringLiteral("TLIST"))
        .property(QStringLiteral("Objects"), QStringLiteral("TKelListObject"),
                  [](TKelActionStock &s, NativeCall &c) {
                      // Must run before the list is handed over: the script gets the pointer
                      // itself and may walk it at once, so it has to see the list as DropGone
                      // leaves it. The getters of the other properties do not make this call.
                      s.DropGone();
                      // The bare pointer is returned and the stock goes on holding the list.
                      c.setResult(s.Objects.get());
                  })
        .defaultProperty(QStringLiteral("Obj"), QStringLiteral("TKelItemObject Integer"),
                         [](TKelActionStock &s, NativeCall &c) { c.setResult(s.GetObject(int(c.toInt(0)))); })
        .property(QStringLiteral("ActiveItem"), QStringLiteral("TKelItemObject"),
                  [](TKelActionStock &s, NativeCall &c) { c.setResult(s.ActiveItem.get()); })
        .property(QStringLiteral("Data"), QStringLiteral("TKelObject"),
                  [](TKelActionStock &s, NativeCall &c) { c.setResult(s.Data); })
        .binding()
        .getter(QStringLiteral("Count"),
                [](NativeCall &c) { c.setResult(c.self<TKelActionStock>()->Count()); })
        .getter(QStringLiteral("Items"),
                [](NativeCall &c) { c.setResult(c.self<TKelActionStock>()->GetAction(int(c.toInt(0)))); })
        .setAbstract();

    // Joins the two ends of the path: Stock leads back up to the stock and Actions down to the
    // commands. SendRefresh passes its item on as it came, without a test for nil.
    aLibrary.addClass<TKelActionList>(QStringLiteral("TKELACTIONLIST"), QStringLiteral("TOBJECT"))
        .property(QStringLiteral("Stock"), QStringLiteral("TKelActionStock"),
                  [](TKelActionList &l, NativeCall &c) { c.setResult(l.Stock); })
        .property(QStringLiteral("Actions"), QStringLiteral("TTbActionList"),
                  [](TKelActionList &l, NativeCall &c) { c.setResult(l.Actions.get()); })
        .method(QStringLiteral("procedure SendRefresh(aItem: TKelItemObject)"),
                [](TKelActionList &l, NativeCall &c) { l.SendRefresh(c.get<TKelItemObject *>(0)); })
        .binding()
        .setAbstract();

    // Items is the default property, so a script may write an index straight after the list. A
    // command can also be found with ActionByName; since that depends on the text of a caption, a
    // script should be ready for a lookup that finds nothing.
    aLibrary.addClass<TTbActionList>(QStringLiteral("TTBACTIONLIST"), QStringLiteral("TOBJECT"))
        .property(QStringLiteral("Count"), QStringLiteral("Integer"),
                  [](TTbActionList &l, NativeCall &c) { c.setResult(l.Count()); })
        .defaultProperty(QStringLiteral("Items"), QStringLiteral("TTbAction Integer"),
                         [](TTbActionList &l, NativeCall &c) { c.setResult(l.GetItem(int(c.toInt(0)))); })
        .method(QStringLiteral("function ActionByName(aCaption: String): TTbAction"),
                [](TTbActionList &l, NativeCall &c) { c.setResult(l.ActionByName(c.toString(0))); })
        .property(QStringLiteral("LastAction"), QStringLiteral("TTbAction"),
                  [](TTbActionList &l, NativeCall &c) { c.setResult(l.LastAction); })
        .binding()
        .setAbstract();

    // A command is read and run; what it is and does stays its action list's.
    aLibrary.addClass<TTbAction>(QStringLiteral("TTBACTION"), QStringLiteral("TOBJECT"))
        .property(QStringLiteral("Caption"), QStringLiteral("String"),
                  [](TTbAction &a, NativeCall &c) { c.setResult(a.Caption); })
        .property(QStringLiteral("ShortCut"), QStringLiteral("Word"),
                  [](TTbAction &a, NativeCall &c) { c.setResult(qint64(a.ShortCut)); })
        .property(QStringLiteral("Enabled"), QStringLiteral("Boolean"),
                  [](TTbAction &a, NativeCall &c) { c.setResult(a.Enabled); })
        .property(QStringLiteral("Visible"), QStringLiteral("Boolean"),
                  [](TTbAction &a, NativeCall &c) { c.setResult(a.Visible); })
        .property(QStringLiteral("Style"), QStringLiteral("TTbActionStyle"),
                  [](TTbAction &a, NativeCall &c) { c.setResult(a.Style); })
        .property(QStringLiteral("Parent"), QStringLiteral("TTbAction"),
                  [](TTbAction &a, NativeCall &c) { c.setResult(a.Parent); })
        .property(QStringLiteral("Tag"), QStringLiteral("Integer"),
                  [](TTbAction &a, NativeCall &c) { c.setResult(a.Tag); })
        .method(QStringLiteral("procedure Execute"), [](TTbAction &a, NativeCall &) { a.Execute(); })
        .binding()
        .setAbstract();
}
