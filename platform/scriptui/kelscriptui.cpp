// Visual standard classes of the Pascal-script engine: thin script classes over Qt widgets.
#include "kelscriptui.h"

#include "rtlexceptions.h"
#include "rtlpaths.h"
#include "rtlstream.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPixmap>
#include <QPointer>

using kelscript::NativeCall;
using kelscript::PropAccess;
using kelscript::ScriptLibrary;

namespace kelscriptui
{

namespace
{

// Storage for the one hook that forms share. A function-local static is built on first use, so it
// is ready whenever the first caller comes. While it is empty, ShowModal() runs the dialog's own
// exec().
ModalHook &modalHook()
{
    static ModalHook hook;
    return hook;
}

// Calls a handler that may replace itself or free the control it belongs to.
template <class W> void fire(W *w, std::function<void(QObject *)> W::*handler)
{
    // Calling an empty std::function would throw, and a control without a handler is the normal
    // case.
    if (!(w->*handler))
        return;
    // The copy keeps the callable alive while it runs: the handler may assign a new one to the
    // member or delete w, and either would destroy the function being executed. Nothing touches w
    // after the call, so callers that go on need their own QPointer.
    auto fn = w->*handler;
    fn(w);
}

// Frees a script's object for scripts at once and for Qt when control returns to the event
// loop: every script reference to it and to what it owns dies now, and no event reaches it.
void releaseObject(QObject *o)
{
    // The search is recursive, so children of children are notified too. It has to run before the
    // object is detached, while the tree below it is still whole.
    for (QObject *child : o->findChildren<QObject *>())
        kelscript::NotifyDestroyed(child);
    kelscript::NotifyDestroyed(o);
    // QObject::setParent is not virtual and does not do a widget's reparenting, so widgets need
    // the cast and their own setParent.
    if (auto *w = qobject_cast<QWidget *>(o)) {
        // A form without a parent skips the step below, so this is what takes it off the screen
        // while its deletion is pending.
        w->hide();
        if (w->parentWidget())
            w->setParent(nullptr); // no longer one of its owner's components
    } else {
        o->setParent(nullptr);
    }
    // Deletion has to wait because the caller may be running inside the object itself:
    // SetModalResult() and closeEvent() both release this. A QPointer to the object therefore
    // stays set until the delayed delete has run.
    o->deleteLater();
}

// Visible as Delphi sees it: a control is visible unless hidden, even on a hidden form.
bool isShown(const QWidget &w)
{
    // A window has no form around it to wait for, so its real visibility is the answer.
    if (w.isWindow())
        return w.isVisible();
    // isVisible() would be false for each control on a form not yet shown. Qt also marks a fresh
    // child as hidden before its first show(), so a hidden child counts as hidden only when show()
    // or hide() was called on it explicitly.
    return !w.isHidden() || !w.testAttribute(Qt::WA_WState_ExplicitShowHide);
}

// A new control on its owner: shown with it, as a Delphi control is.
template <class W> W *placed(W *w)
{
    // A control without a parent is a top-level window to Qt, and show() would pop it up on its
    // own. It stays hidden until a script gives it a parent or shows it.
    if (w->parentWidget())
        w->show();
    return w;
}

// An owner that is not a widget, such as an action list, comes out as null, and the new control is
// then created without a parent.
QWidget *ownerWidget(NativeCall &c, int i)
{
    return qobject_cast<QWidget *>(c.get<QObject *>(i));
}

// Accepts 0 to count - 1, so an empty list refuses every index. The test is done in 64 bits,
// before callers narrow to int: 4294967296 would turn into 0 after the cast and pass as the first
// item.
void checkIndex(qint64 i, qint64 count)
{
    if (i < 0 || i >= count)
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(i));
}

} // namespace

void SetModalHook(ModalHook hook)
{
    // Takes effect at the next ShowModal(), as the hook is looked up there. Passing an empty hook
    // brings back exec().
    modalHook() = std::move(hook);
}

// Refers to the shared hook itself, so a kept reference shows whatever SetModalHook() stores next.
// Copy it to be able to put it back later.
const ModalHook &GetModalHook()
{
    return modalHook();
}

// ---- widgets ---------------------------------------------------------------------------------

ScriptForm::ScriptForm(QWidget *parent) : QDialog(parent) {}

// Asks OnClose what closing should do. The action starts as caHide, so a form without a handler,
// or a handler that leaves Action alone, hides.
int ScriptForm::closeAction()
{
    int action = caHide;
    if (OnClose) {
        // Copied for the same reason as in fire(): the handler may replace OnClose or delete the
        // form. Only the local action is read afterwards, and callers check that the form still
        // exists.
        auto fn = OnClose;
        fn(this, action);
    }
    return action;
}

// Stores the result, and during a modal run also asks OnClose and ends the run.
void ScriptForm::SetModalResult(int result)
{
    m_modalResult = result;
    // The value is kept even when nothing closes: mrNone never closes a form, and neither does a
    // result set on a form that is hidden or was shown without ShowModal().
    if (result == mrNone || !m_modal || !isVisible())
        return;
    // OnClose may delete the form. The pointer then becomes null, and no member may be touched.
    QPointer<ScriptForm> self(this);
    const int action = closeAction();
    if (!self)
        return;
    if (action == caNone) {
        // The handler refused, so the form stays open and undecided. With a refused mrOk left in
        // place, a later close through the window's own button would report mrOk instead of
        // mrCancel.
        m_modalResult = mrNone;
        return;
    }
    // Ends exec() and hides the form. done() sends no close event, so OnClose is not asked twice.
    // Here caMinimize ends the run just as caHide does; only closeEvent() really minimizes.
    done(result);
    if (action == caFree)
        releaseObject(this);
}

