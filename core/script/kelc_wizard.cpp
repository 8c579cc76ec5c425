// Script import of the wizards.
#include "kelc_wizard.h"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <map>

#include "kelfwizard.h"
#include "kelscript.h"
#include "kelscriptui.h"
#include "keluwizard.h"
#include "rtl.h"

using namespace kelscript;

namespace
{

// The pages of a wizard as scripts see them (PAGELIST): taken when read. One per wizard, so
// reading PAGELIST again does not pile them up.
class TKelWizardPageList
{
public:
    // Each page is stored with a weak token taken from its Liveness(). The raw pointer alone
    // cannot show that the page has been deleted; the token expires, and the Items getter tests it
    // before handing the pointer out.
    std::vector<std::pair<TKelPageWizard *, std::weak_ptr<const void>>> Pages;
    // Runs whenever pageListOf replaces a list as well, so a list that a script kept from an
    // earlier read is reported as destroyed at the next read of PAGELIST on the same wizard.
    ~TKelWizardPageList() { NotifyDestroyed(this); }
};

// Builds a new snapshot on each call and returns a pointer that the static map goes on owning. The
// caller must not delete it, and it lasts only until the next call for the same wizard.
TKelWizardPageList *pageListOf(TKelSimpleWizard &aWizard)
{
    // The wizard's address serves purely as a key and is not followed. If a later wizard gets the
    // same address, the old entry is replaced before anything is read from it.
    static std::map<const TKelSimpleWizard *, std::unique_ptr<TKelWizardPageList>> lists;
    auto &list = lists[&aWizard];
    // The reference reaches into the map, where the first lookup leaves an empty pointer.
    // Assigning here frees the previous snapshot, if there was one.
    list = std::make_unique<TKelWizardPageList>();
    // GetPage(i) is used without a null test, so the loop depends on every index below PageCount()
    // giving a page.
    for (int i = 0; i < aWizard.PageCount(); ++i)
        list->Pages.emplace_back(aWizard.GetPage(i), aWizard.GetPage(i)->Liveness());
    return list.get();
}

// An object a host call takes over must be the script's own: one that the host or another
// object already holds would be freed twice.
void checkHandedOver(NativeCall &c, int i, const char *aWhat)
{
    // i is the argument's position in the call and aWhat the word put into the message, as in "The
    // page belongs to another object and cannot be handed over". Call this before c.adopt(i),
    // while the script still counts as owner, and before changing the host object, so that a
    // refusal leaves both sides as they were.
    if (!c.scriptOwned(i))
        c.raise(erCustomError, QStringLiteral("The %1 belongs to another object and cannot be handed over")
                                   .arg(QLatin1String(aWhat)));
}

// Members that hold the form's own parts: scripts read them; replacing one would leave the
// form with a part that a script may free.
template <class T, class V> std::function<void(T &, NativeCall &)> refused(const char *aName)
{
    // The returned setter ignores its object and raises on every assignment. It captures the
    // pointer aName and not a copy of the text, so callers must pass a string that outlives the
    // library, such as a literal.
    return [aName](T &, NativeCall &c) {
        c.raise(erCustomError,
                QStringLiteral("%1 is a part of the form and cannot be replaced").arg(QLatin1String(aName)));
    };
}

// The one table behind both controlMaker and KelRegisterWizardControl. It is returned by reference
// so that a class registered later is found by the next lookup.
std::map<QString, TKelControlClass> &controlMakers()
{
    // A static inside the function is built on the first call, so a control class can be
    // registered from any start-up code without the table having to be set up beforehand.
    static std::map<QString, TKelControlClass> makers = [] {
        using namespace kelscriptui;
        // Keys must be in upper case, because lookup and registration both convert the name first.
        // A key in mixed case here would never be found.
        std::map<QString, TKelControlClass> m;
        m[QStringLiteral("TPANEL")] = [](QWidget *o) -> QWidget * { return new ScriptPanel(o); };
        m[QStringLiteral("TBUTTON")] = [](QWidget *o) -> QWidget * { return new ScriptButton(o); };
        m[QStringLiteral("TLABEL")] = [](QWidget *o) -> QWidget * { return new ScriptLabel(o); };
        m[QStringLiteral("TEDIT")] = [](QWidget *o) -> QWidget * { return new ScriptEdit(o); };
        m[QStringLiteral("TMEMO")] = [](QWidget *o) -> QWidget * { return new ScriptMemo(o); };
        m[QStringLiteral("TCOMBOBOX")] = [](QWidget *o) -> QWidget * { return new ScriptComboBox(o); };
        m[QStringLiteral("TLISTBOX")] = [](QWidget *o) -> QWidget * { return new ScriptListBox(o); };
        m[QStringLiteral("TCHECKBOX")] = [](QWidget *o) -> QWidget * { return new ScriptCheckBox(o); };
        m[QStringLiteral("TIMAGE")] = [](QWidget *o) -> QWidget * { return new ScriptImage(o); };
        return m;
    }();
    return makers;
}

// Returns an empty function for an unknown class, so callers must test the result before calling
// it. "TEdit" and "tedit" both become "TEDIT" and give the same maker.
TKelControlClass controlMaker(const QString &aClassName)
{
    const auto &makers = controlMakers();
    // Uses find because operator[] would add an empty maker for each unknown name.
    const auto it = makers.find(aClassName.toUpper());
    return it == makers.end() ? TKelControlClass() : it->second;
}

// Serves both page constructors. With aItemPage true the object really is a TKelItemPageWizard,
// and the static_cast in that class's constructor depends on it. The wizard argument is passed on
// unchanged, and the page is not added to the wizard's list by this function.
TKelPageWizard *makePage(NativeCall &c, bool aItemPage)
{
    TKelSimpleWizard *wizard = c.get<TKelSimpleWizard *>(0);
    return aItemPage ? new TKelItemPageWizard(wizard) : new TKelPageWizard(wizard);
}

} // namespace