// Shows the form modally and returns a result that is never zero: the assigned ModalResult first,
// then what the loop or hook returned, then mrCancel.
int ScriptForm::ShowModal()
{
    // Tested before any state changes, so a second ShowModal() from a handler of a form already
    // running modally throws and leaves the first run's result and mode alone.
    if (isVisible())
        throw Exception(QStringLiteral("Cannot make a visible window modal"));
    // Both members are set before the form is shown, because showing it runs OnShow: a result
    // assigned there is kept, while one left over from an earlier run is dropped.
    m_modalResult = mrNone;
    m_modal = true;
    // Handlers run inside the loop or hook and may delete the form, so this is checked before
    // members are used again.
    QPointer<ScriptForm> self(this);
    int r = 0;
    // The hook stands in for exec(). It gets the form already shown, its return value plays the
    // part of the dialog code, and the form is hidden afterwards if it still exists.
    if (modalHook()) {
        show();
        r = modalHook()(*this);
        if (self)
            hide();
    } else {
        r = exec();
    }
    // The members are gone with the form, so the answer can come only from the local r.
    if (!self)
        return r ? r : int(mrCancel);
    m_modal = false;
    // The script's own result outranks r: if the hook returns 0 after a button has set mrOk, the
    // caller gets mrOk. Escape rejects the dialog with code 0 and no ModalResult, which ends as
    // mrCancel below.
    if (m_modalResult != mrNone)
        return m_modalResult;
    return r ? r : int(mrCancel);
}

// Handles the window's close button and the script's Close, both of which arrive as a close event.
// OnClose decides whether the form stays, is minimized, hides or is freed.
void ScriptForm::closeEvent(QCloseEvent *event)
{
    QPointer<ScriptForm> self(this);
    const int action = closeAction();
    if (!self)
        return;
    if (action == caNone) {
        // Ignoring the event is what tells Qt to keep the window open; a modal run simply goes on.
        event->ignore();
        return;
    }
    // The form is not closed in this case either, so the event is refused and a modal run
    // continues while the window is minimized.
    if (action == caMinimize) {
        event->ignore();
        showMinimized();
        return;
    }
    // Set before QDialog handles the event, since that ends the modal loop and ShowModal() then
    // reads the member. A result that was already assigned is kept.
    if (m_modal && m_modalResult == mrNone)
        m_modalResult = mrCancel;
    QDialog::closeEvent(event);
    if (action == caFree)
        releaseObject(this);
}

// OnShow runs at each show event, so a form that is hidden and shown again gets it again. It comes
// last because the handler may delete the form.
void ScriptForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    fire(this, &ScriptForm::OnShow);
}

ScriptPanel::ScriptPanel(QWidget *parent) : QFrame(parent)
{
    // A QFrame has no frame by default, and an empty panel would be invisible on its form.
    setFrameShape(QFrame::StyledPanel);
}

// The click is the release of a mouse button, with no test of which one, so a right click fires
// OnClick too. Qt's own handling goes first because the handler may delete the panel.
void ScriptPanel::mouseReleaseEvent(QMouseEvent *event)
{
    QFrame::mouseReleaseEvent(event);
    fire(this, &ScriptPanel::OnClick);
}

ScriptButton::ScriptButton(QWidget *parent) : QPushButton(parent)
{
    connect(this, &QPushButton::clicked, this, [this] {
        // The handler may delete the button, and ModalResult is read after it.
        QPointer<ScriptButton> self(this);
        fire(this, &ScriptButton::OnClick);
        // ModalResult is read after OnClick, so a handler can set it to mrNone to keep the form
        // open, for example when the input is not valid.
        if (!self || ModalResult == mrNone)
            return;
        // window() climbs through panels to the top-level widget. On a window that is not a script
        // form the result is ignored, and SetModalResult() itself does not close a form that is
        // not modal.
        if (auto *form = qobject_cast<ScriptForm *>(window()))
            form->SetModalResult(ModalResult);
    });
}

ScriptLabel::ScriptLabel(QWidget *parent) : QLabel(parent) {}

void ScriptLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // Same order as in the panel: fire() may delete the label, so it must be the last step.
    QLabel::mouseReleaseEvent(event);
    fire(this, &ScriptLabel::OnClick);
}

ScriptEdit::ScriptEdit(QWidget *parent) : QLineEdit(parent)
{
    // textChanged reports changes made by code as well, so a script that assigns Text gets
    // OnChange. A handler that rewrites its own edit is entered again for as long as the text
    // keeps changing.
    connect(this, &QLineEdit::textChanged, this, [this] { fire(this, &ScriptEdit::OnChange); });
}

ScriptMemo::ScriptMemo(QWidget *parent) : QPlainTextEdit(parent)
{
    // Changes through Lines count too: setLines() replaces the text, which sends this signal.
    connect(this, &QPlainTextEdit::textChanged, this, [this] { fire(this, &ScriptMemo::OnChange); });
}

ScriptComboBox::ScriptComboBox(QWidget *parent) : QComboBox(parent)
{
    // the user's choice, not the script's own ItemIndex, as in Delphi
    connect(this, &QComboBox::activated, this, [this] { fire(this, &ScriptComboBox::OnChange); });
}

ScriptListBox::ScriptListBox(QWidget *parent) : QListWidget(parent)
{
    // Sent for mouse clicks on an item. A click on the empty area below the items, or a script
    // setting ItemIndex, does not run OnClick.
    connect(this, &QListWidget::itemClicked, this, [this] { fire(this, &ScriptListBox::OnClick); });
}

// The signal comes only when the state really changes, so assigning Checked the value it already
// has runs no handler.
ScriptCheckBox::ScriptCheckBox(QWidget *parent) : QCheckBox(parent)
{
    // as in Delphi, setting Checked clicks too
    connect(this, &QCheckBox::toggled, this, [this] { fire(this, &ScriptCheckBox::OnClick); });
}

ScriptImage::ScriptImage(QWidget *parent) : QLabel(parent) {}

void ScriptImage::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    fire(this, &ScriptImage::OnClick);
}

// A small child object that gives scripts the picture of a label. The label owns it, and the fixed
// object name is how of() finds it again.
ImagePicture::ImagePicture(QLabel *owner) : QObject(owner)
{
    setObjectName(QStringLiteral("kelscriptPicture"));
}

// Makes the picture object on first request and returns the same one after that, so a script that
// keeps Image.Picture and one that asks again hold one object. Only direct children are searched,
// because a label placed inside this one may have a picture object of its own.
ImagePicture *ImagePicture::of(QLabel *image)
{
    if (auto *p =
            image->findChild<ImagePicture *>(QStringLiteral("kelscriptPicture"), Qt::FindDirectChildrenOnly))
        return p;
    return new ImagePicture(image);
}

QLabel *ImagePicture::image() const
{
    // The cast needs no check because the constructor accepts nothing but a QLabel as parent.
    // Reparenting the object would break that.
    return static_cast<QLabel *>(parent());
}

void ImagePicture::LoadFromFile(const QString &fileName)
{
    // Loaded into a local first: when the file cannot be read, the exception leaves the picture
    // shown so far in place.
    QPixmap p;
    if (!p.load(ToLocalPath(fileName)))
        throw EInOutError(QStringLiteral("Cannot load the picture \"%1\"").arg(fileName));
    image()->setPixmap(p);
}

int ImagePicture::Width() const
{
    // The size of the loaded picture, not of the control, and 0 while no picture is set.
    return image()->pixmap().width();
}

int ImagePicture::Height() const
{
    return image()->pixmap().height();
}

ScriptAction::ScriptAction(QObject *parent) : QAction(parent)
{
    // Runs for the user's choice in a menu or tool bar and for a script's Execute, which calls
    // trigger(). Changing Checked does not send this signal.
    connect(this, &QAction::triggered, this, [this] { fire(this, &ScriptAction::OnExecute); });
}

ScriptActionList::ScriptActionList(QObject *parent) : QObject(parent) {}

QList<QAction *> ScriptActionList::actions() const
{
    // An action belongs to the list when the list is its owner, that is, its direct parent. The
    // index scripts use is the position among those children, so removing one moves the later ones
    // down.
    return findChildren<QAction *>(QString(), Qt::FindDirectChildrenOnly);
}

// ---- items of combo and list boxes, lines of memos ---------------------------------------------

WidgetItems::WidgetItems(QWidget *owner) : QObject(owner)
{
    setObjectName(QStringLiteral("kelscriptItems"));
}

// One adapter for each widget, made when Items or Lines is first read and found again by its
// object name. It holds no strings itself: reads and writes go to the parent widget.
WidgetItems *WidgetItems::of(QWidget *w)
{
    if (auto *items =
            w->findChild<WidgetItems *>(QStringLiteral("kelscriptItems"), Qt::FindDirectChildrenOnly))
        return items;
    return new WidgetItems(w);
}

// Null when the parent is another kind of widget. The methods below try this first, then list(),
// and treat what is left as a memo.
QComboBox *WidgetItems::combo() const
{
    return qobject_cast<QComboBox *>(parent());
}

QListWidget *WidgetItems::list() const
{
    return qobject_cast<QListWidget *>(parent());
}

// A copy of the strings; changing it does nothing to the widget until it goes through setLines().
QStringList WidgetItems::lines() const
{
    QStringList out;
    if (auto *c = combo()) {
        for (int n = 0; n < c->count(); ++n)
            out << c->itemText(n);
    } else if (auto *l = list()) {
        for (int n = 0; n < l->count(); ++n)
            out << l->item(n)->text();
    } else if (auto *m = qobject_cast<QPlainTextEdit *>(parent())) {
        const QString text = m->toPlainText();
        // split() would turn an empty text into one empty line, and an empty memo would then count
        // 1. A trailing line feed does count: "a", "b" and a final line feed give three lines, the
        // last one empty.
        if (!text.isEmpty())
            out = text.split(u'\n');
    }
    return out;
}

// Replaces the whole content. Boxes are emptied and filled anew, so their selection and whatever
// their items held besides the text are lost.
void WidgetItems::setLines(const QStringList &lines)
{
    if (auto *c = combo()) {
        c->clear();
        c->addItems(lines);
    } else if (auto *l = list()) {
        l->clear();
        l->addItems(lines);
    } else if (auto *m = qobject_cast<QPlainTextEdit *>(parent())) {
        // A string that itself contains a line feed comes back as two lines at the next read.
        m->setPlainText(lines.join(u'\n'));
    }
}

int WidgetItems::Count() const
{
    if (auto *c = combo())
        return c->count();
    if (auto *l = list())
        return l->count();
    // A memo is counted by the same split that Get() and Set() use, so their indexes agree with
    // it.
    return int(lines().size());
}

void WidgetItems::check(qint64 i) const
{
    checkIndex(i, Count());
}

QString WidgetItems::Get(qint64 i) const
{
    // The check must come first: for an index out of range a list widget's item() returns null,
    // and the cast to int could otherwise change the value.
    check(i);
    if (auto *c = combo())
        return c->itemText(int(i));
    if (auto *l = list())
        return l->item(int(i))->text();
    // A memo is split again at each call, so a script loop over a long memo does the full work
    // once per line.
    return lines().at(i);
}

void WidgetItems::Set(qint64 i, const QString &s)
{
    check(i);
    if (auto *c = combo()) {
        c->setItemText(int(i), s);
    } else if (auto *l = list()) {
        l->item(int(i))->setText(s);
    } else {
        // A memo has no call for one line, so the text is taken apart, changed and set again as a
        // whole. That moves the cursor to the start, clears the undo history and raises OnChange.
        QStringList all = lines();
        all[i] = s;
        setLines(all);
    }
}

int WidgetItems::Add(const QString &s)
{
    // Taken before the insertion, because the old count is the index of the new item and the value
    // to return.
    const int at = Count();
    Insert(at, s);
    return at;
}

void WidgetItems::Insert(qint64 i, const QString &s)
{
    // Not check(), since the position after the last item is allowed here: with three items 0 to 3
    // are accepted, and 3 appends.
    if (i < 0 || i > Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(i));
    if (auto *c = combo()) {
        c->insertItem(int(i), s);
    } else if (auto *l = list()) {
        l->insertItem(int(i), s);
    } else {
        QStringList all = lines();
        all.insert(i, s);
        setLines(all);
    }
}

void WidgetItems::Delete(qint64 i)
{
    check(i);
    if (auto *c = combo()) {
        c->removeItem(int(i));
    } else if (auto *l = list()) {
        // takeItem() only removes the item from the widget and leaves its ownership to the caller,
        // so it has to be deleted here.
        delete l->takeItem(int(i));
    } else {
        QStringList all = lines();
        all.removeAt(i);
        setLines(all);
    }
}

void WidgetItems::Clear()
{
    setLines({});
}