// Lets other code add a control class for ADDCONTROLCLASS and ADDLABELEDCONTROLCLASS. Registering
// a name that exists replaces its maker, built-in ones included: "TMemo" would take the place of
// the "TMEMO" entry.
void KelRegisterWizardControl(const QString &aClassName, TKelControlClass aMaker)
{
    controlMakers()[aClassName.toUpper()] = std::move(aMaker);
}

// Publishes wizards and their pages. The delicate part is ownership: a script may create pages,
// data objects and wizards, and a host object that accepts one becomes responsible for freeing it.
// The setters that take something over therefore check, adopt and store, in that order.
void SIRegister_keluwizard(ScriptLibrary &aLibrary)
{
    // Both classes are declared by name first because they refer to each other: the page's
    // constructor takes a wizard, and the wizard's methods and events take pages. The typed calls
    // below fill in the members.
    aLibrary.addClass(QStringLiteral("TKELSIMPLEWIZARD"), QStringLiteral("TOBJECT"));
    aLibrary.addClass(QStringLiteral("TKELPAGEWIZARD"), QStringLiteral("TOBJECT"));
    // ANEWPAGE is a var parameter, so a handler can put another page in its place and thereby
    // change where the wizard goes.
    aLibrary.addType(QStringLiteral("TCHANGEPAGEWIZARD"),
                     QStringLiteral("Procedure ( AOLDPAGE : TKELPAGEWIZARD; var ANEWPAGE : TKELPAGEWIZARD)"));
    aLibrary.addType(QStringLiteral("TWIZARDPAGE"), QStringLiteral("Procedure ( APAGE : TKELPAGEWIZARD)"));

    // NEXTPAGE and PREVPAGE go through get and reset because those members wrap a pointer and
    // cannot be bound as plain fields. Unlike DATA, their setters do not call adopt, so linking
    // pages leaves the script's ownership record for the assigned page alone.
    aLibrary.addClass<TKelPageWizard>(QStringLiteral("TKELPAGEWIZARD"), QStringLiteral("TOBJECT"))
        .constructor(QStringLiteral("constructor CREATE( AWIZARD : TKELSIMPLEWIZARD); virtual"),
                     [](NativeCall &c) { return makePage(c, false); })
        .field(QStringLiteral("NAME"), QStringLiteral("STRING"), &TKelPageWizard::Name)
        .field(QStringLiteral("CAPTION"), QStringLiteral("STRING"), &TKelPageWizard::Caption)
        .field(QStringLiteral("DESC"), QStringLiteral("STRING"), &TKelPageWizard::Desc)
        .property(
            QStringLiteral("NEXTPAGE"), QStringLiteral("TKELPAGEWIZARD"),
            [](TKelPageWizard &p, NativeCall &c) { c.setResult(p.NextPage.get()); },
            [](TKelPageWizard &p, NativeCall &c) { p.NextPage.reset(c.get<TKelPageWizard *>(0)); })
        .property(
            QStringLiteral("PREVPAGE"), QStringLiteral("TKELPAGEWIZARD"),
            [](TKelPageWizard &p, NativeCall &c) { c.setResult(p.PrevPage.get()); },
            [](TKelPageWizard &p, NativeCall &c) { p.PrevPage.reset(c.get<TKelPageWizard *>(0)); })
        .property(QStringLiteral("ISFINE"), QStringLiteral("BOOLEAN"),
                  [](TKelPageWizard &p, NativeCall &c) { c.setResult(p.GetFine()); })
        .property(QStringLiteral("WIZARD"), QStringLiteral("TKELSIMPLEWIZARD"),
                  [](TKelPageWizard &p, NativeCall &c) { c.setResult(p.Wizard); })
        .property(
            QStringLiteral("DATA"), QStringLiteral("TKELOBJECT"),
            [](TKelPageWizard &p, NativeCall &c) { c.setResult(p.Data()); },
            [](TKelPageWizard &p, NativeCall &c) {
                // Null skips both steps and goes on to SetData. Assigning the object that the page
                // already holds skips them too: after the first assignment the script no longer
                // owns it, so checkHandedOver would refuse a harmless P.Data := P.Data.
                TKelObject *data = c.get<TKelObject *>(0);
                if (data && data != p.Data()) {
                    checkHandedOver(c, 0, "object");
                    c.adopt(0); // the page frees it
                }
                p.SetData(data);
            })
        .field(QStringLiteral("FORMINDEX"), QStringLiteral("INTEGER"), &TKelPageWizard::FormIndex)
        .event(QStringLiteral("ONNEXTPAGE"), QStringLiteral("TCHANGEPAGEWIZARD"), &TKelPageWizard::OnNextPage)
        .event(QStringLiteral("ONPREVPAGE"), QStringLiteral("TCHANGEPAGEWIZARD"),
               &TKelPageWizard::OnPrevPage);

    // TKelPageWizard.Create is virtual: the item page's class makes an item page
    aLibrary
        .addClass<TKelItemPageWizard, TKelPageWizard>(QStringLiteral("TKELITEMPAGEWIZARD"),
                                                      QStringLiteral("TKELPAGEWIZARD"))
        .constructor(QStringLiteral("constructor CREATE( AWIZARD : TKELSIMPLEWIZARD); virtual"),
                     [](NativeCall &c) { return static_cast<TKelItemPageWizard *>(makePage(c, true)); });

    // Count and Items are attached to the binding with no declarations of their own here. PAGELIST
    // is typed as TLIST, so scripts reach them through that ancestor's names.
    aLibrary.addClass<TKelWizardPageList>(QStringLiteral("TKELWIZARDPAGELIST"), QStringLiteral("TLIST"))
        .binding()
        .getter(QStringLiteral("Count"),
                [](NativeCall &c) { c.setResult(int(c.self<TKelWizardPageList>()->Pages.size())); })
        .getter(QStringLiteral("Items"),
                [](NativeCall &c) {
                    const auto &pages = c.self<TKelWizardPageList>()->Pages;
                    // The index is compared in 64 bits and converted only afterwards. With three
                    // pages, 0 to 2 pass while -1 and 3 raise; narrowing first could turn a huge
                    // index into a valid one.
                    const qint64 i = c.toInt(0);
                    if (i < 0 || i >= qint64(pages.size()))
                        throw EListError(Format(QStringLiteral("List index out of bounds (%d)"), {i}));
                    // Freeing a page does not shorten the list, so Count still includes it and the
                    // later indexes do not move. Asking for that entry raises an error in place of
                    // returning a dangling pointer.
                    const auto &[page, alive] = pages[size_t(i)];
                    if (alive.expired())
                        c.raise(erCustomError, QStringLiteral("The page was freed"));
                    c.setResult(page);
                })
        .setAbstract();

    // A wizard made by a script is its own until a form takes it (WIZARDLIST).
    aLibrary.addClass<TKelSimpleWizard>(QStringLiteral("TKELSIMPLEWIZARD"), QStringLiteral("TOBJECT"))
        .constructor(QStringLiteral("constructor CREATE"),
                     [](NativeCall &) { return new TKelSimpleWizard(nullptr); })
        .method(QStringLiteral("procedure ADDPAGE( APAGE : TKELPAGEWIZARD)"),
                [](TKelSimpleWizard &w, NativeCall &c) {
                    // A nil page is ignored without an error.
                    TKelPageWizard *page = c.get<TKelPageWizard *>(0);
                    if (!page)
                        return;
                    // Adding a page twice does nothing. This search must come before the ownership
                    // check, because a page already in the wizard has been adopted and would be
                    // refused there.
                    for (int i = 0; i < w.PageCount(); ++i)
                        if (w.GetPage(i) == page)
                            return;
                    // Both refusals come before adopt. A page that is turned down thus stays the
                    // script's property and is still freed by it.
                    checkHandedOver(c, 0, "page");
                    // the page keeps the wizard it was made for, which may go before this one
                    if (page->Wizard != &w)
                        c.raise(erCustomError, QStringLiteral("The page was made for another wizard"));
                    c.adopt(0); // the wizard frees it
                    w.AddPage(page);
                })
        .method(QStringLiteral("function ADDBLANKPAGE( ANAME, ACAPTION, ADESC : STRING) : TKELPAGEWIZARD"),
                [](TKelSimpleWizard &w, NativeCall &c) {
                    // The wizard creates this page itself, so there is nothing to hand over and
                    // neither checkHandedOver nor adopt is needed, in contrast to ADDPAGE.
                    c.setResult(w.AddBlankPage(c.toString(0), c.toString(1), c.toString(2)));
                })
        .method(QStringLiteral(
                    "function ADDBLANKITEMPAGE( ANAME, ACAPTION, ADESC : STRING) : TKELITEMPAGEWIZARD"),
                [](TKelSimpleWizard &w, NativeCall &c) {
                    c.setResult(w.AddBlankItemPage(c.toString(0), c.toString(1), c.toString(2)));
                })
        .method(QStringLiteral("procedure GOTONEXT"), [](TKelSimpleWizard &w, NativeCall &) { w.GoToNext(); })
        .method(QStringLiteral("procedure GOTOPREV"), [](TKelSimpleWizard &w, NativeCall &) { w.GoTOPrev(); })
        .method(QStringLiteral("procedure FINISHED"), [](TKelSimpleWizard &w, NativeCall &) { w.Finished(); })
        .property(QStringLiteral("PAGELIST"), QStringLiteral("TLIST"),
                  [](TKelSimpleWizard &w, NativeCall &c) { c.setResult(pageListOf(w)); })
        .property(QStringLiteral("PAGE"), QStringLiteral("TKELPAGEWIZARD INTEGER"),
                  [](TKelSimpleWizard &w, NativeCall &c) { c.setResult(w.GetPage(int(c.toInt(0)))); })
        .property(
            QStringLiteral("ACTIVEPAGE"), QStringLiteral("TKELPAGEWIZARD"),
            [](TKelSimpleWizard &w, NativeCall &c) { c.setResult(w.ActivePage()); },
            [](TKelSimpleWizard &w, NativeCall &c) { w.SetActivePage(c.get<TKelPageWizard *>(0)); })
        .property(QStringLiteral("PAGECOUNT"), QStringLiteral("INTEGER"),
                  [](TKelSimpleWizard &w, NativeCall &c) { c.setResult(w.PageCount()); })
        .event(QStringLiteral("ONCHANGEPAGE"), QStringLiteral("TCHANGEPAGEWIZARD"),
               &TKelSimpleWizard::OnChangePage)
        .event(QStringLiteral("ONFINISHED"), QStringLiteral("TWIZARDPAGE"), &TKelSimpleWizard::OnFinished);
}

// Publishes the wizard form. Scripts may read its panels, buttons, labels and actions but not
// replace them, may add controls of registered classes, and may give the form a wizard, which it
// then owns.
void SIRegister_kelfwizard(ScriptLibrary &aLibrary)
{
    aLibrary.addType(QStringLiteral("TKELWIZFORMCREATE"),
                     QStringLiteral("Procedure ( APAGE : TKELPAGEWIZARD; APLACE : TPANEL)"));
    using W = TKelWizard;
    // Turns the class reference in argument i into a maker, raising for a nil class and for one
    // without a maker. The lookup uses the exact class name, so a class derived from TEDIT is not
    // served by TEDIT's maker. The methods below capture this lambda by value because they are
    // called after this function has returned.
    auto control = [](NativeCall &c, int i) -> TKelControlClass {
        const ScriptClass cls = c.get<ScriptClass>(i);
        if (cls.isNull())
            c.raise(erCustomError, QStringLiteral("No control class given"));
        const TKelControlClass maker = controlMaker(cls.ClassName());
        if (!maker)
            c.raise(erCustomError,
                    QStringLiteral("A wizard cannot make controls of class %1").arg(cls.ClassName()));
        return maker;
    };
    // The further template arguments list the form's host bases, so it can also stand for a
    // QWidget or QObject. The result is kept in a variable because the loops below go on adding
    // properties. In the constructor, qobject_cast gives null for an owner that is not a widget,
    // and the form is then made without a parent. The ACT methods accept SENDER to match the usual
    // event signature but do not use it.
    auto table = aLibrary.addClass<W, TFrmLanguage, QWidget, QObject>(QStringLiteral("TKELWIZARD"),
                                                                      QStringLiteral("TFRMLANGUAGE"));
    // Create is virtual: the wizard form's class makes a wizard form
    table
        .constructor(QStringLiteral("constructor Create(AOwner: TComponent); virtual"),
                     [](NativeCall &c) { return new W(qobject_cast<QWidget *>(c.get<QObject *>(0))); })
        .method(QStringLiteral("procedure ACTNEXTEXECUTE( SENDER : TOBJECT)"),
                [](W &f, NativeCall &) { f.actNextExecute(); })
        .method(QStringLiteral("procedure ACTPREVEXECUTE( SENDER : TOBJECT)"),
                [](W &f, NativeCall &) { f.actPrevExecute(); })
        .method(QStringLiteral("procedure ACTFINISHEXECUTE( SENDER : TOBJECT)"),
                [](W &f, NativeCall &) { f.actFinishExecute(); })
        .method(QStringLiteral("procedure GO( APAGEWIZARD : TKELPAGEWIZARD)"),
                [](W &f, NativeCall &c) { f.Go(c.get<TKelPageWizard *>(0)); })
        .method(QStringLiteral("procedure REMOVEALLCONTROLS"),
                [](W &f, NativeCall &) { f.RemoveAllControls(); })
        .method(QStringLiteral("procedure ADDLABEL( ATEXT : STRING)"),
                [](W &f, NativeCall &c) { f.AddLabel(c.toString(0)); })
        .method(QStringLiteral("procedure ADDCONTROL( ACONTROL : TCONTROL)"),
                [](W &f, NativeCall &c) { f.AddControl(c.get<QWidget *>(0)); })
        .method(QStringLiteral("function ADDCONTROLCLASS( ACONTROLCLASS : TCONTROLCLASS) : TCONTROL"),
                [control](W &f, NativeCall &c) { c.setResult(f.AddControlClass(control(c, 0))); })
        .method(
            QStringLiteral(
                "function ADDLABELEDCONTROLCLASS( ATEXT : STRING; ACONTROLCLASS : TCONTROLCLASS) : TCONTROL"),
            [control](W &f, NativeCall &c) {
                // The text is argument 0, so the class is argument 1 here, not 0 as in
                // ADDCONTROLCLASS. control runs before the form's method is entered, so a refused
                // class leaves no stray label behind.
                c.setResult(f.AddLabeledControlClass(c.toString(0), control(c, 1)));
            });
    // Each row pairs a script name with a pointer to the form's member, and a single getter lambda
    // serves them all. To publish another panel, add a row.
    const std::pair<const char *, QFrame * W::*> panels[] = {
        {"PBOTTOM", &W::pBottom}, {"PTOP", &W::pTop}, {"PMAIN", &W::pMain}, {"PANEL2", &W::Panel2}};
    // The capture is written member = member because a structured binding cannot be captured
    // directly before C++20. The getter reads the member at each call, not at registration. name
    // points to a literal from the table, which is what refused needs.
    for (const auto &[name, member] : panels)
        table.property(
            QString::fromLatin1(name), QStringLiteral("TPANEL"),
            [member = member](W &f, NativeCall &c) { c.setResult(f.*member); }, refused<W, QFrame *>(name));
    // Kept as a separate table because the member pointer type differs from the panels' and the
    // script type is TBUTTON.
    const std::pair<const char *, QPushButton * W::*> buttons[] = {
        {"BHELP", &W::bHelp}, {"BPREV", &W::bPrev}, {"BNEXT", &W::bNext}, {"BFINISH", &W::bFinish}};
    for (const auto &[name, member] : buttons)
        table.property(
            QString::fromLatin1(name), QStringLiteral("TBUTTON"),
            [member = member](W &f, NativeCall &c) { c.setResult(f.*member); },
            refused<W, QPushButton *>(name));
    table.property(
        QStringLiteral("ACTIONLIST1"), QStringLiteral("TACTIONLIST"),
        [](W &f, NativeCall &c) {
            // the form's actions, gathered under a list the first time a script asks for it
            auto *list = f.findChild<kelscriptui::ScriptActionList *>(QStringLiteral("ActionList1"),
                                                                      Qt::FindDirectChildrenOnly);
            // Runs on the first read only. Later reads find the list by its object name among the
            // form's direct children, so the name set below must stay the same as the one searched
            // for; otherwise each read would create another list.
            if (!list) {
                list = new kelscriptui::ScriptActionList(&f);
                list->setObjectName(QStringLiteral("ActionList1"));
                // setParent moves the actions from the form to the list, which is itself a child
                // of the form, so they are still destroyed along with it. The form's own pointers
                // stay valid. actSave and actLoad are moved too, although they get no property of
                // their own below.
                for (QAction *action : {f.actHelp, f.actSave, f.actLoad, f.actPrev, f.actNext, f.actFinish})
                    action->setParent(list);
            }
            c.setResult(list);
        },
        refused<W, QObject *>("ACTIONLIST1"));
    // These are the same objects that ACTIONLIST1 gathers. Reading one of them here does not
    // create the list.
    const std::pair<const char *, QAction * W::*> actions[] = {{"ACTPREV", &W::actPrev},
                                                               {"ACTNEXT", &W::actNext},
                                                               {"ACTHELP", &W::actHelp},
                                                               {"ACTFINISH", &W::actFinish}};
    for (const auto &[name, member] : actions)
        table.property(
            QString::fromLatin1(name), QStringLiteral("TACTION"),
            [member = member](W &f, NativeCall &c) { c.setResult(f.*member); }, refused<W, QAction *>(name));
    // Follows the same pattern for the two text labels. The picture label is left out because
    // scripts see it under another type.
    const std::pair<const char *, QLabel * W::*> labels[] = {{"LCAPTION", &W::lCaption},
                                                             {"LDESC", &W::lDesc}};
    for (const auto &[name, member] : labels)
        table.property(
            QString::fromLatin1(name), QStringLiteral("TLABEL"),
            [member = member](W &f, NativeCall &c) { c.setResult(f.*member); }, refused<W, QLabel *>(name));
    // Two entries differ from their host members: PIMAGE is a QLabel that scripts see as TIMAGE,
    // and TOPCONTROL is the field NextTop, which scripts may also write.
    table
        .property(
            QStringLiteral("PIMAGE"), QStringLiteral("TIMAGE"),
            [](W &f, NativeCall &c) { c.setResult(f.pImage); }, refused<W, QLabel *>("PIMAGE"))
        .field(QStringLiteral("TOPCONTROL"), QStringLiteral("INTEGER"), &W::NextTop)
        .property(
            QStringLiteral("WIZARDLIST"), QStringLiteral("TKELSIMPLEWIZARD"),
            [](W &f, NativeCall &c) { c.setResult(f.WizardList()); },
            [](W &f, NativeCall &c) {
                // Follows the rule of the page's DATA property. Nil and the wizard already held go
                // directly to SetWizardList; any other must be the script's own and is adopted
                // before it is stored. Without the comparison, assigning the same wizard twice
                // would raise, since the first assignment ended the script's ownership.
                TKelSimpleWizard *wizard = c.get<TKelSimpleWizard *>(0);
                if (wizard && wizard != f.WizardList()) {
                    checkHandedOver(c, 0, "wizard");
                    c.adopt(0); // the form frees it
                }
                f.SetWizardList(wizard);
            })
        .event(QStringLiteral("ONCREATEFORM"), QStringLiteral("TKELWIZFORMCREATE"), &W::OnCreateForm)
        .event(QStringLiteral("ONCHANGEPAGE"), QStringLiteral("TCHANGEPAGEWIZARD"), &W::OnChangePage)
        .event(QStringLiteral("ONFINISHED"), QStringLiteral("TWIZARDPAGE"), &W::OnFinished);
}