// Compares whole strings without regard to case and returns the first match, so among duplicates
// the lowest index wins; -1 means not found.
int WidgetItems::IndexOf(const QString &s) const
{
    const QStringList all = lines();
    for (int n = 0; n < all.size(); ++n)
        if (all[n].compare(s, Qt::CaseInsensitive) == 0)
            return n;
    return -1;
}

// ---- the library -----------------------------------------------------------------------------

namespace
{

// Script-made objects are freed through releaseObject, whatever their class.
template <class T> void releasedOnFree()
{
    // The cast back from void is static, so the pointer must be one to exactly T. The step from T
    // to QObject comes after it, and the compiler adjusts the address there.
    kelscript::detail::registerDeleter(typeid(T), [](void *p) { releaseObject(static_cast<T *>(p)); });
}

// A control class: script-made controls are W (a subclass of the bound Qt class Q).
template <class Q, class W> kelscript::ClassTable<Q> controlClass(ScriptLibrary &l, const QString &name)
{
    // Members given to the table take a Q, so they can use plain Qt calls only. Handlers and other
    // script-side fields live in W.
    kelscript::detail::registerBase<W, Q>();
    auto table = l.addClass<Q, QWidget>(name, QStringLiteral("TControl"));
    table.binding().template alsoFor<W>();
    // The constructor builds a W and hands it over as a Q. The first argument, AOwner, becomes the
    // Qt parent, so the control is deleted together with its owner.
    table.constructor(QStringLiteral("constructor Create(AOwner: TComponent); virtual"),
                      [](NativeCall &c) -> Q * { return placed(new W(ownerWidget(c, 0))); });
    releasedOnFree<W>();
    return table;
}

// An event of the script-made subclass W, on the class bound to Q.
template <class Q, class W, class... A>
void event(kelscript::ClassTable<Q> &table, const QString &name, const QString &type,
           std::function<void(A...)> W::*member)
{
    // The argument types A are deduced from the member itself, so one helper serves both notify
    // events and OnClose with its extra argument.
    kelscript::bindEvent(table.decl(), table.binding(), name, type, member);
}

// Fills the library: shared types and constants first, then TControl, the controls with their item
// lists, the actions and the application object. StandardControls() calls it once.
void declareControls(ScriptLibrary &l)
{
    // closeAction() passes the action as a plain int, so the order of these names has to agree
    // with the values of the C++ constants.
    l.addType(QStringLiteral("TCloseAction"), QStringLiteral("(caNone, caHide, caFree, caMinimize)"));
    l.addType(QStringLiteral("TCloseEvent"),
              QStringLiteral("procedure(Sender: TObject; var Action: TCloseAction)"));
    l.addType(QStringLiteral("TModalResult"), QStringLiteral("Integer"));
    l.addType(QStringLiteral("TControlClass"), QStringLiteral("class of TControl"));
    l.addType(QStringLiteral("TFormClass"), QStringLiteral("class of TForm"));
    // The position is the value: mrNone is 0, mrOk 1, mrCancel 2, up to mrNo with 7. A name added
    // here needs the loop bound below raised too, and the same value on the C++ side.
    const char *results[] = {"mrNone", "mrOk", "mrCancel", "mrAbort", "mrRetry", "mrIgnore", "mrYes", "mrNo"};
    for (int n = 0; n < 8; ++n)
        l.addConstant(QString::fromLatin1(results[n]), QStringLiteral("Integer"), n);

    // Each property takes a getter and, where it can be assigned, a setter that finds the new
    // value as argument 0. The setters for position and size read the other coordinate back, so
    // only one changes at a time.
    l.addClass<QWidget, QObject>(QStringLiteral("TControl"), QStringLiteral("TComponent"))
        .property(
            QStringLiteral("Left"), QStringLiteral("Integer"),
            [](QWidget &w, NativeCall &c) { c.setResult(w.x()); },
            [](QWidget &w, NativeCall &c) { w.move(int(c.toInt(0)), w.y()); })
        .property(
            QStringLiteral("Top"), QStringLiteral("Integer"),
            [](QWidget &w, NativeCall &c) { c.setResult(w.y()); },
            [](QWidget &w, NativeCall &c) { w.move(w.x(), int(c.toInt(0))); })
        .property(
            QStringLiteral("Width"), QStringLiteral("Integer"),
            [](QWidget &w, NativeCall &c) { c.setResult(w.width()); },
            [](QWidget &w, NativeCall &c) { w.resize(int(c.toInt(0)), w.height()); })
        .property(
            QStringLiteral("Height"), QStringLiteral("Integer"),
            [](QWidget &w, NativeCall &c) { c.setResult(w.height()); },
            [](QWidget &w, NativeCall &c) { w.resize(w.width(), int(c.toInt(0))); })
        .property(
            QStringLiteral("Enabled"), QStringLiteral("Boolean"),
            [](QWidget &w, NativeCall &c) { c.setResult(w.isEnabled()); },
            [](QWidget &w, NativeCall &c) { w.setEnabled(c.toBool(0)); })
        .property(
            QStringLiteral("Visible"), QStringLiteral("Boolean"),
            [](QWidget &w, NativeCall &c) { c.setResult(isShown(w)); },
            [](QWidget &w, NativeCall &c) { w.setVisible(c.toBool(0)); })
        .property(
            QStringLiteral("Hint"), QStringLiteral("String"),
            [](QWidget &w, NativeCall &c) { c.setResult(w.toolTip()); },
            [](QWidget &w, NativeCall &c) { w.setToolTip(c.toString(0)); })
        .property(
            QStringLiteral("Parent"), QStringLiteral("TControl"),
            [](QWidget &w, NativeCall &c) { c.setResult(w.parentWidget()); },
            [](QWidget &w, NativeCall &c) {
                // Climbs from the new parent to the top. If a button sits on a panel, setting the
                // panel's Parent to that button meets the panel on the way up and is refused; Qt
                // would otherwise get a cycle. For nil the loop does not run.
                QWidget *parent = c.get<QWidget *>(0);
                for (QWidget *p = parent; p; p = p->parentWidget())
                    if (p == &w)
                        throw Exception(QStringLiteral("A control cannot be its own parent"));
                // Must be read before setParent(), which hides the widget as part of the move.
                const bool shown = isShown(w);
                w.setParent(parent);
                // A control that was deliberately hidden stays so. One that loses its parent also
                // stays hidden, because it would otherwise appear as a window of its own.
                if (shown && parent)
                    w.show();
            })
        .method(QStringLiteral("procedure Show"), [](QWidget &w, NativeCall &) { w.show(); })
        .method(QStringLiteral("procedure Hide"), [](QWidget &w, NativeCall &) { w.hide(); })
        .method(QStringLiteral("procedure SetFocus"), [](QWidget &w, NativeCall &) { w.setFocus(); })
        .method(QStringLiteral("procedure BringToFront"), [](QWidget &w, NativeCall &) { w.raise(); })
        .method(QStringLiteral("procedure SetBounds(ALeft, ATop, AWidth, AHeight: Integer)"),
                [](QWidget &w, NativeCall &c) {
                    w.setGeometry(int(c.toInt(0)), int(c.toInt(1)), int(c.toInt(2)), int(c.toInt(3)));
                });
    // TControl is only the common base and gets no constructor here; scripts create the classes
    // derived from it.
    l.bindClass<QWidget, QObject>(QStringLiteral("TControl")).setAbstract();

    // The steps of controlClass() are written out for forms because their constructor must not use
    // placed(): a form with an owner would appear on creation instead of waiting for Show or
    // ShowModal.
    kelscript::detail::registerBase<ScriptForm, QDialog>();
    auto form = l.addClass<QDialog, QWidget>(QStringLiteral("TForm"), QStringLiteral("TControl"));
    form.binding().alsoFor<ScriptForm>();
    releasedOnFree<ScriptForm>();
    form.constructor(QStringLiteral("constructor Create(AOwner: TComponent); virtual"),
                     [](NativeCall &c) -> QDialog * { return new ScriptForm(ownerWidget(c, 0)); })
        .property(
            QStringLiteral("Caption"), QStringLiteral("String"),
            [](QDialog &w, NativeCall &c) { c.setResult(w.windowTitle()); },
            [](QDialog &w, NativeCall &c) { w.setWindowTitle(c.toString(0)); })
        .method(QStringLiteral("function ShowModal: Integer"),
                [](QDialog &w, NativeCall &c) {
                    // The class is bound to QDialog, so a dialog that is not a ScriptForm can get
                    // here, and it has no modal logic to call. The line after the test relies on
                    // raise() not returning.
                    auto *f = qobject_cast<ScriptForm *>(&w);
                    if (!f)
                        c.raise(kelscript::erCustomError,
                                QStringLiteral("This form cannot be shown modally by a script"));
                    c.setResult(f->ShowModal());
                })
        .method(QStringLiteral("procedure Close"), [](QDialog &w, NativeCall &) { w.close(); })
        .method(QStringLiteral("procedure Release"), [](QDialog &w, NativeCall &c) {
            // Only forms of the script's own class are freed. The delayed deletion in
            // releaseObject() lets a form release itself from one of its own handlers.
            if (!qobject_cast<ScriptForm *>(&w))
                c.raise(kelscript::erCustomError, QStringLiteral("Cannot free a form that the host owns"));
            releaseObject(&w);
        });
    form.decl().addProperty(QStringLiteral("ModalResult"), QStringLiteral("TModalResult"),
                            PropAccess::ReadWrite);
    // Bound apart from the table because the member belongs to ScriptForm, not QDialog. The setter
    // runs the full SetModalResult(), so a plain assignment in a script can call OnClose and close
    // the form.
    form.binding()
        .getter(QStringLiteral("ModalResult"),
                [](NativeCall &c) { c.setResult(c.self<ScriptForm>()->ModalResult()); })
        .setter(QStringLiteral("ModalResult"),
                [](NativeCall &c) { c.self<ScriptForm>()->SetModalResult(int(c.toInt(0))); });
    event(form, QStringLiteral("OnClose"), QStringLiteral("TCloseEvent"), &ScriptForm::OnClose);
    event(form, QStringLiteral("OnShow"), QStringLiteral("TNotifyEvent"), &ScriptForm::OnShow);

    auto panel = controlClass<QFrame, ScriptPanel>(l, QStringLiteral("TPanel"));
    event(panel, QStringLiteral("OnClick"), QStringLiteral("TNotifyEvent"), &ScriptPanel::OnClick);

    auto button = controlClass<QPushButton, ScriptButton>(l, QStringLiteral("TButton"));
    // Click goes through Qt's click(), so it runs OnClick and then applies ModalResult like a
    // press by the user, and does nothing on a disabled button.
    button
        .property(
            QStringLiteral("Caption"), QStringLiteral("String"),
            [](QPushButton &w, NativeCall &c) { c.setResult(w.text()); },
            [](QPushButton &w, NativeCall &c) { w.setText(c.toString(0)); })
        .property(
            QStringLiteral("Default"), QStringLiteral("Boolean"),
            [](QPushButton &w, NativeCall &c) { c.setResult(w.isDefault()); },
            [](QPushButton &w, NativeCall &c) { w.setDefault(c.toBool(0)); })
        .method(QStringLiteral("procedure Click"), [](QPushButton &w, NativeCall &) { w.click(); });
    button.decl().addProperty(QStringLiteral("ModalResult"), QStringLiteral("TModalResult"),
                              PropAccess::ReadWrite);
    // Unlike the form's property this is a plain field: assigning it closes nothing until the
    // button is next clicked.
    button.binding()
        .getter(QStringLiteral("ModalResult"),
                [](NativeCall &c) { c.setResult(c.self<ScriptButton>()->ModalResult); })
        .setter(QStringLiteral("ModalResult"),
                [](NativeCall &c) { c.self<ScriptButton>()->ModalResult = int(c.toInt(0)); });
    event(button, QStringLiteral("OnClick"), QStringLiteral("TNotifyEvent"), &ScriptButton::OnClick);

    auto label = controlClass<QLabel, ScriptLabel>(l, QStringLiteral("TLabel"));
    label
        .property(
            QStringLiteral("Caption"), QStringLiteral("String"),
            [](QLabel &w, NativeCall &c) { c.setResult(w.text()); },
            [](QLabel &w, NativeCall &c) { w.setText(c.toString(0)); })
        .property(
            QStringLiteral("WordWrap"), QStringLiteral("Boolean"),
            [](QLabel &w, NativeCall &c) { c.setResult(w.wordWrap()); },
            [](QLabel &w, NativeCall &c) { w.setWordWrap(c.toBool(0)); });
    event(label, QStringLiteral("OnClick"), QStringLiteral("TNotifyEvent"), &ScriptLabel::OnClick);

    auto edit = controlClass<QLineEdit, ScriptEdit>(l, QStringLiteral("TEdit"));
    edit.property(
            QStringLiteral("Text"), QStringLiteral("String"),
            [](QLineEdit &w, NativeCall &c) { c.setResult(w.text()); },
            [](QLineEdit &w, NativeCall &c) { w.setText(c.toString(0)); })
        .property(
            QStringLiteral("ReadOnly"), QStringLiteral("Boolean"),
            [](QLineEdit &w, NativeCall &c) { c.setResult(w.isReadOnly()); },
            [](QLineEdit &w, NativeCall &c) { w.setReadOnly(c.toBool(0)); })
        .property(
            QStringLiteral("MaxLength"), QStringLiteral("Integer"),
            [](QLineEdit &w, NativeCall &c) { c.setResult(w.maxLength()); },
            [](QLineEdit &w, NativeCall &c) {
                // Kept in 64 bits until it is known to fit: 10 stays 10, while 0, -5 and 70000 all
                // become 32767, which is the default limit of a QLineEdit.
                const qint64 n = c.toInt(0);
                w.setMaxLength(n <= 0 || n > 32767 ? 32767 : int(n)); // 0 is no limit
            })
        .method(QStringLiteral("procedure Clear"), [](QLineEdit &w, NativeCall &) { w.clear(); });
    event(edit, QStringLiteral("OnChange"), QStringLiteral("TNotifyEvent"), &ScriptEdit::OnChange);

    auto memo = controlClass<QPlainTextEdit, ScriptMemo>(l, QStringLiteral("TMemo"));
    // Lines has no setter. A script changes the memo through the members of the returned object,
    // which write to the widget directly.
    memo.property(
            QStringLiteral("Text"), QStringLiteral("String"),
            [](QPlainTextEdit &w, NativeCall &c) { c.setResult(w.toPlainText()); },
            [](QPlainTextEdit &w, NativeCall &c) { w.setPlainText(c.toString(0)); })
        .property(QStringLiteral("Lines"), QStringLiteral("TStrings"),
                  [](QPlainTextEdit &w, NativeCall &c) { c.setResult(WidgetItems::of(&w)); })
        .property(
            QStringLiteral("ReadOnly"), QStringLiteral("Boolean"),
            [](QPlainTextEdit &w, NativeCall &c) { c.setResult(w.isReadOnly()); },
            [](QPlainTextEdit &w, NativeCall &c) { w.setReadOnly(c.toBool(0)); })
        .method(QStringLiteral("procedure Clear"), [](QPlainTextEdit &w, NativeCall &) { w.clear(); });
    event(memo, QStringLiteral("OnChange"), QStringLiteral("TNotifyEvent"), &ScriptMemo::OnChange);

    // Items and Lines are TStrings to scripts; the members run on the widget itself.
    l.addClass(QStringLiteral("TControlItems"), QStringLiteral("TStrings"));
    // members the widgets have no call for run on a line list of the items
    auto readList = [](std::function<void(const TStringList &, NativeCall &)> fn) {
        // Wraps a reading member: the items are copied into a temporary list, fn answers from it,
        // and the list is dropped without being written back.
        return [fn](NativeCall &c) {
            TStringList list;
            list.fromQStringList(c.self<WidgetItems>()->lines());
            fn(list, c);
        };
    };
    // Wraps a changing member: copy the items, let fn edit the copy, then put the whole copy back.
    auto editList = [](std::function<void(TStringList &, NativeCall &)> fn) {
        return [fn](NativeCall &c) {
            WidgetItems *o = c.self<WidgetItems>();
            TStringList list;
            list.fromQStringList(o->lines());
            fn(list, c);
            // Not reached when fn throws, so a failed LoadFromFile or a bad index leaves the
            // widget as it was. When it is reached, the widget is refilled completely and a box
            // loses its selection, even if the edit changed nothing.
            o->setLines(list.toQStringList());
        };
    };
    // Members that WidgetItems has itself act on single items and leave the rest of a box alone.
    // The others go through readList or editList. An indexed member receives its index as argument
    // 0, and a setter the new value as argument 1.
    l.bindClass<WidgetItems, QObject>(QStringLiteral("TControlItems"))
        .setAbstract()
        .getter(QStringLiteral("Count"), [](NativeCall &c) { c.setResult(c.self<WidgetItems>()->Count()); })
        .getter(QStringLiteral("Strings"),
                [](NativeCall &c) { c.setResult(c.self<WidgetItems>()->Get(c.toInt(0))); })
        .setter(QStringLiteral("Strings"),
                [](NativeCall &c) { c.self<WidgetItems>()->Set(c.toInt(0), c.toString(1)); })
        .method(QStringLiteral("Add"),
                [](NativeCall &c) { c.setResult(c.self<WidgetItems>()->Add(c.toString(0))); })
        .method(QStringLiteral("Append"), [](NativeCall &c) { c.self<WidgetItems>()->Add(c.toString(0)); })
        .method(QStringLiteral("Insert"),
                [](NativeCall &c) { c.self<WidgetItems>()->Insert(c.toInt(0), c.toString(1)); })
        .method(QStringLiteral("Delete"), [](NativeCall &c) { c.self<WidgetItems>()->Delete(c.toInt(0)); })
        .method(QStringLiteral("Clear"), [](NativeCall &c) { c.self<WidgetItems>()->Clear(); })
        .method(QStringLiteral("IndexOf"),
                [](NativeCall &c) { c.setResult(c.self<WidgetItems>()->IndexOf(c.toString(0))); })
        .getter(QStringLiteral("Text"),
                readList([](const TStringList &s, NativeCall &c) { c.setResult(s.Text()); }))
        .setter(QStringLiteral("Text"),
                editList([](TStringList &s, NativeCall &c) { s.SetText(c.toString(0)); }))
        .getter(QStringLiteral("CommaText"),
                readList([](const TStringList &s, NativeCall &c) { c.setResult(s.CommaText()); }))
        .setter(QStringLiteral("CommaText"),
                editList([](TStringList &s, NativeCall &c) { s.SetCommaText(c.toString(0)); }))
        .getter(QStringLiteral("Names"),
                readList([](const TStringList &s, NativeCall &c) { c.setResult(s.Names(int(c.toInt(0)))); }))
        .getter(QStringLiteral("Values"),
                readList([](const TStringList &s, NativeCall &c) { c.setResult(s.Values(c.toString(0))); }))
        .setter(QStringLiteral("Values"),
                editList([](TStringList &s, NativeCall &c) { s.SetValues(c.toString(0), c.toString(1)); }))
        .method(QStringLiteral("IndexOfName"), readList([](const TStringList &s, NativeCall &c) {
                    c.setResult(s.IndexOfName(c.toString(0)));
                }))
        .method(QStringLiteral("Exchange"),
                editList([](TStringList &s, NativeCall &c) { s.Exchange(int(c.toInt(0)), int(c.toInt(1))); }))
        .method(QStringLiteral("Move"),
                editList([](TStringList &s, NativeCall &c) { s.Move(int(c.toInt(0)), int(c.toInt(1))); }))
        .method(QStringLiteral("AddStrings"), editList([](TStringList &s, NativeCall &c) {
                    if (auto *from = c.get<TStringList *>(0))
                        s.AddStrings(*from);
                }))
        .method(QStringLiteral("Assign"), editList([](TStringList &s, NativeCall &c) {
                    // A null source empties the list here, while AddStrings above leaves the list
                    // unchanged for one.
                    if (auto *from = c.get<TStringList *>(0))
                        s.Assign(*from);
                    else
                        s.Clear();
                }))
        .method(QStringLiteral("LoadFromFile"),
                editList([](TStringList &s, NativeCall &c) { s.LoadFromFile(c.toString(0)); }))
        .method(QStringLiteral("SaveToFile"),
                readList([](const TStringList &s, NativeCall &c) { s.SaveToFile(c.toString(0)); }));

    auto combo = controlClass<QComboBox, ScriptComboBox>(l, QStringLiteral("TComboBox"));
    combo
        .property(QStringLiteral("Items"), QStringLiteral("TStrings"),
                  [](QComboBox &w, NativeCall &c) { c.setResult(WidgetItems::of(&w)); })
        .property(
            QStringLiteral("ItemIndex"), QStringLiteral("Integer"),
            [](QComboBox &w, NativeCall &c) { c.setResult(w.currentIndex()); },
            [](QComboBox &w, NativeCall &c) {
                // -1 is the value for no selection and passes without the range check; with three
                // items -1 to 2 are valid. The check also makes the cast to int below exact.
                const qint64 i = c.toInt(0);
                if (i != -1)
                    checkIndex(i, w.count());
                w.setCurrentIndex(int(i));
            })
        .property(
            QStringLiteral("Text"), QStringLiteral("String"),
            [](QComboBox &w, NativeCall &c) { c.setResult(w.currentText()); },
            [](QComboBox &w, NativeCall &c) {
                // Looks for an item equal to the text, ignoring case. A match is selected; without
                // one an editable box takes the text into its edit field, and a fixed list gets
                // index -1 and loses its selection.
                const QString text = c.toString(0);
                const int i = w.findText(text, Qt::MatchFixedString);
                if (w.isEditable() && i < 0)
                    w.setEditText(text);
                else
                    w.setCurrentIndex(i);
            });
    event(combo, QStringLiteral("OnChange"), QStringLiteral("TNotifyEvent"), &ScriptComboBox::OnChange);

    auto listBox = controlClass<QListWidget, ScriptListBox>(l, QStringLiteral("TListBox"));
    listBox
        .property(QStringLiteral("Items"), QStringLiteral("TStrings"),
                  [](QListWidget &w, NativeCall &c) { c.setResult(WidgetItems::of(&w)); })
        .property(
            QStringLiteral("ItemIndex"), QStringLiteral("Integer"),
            [](QListWidget &w, NativeCall &c) { c.setResult(w.currentRow()); },
            [](QListWidget &w, NativeCall &c) {
                // Same range as in the combo box, with -1 for no current row. OnClick does not
                // run, as it is tied to mouse clicks on items.
                const qint64 i = c.toInt(0);
                if (i != -1)
                    checkIndex(i, w.count());
                w.setCurrentRow(int(i));
            });
    event(listBox, QStringLiteral("OnClick"), QStringLiteral("TNotifyEvent"), &ScriptListBox::OnClick);

    auto check = controlClass<QCheckBox, ScriptCheckBox>(l, QStringLiteral("TCheckBox"));
    check
        .property(
            QStringLiteral("Caption"), QStringLiteral("String"),
            [](QCheckBox &w, NativeCall &c) { c.setResult(w.text()); },
            [](QCheckBox &w, NativeCall &c) { w.setText(c.toString(0)); })
        .property(
            QStringLiteral("Checked"), QStringLiteral("Boolean"),
            [](QCheckBox &w, NativeCall &c) { c.setResult(w.isChecked()); },
            [](QCheckBox &w, NativeCall &c) { w.setChecked(c.toBool(0)); });
    event(check, QStringLiteral("OnClick"), QStringLiteral("TNotifyEvent"), &ScriptCheckBox::OnClick);

    l.addClass<ImagePicture, QObject>(QStringLiteral("TPicture"), QStringLiteral("TObject"))
        .method(QStringLiteral("procedure LoadFromFile(FileName: String)"), &ImagePicture::LoadFromFile)
        .property(QStringLiteral("Width"), QStringLiteral("Integer"),
                  [](ImagePicture &p, NativeCall &c) { c.setResult(p.Width()); })
        .property(QStringLiteral("Height"), QStringLiteral("Integer"),
                  [](ImagePicture &p, NativeCall &c) { c.setResult(p.Height()); });
    // Scripts reach a picture through TImage.Picture and have no constructor for it, since it
    // cannot exist without its label.
    l.bindClass<ImagePicture, QObject>(QStringLiteral("TPicture")).setAbstract();
    // Uses QLabel a second time after TLabel. The two script classes are told apart by ScriptLabel
    // and ScriptImage, not by the Qt class.
    auto image = controlClass<QLabel, ScriptImage>(l, QStringLiteral("TImage"));
    image
        .property(QStringLiteral("Picture"), QStringLiteral("TPicture"),
                  [](QLabel &w, NativeCall &c) { c.setResult(ImagePicture::of(&w)); })
        .property(
            QStringLiteral("Stretch"), QStringLiteral("Boolean"),
            [](QLabel &w, NativeCall &c) { c.setResult(w.hasScaledContents()); },
            [](QLabel &w, NativeCall &c) { w.setScaledContents(c.toBool(0)); })
        .property(
            QStringLiteral("Center"), QStringLiteral("Boolean"),
            [](QLabel &w, NativeCall &c) { c.setResult(w.alignment() == Qt::AlignCenter); },
            [](QLabel &w, NativeCall &c) {
                // Center is derived from the alignment and not stored. A new QLabel is aligned
                // left and vertically centred, which reads as False; assigning False moves the
                // picture to the top left corner.
                w.setAlignment(c.toBool(0) ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignTop);
            });
    event(image, QStringLiteral("OnClick"), QStringLiteral("TNotifyEvent"), &ScriptImage::OnClick);

    // Also written out by hand, because an action is no widget: its owner may be any QObject, and
    // there is nothing to show.
    kelscript::detail::registerBase<ScriptAction, QAction>();
    releasedOnFree<ScriptAction>();
    auto action = l.addClass<QAction, QObject>(QStringLiteral("TAction"), QStringLiteral("TComponent"));
    action.binding().alsoFor<ScriptAction>();
    action
        .constructor(QStringLiteral("constructor Create(AOwner: TComponent); virtual"),
                     [](NativeCall &c) -> QAction * { return new ScriptAction(c.get<QObject *>(0)); })
        .property(
            QStringLiteral("Caption"), QStringLiteral("String"),
            [](QAction &a, NativeCall &c) { c.setResult(a.text()); },
            [](QAction &a, NativeCall &c) { a.setText(c.toString(0)); })
        .property(
            QStringLiteral("Enabled"), QStringLiteral("Boolean"),
            [](QAction &a, NativeCall &c) { c.setResult(a.isEnabled()); },
            [](QAction &a, NativeCall &c) { a.setEnabled(c.toBool(0)); })
        .property(
            QStringLiteral("Visible"), QStringLiteral("Boolean"),
            [](QAction &a, NativeCall &c) { c.setResult(a.isVisible()); },
            [](QAction &a, NativeCall &c) { a.setVisible(c.toBool(0)); })
        .property(
            QStringLiteral("Checked"), QStringLiteral("Boolean"),
            [](QAction &a, NativeCall &c) { c.setResult(a.isChecked()); },
            [](QAction &a, NativeCall &c) {
                // Qt reports an action that is not checkable as unchecked, so assigning True would
                // have no visible effect without this. Assigning False makes the action checkable
                // as well.
                a.setCheckable(true);
                a.setChecked(c.toBool(0));
            })
        .property(
            QStringLiteral("Hint"), QStringLiteral("String"),
            [](QAction &a, NativeCall &c) { c.setResult(a.toolTip()); },
            [](QAction &a, NativeCall &c) { a.setToolTip(c.toString(0)); })
        .method(QStringLiteral("function Execute: Boolean"), [](QAction &a, NativeCall &c) {
            // Read before the trigger, because the handler may disable the action or delete it;
            // afterwards only this local is used. The result says whether the action was enabled,
            // not whether a handler was set.
            const bool enabled = a.isEnabled();
            a.trigger(); // a disabled action does nothing
            c.setResult(enabled);
        });
    event(action, QStringLiteral("OnExecute"), QStringLiteral("TNotifyEvent"), &ScriptAction::OnExecute);

    l.addClass<ScriptActionList, QObject>(QStringLiteral("TActionList"), QStringLiteral("TComponent"))
        .constructor(QStringLiteral("constructor Create(AOwner: TComponent); virtual"),
                     [](NativeCall &c) { return new ScriptActionList(c.get<QObject *>(0)); })
        .property(QStringLiteral("ActionCount"), QStringLiteral("Integer"),
                  [](ScriptActionList &o, NativeCall &c) { c.setResult(int(o.actions().size())); })
        .property(QStringLiteral("Actions"), QStringLiteral("TAction Integer"),
                  [](ScriptActionList &o, NativeCall &c) {
                      // Fetched once, so the range check and the lookup see the same list.
                      const QList<QAction *> all = o.actions();
                      const qint64 i = c.toInt(0);
                      checkIndex(i, all.size());
                      c.setResult(all.at(i));
                  });
    releasedOnFree<ScriptActionList>(); // the binding above registered plain deletion

    // The properties and methods ignore the instance and call static functions. Title is Qt's
    // application name, which QSettings and QStandardPaths use by default, so changing it can
    // change where settings are found. ProcessMessages handles waiting events inside the running
    // script call, so other handlers may run before it returns.
    l.addClass<QCoreApplication, QObject>(QStringLiteral("TApplication"), QStringLiteral("TComponent"))
        .property(
            QStringLiteral("Title"), QStringLiteral("String"),
            [](QCoreApplication &, NativeCall &c) { c.setResult(QCoreApplication::applicationName()); },
            [](QCoreApplication &, NativeCall &c) { QCoreApplication::setApplicationName(c.toString(0)); })
        .property(
            QStringLiteral("ExeName"), QStringLiteral("String"),
            [](QCoreApplication &, NativeCall &c) { c.setResult(QCoreApplication::applicationFilePath()); })
        .method(QStringLiteral("procedure ProcessMessages"),
                [](QCoreApplication &, NativeCall &) { QCoreApplication::processEvents(); });
    // The application object exists before scripts do, so they get no constructor for it.
    l.bindClass<QCoreApplication, QObject>(QStringLiteral("TApplication")).setAbstract();
}

} // namespace

std::shared_ptr<const ScriptLibrary> StandardControls()
{
    // Built on the first call and shared by later ones; C++ guarantees that a local static is
    // initialized once even when threads race for it. Callers receive it as const, so its
    // declarations stay fixed after this.
    static const std::shared_ptr<ScriptLibrary> lib = [] {
        auto l = std::make_shared<ScriptLibrary>();
        declareControls(*l);
        return l;
    }();
    return lib;
}

} // namespace kelscriptui
