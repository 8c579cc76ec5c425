// Wizard form: one page at a time, controls placed by position in the working area.
#include "kelfwizard.h"

#include <QAction>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "codes.h"

namespace
{

// Builds the wizard window and carries each button press through a QAction to a handler of the
// form. The page handlers change the active page of the attached wizard; its OnChangePage
// callback, set by SetWizardList, leads through hndlOnChangePage to Go, which fills the form. The
// working area has no layout here: controls are stacked by the running position NextTop, which
// RemoveAllControls resets. Controls of earlier pages wait under a hidden parking widget until
// they are placed again or the form is destroyed.
QPushButton *makeButton(QWidget *aParent, const char *aName, QAction *aAction)
{
    auto *button = new QPushButton(aAction->text(), aParent);
    button->setObjectName(QLatin1String(aName));
    // 75 x 25, or what its caption needs in the style and language in use.
    button->setMinimumSize(75, 25);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Copied once here because the changed signal reports later changes only.
    button->setEnabled(aAction->isEnabled());
    QObject::connect(button, &QPushButton::clicked, aAction, &QAction::trigger);
    // The button is the context object, so the connection ends with it. The signal covers any
    // property of the action, so a new caption arrives the same way as a new enabled state.
    QObject::connect(aAction, &QAction::changed, button, [button, aAction] {
        button->setEnabled(aAction->isEnabled());
        button->setText(aAction->text());
    });
    return button;
}

QAction *makeAction(QWidget *aParent, const char *aName, const char *aCaption)
{
    auto *action = new QAction(QLatin1String(aCaption), aParent);
    action->setObjectName(QLatin1String(aName));
    return action;
}

QString wizardFileName(TFileDialogRequest::Kind aKind)
{
    TFileDialogRequest request;
    request.kind = aKind;
    request.filter = QStringLiteral("Wizards (*.wiz)|*.wiz");
    request.defaultExt = QStringLiteral("wiz");
    request.promptOverwrite = aKind == TFileDialogRequest::SaveFile;
    QString name = RunFileDialog(request);
    // Only a name without a suffix is completed: "plan" becomes "plan.wiz", while "plan.v2" stays
    // as it is.
    if (!name.isEmpty() && aKind == TFileDialogRequest::SaveFile && QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".wiz");
    return name;
}

} // namespace

TKelWizard::TKelWizard(QWidget *aOwner) : TFrmLanguage(aOwner, Qt::Dialog)
{
    setObjectName(QStringLiteral("KelWizard"));
    setWindowTitle(QStringLiteral("Wizard"));
    resize(464, 328);

    actHelp = makeAction(this, "actHelp", "Help");
    actSave = makeAction(this, "actSave", "Save");
    actLoad = makeAction(this, "actLoad", "Load");
    actPrev = makeAction(this, "actPrev", "<< Prev");
    actNext = makeAction(this, "actNext", "Next >>");
    actFinish = makeAction(this, "actFinish", "Finish");
    connect(actNext, &QAction::triggered, this, [this] { actNextExecute(); });
    connect(actPrev, &QAction::triggered, this, [this] { actPrevExecute(); });
    connect(actFinish, &QAction::triggered, this, [this] { actFinishExecute(); });
    connect(actSave, &QAction::triggered, this, [this] { actSaveExecute(); });
    connect(actLoad, &QAction::triggered, this, [this] { actLoadExecute(); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    pTop = new QFrame(this);
    pTop->setObjectName(QStringLiteral("pTop"));
    pTop->setFixedHeight(65);
    pTop->setAutoFillBackground(true);
    pTop->setBackgroundRole(QPalette::Base);
    auto *top = new QHBoxLayout(pTop);
    top->setContentsMargins(0, 0, 8, 0);
    Panel2 = new QFrame(pTop);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    lCaption = new QLabel(Panel2);
    lCaption->setObjectName(QStringLiteral("lCaption"));
    lCaption->setGeometry(8, 6, 361, 16);
    QFont bold = lCaption->font();
    bold.setBold(true);
    lCaption->setFont(bold);
    lDesc = new QLabel(Panel2);
    lDesc->setObjectName(QStringLiteral("lDesc"));
    lDesc->setGeometry(24, 24, 361, 33);
    lDesc->setWordWrap(true);
    lDesc->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    pImage = new QLabel(pTop);
    pImage->setObjectName(QStringLiteral("pImage"));
    pImage->setFixedSize(48, 48);
    top->addWidget(Panel2, 1);
    top->addWidget(pImage);
    layout->addWidget(pTop);

    pMain = new QFrame(this);
    pMain->setObjectName(QStringLiteral("pMain"));
    // The stretch of 1 gives pMain all the height the two bars leave: at the initial 328 that is
    // at most 328 - 65 - 31 = 232.
    layout->addWidget(pMain, 1);

    pBottom = new QFrame(this);
    pBottom->setObjectName(QStringLiteral("pBottom"));
    pBottom->setMinimumHeight(31);
    pBottom->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *bottom = new QHBoxLayout(pBottom);
    bottom->setContentsMargins(4, 3, 4, 3);
    bottom->setSpacing(4);
    bHelp = makeButton(pBottom, "bHelp", actHelp);
    BitBtn1 = makeButton(pBottom, "BitBtn1", actSave);
    BitBtn2 = makeButton(pBottom, "BitBtn2", actLoad);
    bPrev = makeButton(pBottom, "bPrev", actPrev);
    // Next and Finish share one place; Go shows the one that applies.
    auto *nextPlace = new QWidget(pBottom);
    auto *next = new QGridLayout(nextPlace);
    next->setContentsMargins(0, 0, 0, 0);
    bNext = makeButton(nextPlace, "bNext", actNext);
    bFinish = makeButton(nextPlace, "bFinish", actFinish);
    next->addWidget(bNext, 0, 0);
    next->addWidget(bFinish, 0, 0);
    bottom->addWidget(bHelp);
    bottom->addStretch(1);
    bottom->addWidget(BitBtn1);
    bottom->addWidget(BitBtn2);
    bottom->addWidget(bPrev);
    bottom->addWidget(nextPlace);
    layout->addWidget(pBottom);

    // Not in the layout, and hidden, so whatever is moved under it disappears from view but stays
    // owned by the form.
    m_parking = new QWidget(this);
    m_parking->setObjectName(QStringLiteral("qt_parking")); // not a part of the form's texts
    m_parking->hide();

    // Runs after all actions and labels exist; a caption changed on an action reaches its button
    // through the changed signal.
    TranslateForm();
    // Gives the form an empty wizard to start with. A virtual call in a constructor stays in this
    // class, so an override in a descendant is not reached here.
    SetWizardList(new TKelSimpleWizard(nullptr));
    ClearOnGo = true;
}

TKelWizard::~TKelWizard()
{
    // Controls of the pages may be bound to the pages' data: they go first.
    const QList<QWidget *> placed = pMain->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    // Left to the base destructor, these controls would be deleted after the member m_wizard.
    // Direct children are enough, since deeper ones go with their parents.
    qDeleteAll(placed);
    const QList<QWidget *> parked = m_parking->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    qDeleteAll(parked);
    m_wizard.reset();
}

void TKelWizard::SetWizardList(TKelSimpleWizard *aWizard)
{
    // Resetting the pointer to the object it already holds would delete that object and keep its
    // address.
    if (aWizard != m_wizard.get())
        m_wizard.reset(aWizard);
    if (!m_wizard)
        return;
    // The new page is passed by reference through the whole chain, so a handler can replace it.
    // Capturing this is possible because the form owns the wizard.
    m_wizard->OnChangePage = [this](TKelPageWizard *aOld, TKelPageWizard *&aNew) {
        hndlOnChangePage(aOld, aNew);
    };
    m_wizard->OnFinished = [this](TKelPageWizard *aPage) { hndlOnFinished(aPage); };
}

void TKelWizard::RemoveAllControls()
{
    const QList<QWidget *> placed = pMain->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    // Works on a list taken beforehand, because every setParent changes the children of pMain.
    // Reparenting also hides the control.
    for (auto it = placed.rbegin(); it != placed.rend(); ++it)
        (*it)->setParent(m_parking);
    NextTop = 5;
}

void TKelWizard::Go(TKelPageWizard *aPage)
{
    // Comes before the null test: without a page the working area is emptied, while caption,
    // description and buttons stay as they were.
    if (ClearOnGo)
        RemoveAllControls();
    if (!aPage)
        return;
    lCaption->setText(aPage->Caption);
    lDesc->setText(aPage->Desc);
    if (OnCreateForm)
        OnCreateForm(aPage, pMain);
    // Asked after OnCreateForm, so page links changed by the builder count for the buttons.
    const bool hasNext = aPage->GetNext() != nullptr;
    actNext->setEnabled(hasNext);
    actFinish->setEnabled(!hasNext);
    bNext->setVisible(hasNext);
    bFinish->setVisible(!hasNext);
    (hasNext ? bNext : bFinish)->raise();
    actPrev->setEnabled(aPage->GetPrev() != nullptr);
    // Before the form is shown the fitting is left to showEvent.
    if (isVisible())
        fitPage();
}

// Grows each dimension separately and does not shrink: 464 x 328 with a hint of 500 x 300 becomes
// 500 x 328.
void TKelWizard::fitPage()
{
    // Never smaller than the page's controls ask to be read.
    resize(size().expandedTo(sizeHint()));
}

void TKelWizard::hndlOnChangePage(TKelPageWizard *aOldPage, TKelPageWizard *&aNewPage)
{
    // Runs before Go, so the page shown is the one the handler leaves in aNewPage.
    if (OnChangePage)
        OnChangePage(aOldPage, aNewPage);
    Go(aNewPage);
}

void TKelWizard::hndlOnFinished(TKelPageWizard *aPage)
{
    if (OnFinished)
        OnFinished(aPage);
}

void TKelWizard::AddControl(QWidget *aControl)
{
    if (!aControl)
        return;
    // A control already in place is not reparented, since that would hide it and reset its window
    // flags.
    if (aControl->parentWidget() != pMain)
        aControl->setParent(pMain);
    aControl->move(84, NextTop);
    // Needed after reparenting, and for a new child of a parent that is already visible.
    aControl->show();
    // Uses the present height, so size the control before adding it: at top 5 with height 21 the
    // next one goes to 5 + 21 + 4 = 30.
    NextTop += aControl->height() + 4;
}

// Call it before AddControl, which moves NextTop on to the next line. The label ends at 80, 4
// pixels before the controls at 84.
QLabel *TKelWizard::AddLabel(const QString &aText)
{
    auto *label = new QLabel(aText, pMain);
    label->setGeometry(0, NextTop, 80, label->sizeHint().height());
    label->setAlignment(Qt::AlignRight | Qt::AlignTop);
    label->show();
    return label;
}

QWidget *TKelWizard::AddControlClass(const TKelControlClass &aClass)
{
    // Calling an empty std::function would throw; instead the result is null, which AddControl
    // ignores, and NextTop does not move.
    QWidget *control = aClass ? aClass(pMain) : nullptr;
    AddControl(control);
    return control;
}

QWidget *TKelWizard::AddLabeledControlClass(const QString &aCaption, const TKelControlClass &aClass)
{
    AddLabel(aCaption);
    return AddControlClass(aClass);
}

void TKelWizard::actNextExecute()
{
    TKelPageWizard *active = m_wizard ? m_wizard->ActivePage() : nullptr;
    // Without a next page the wizard would lose its active page.
    if (TKelPageWizard *next = active ? active->GetNext() : nullptr)
        m_wizard->SetActivePage(next);
}

void TKelWizard::actPrevExecute()
{
    TKelPageWizard *active = m_wizard ? m_wizard->ActivePage() : nullptr;
    if (TKelPageWizard *prev = active ? active->GetPrev() : nullptr)
        m_wizard->SetActivePage(prev);
}

void TKelWizard::actFinishExecute()
{
    // The wizard is told before the window closes; without a wizard the form just closes.
    if (m_wizard)
        m_wizard->Finished();
    close();
}

void TKelWizard::actSaveExecute()
{
    const QString name = wizardFileName(TFileDialogRequest::SaveFile);
    if (!name.isEmpty() && m_wizard)
        m_wizard->SaveWizard(name);
}

void TKelWizard::actLoadExecute()
{
    const QString name = wizardFileName(TFileDialogRequest::OpenFile);
    if (name.isEmpty() || !m_wizard)
        return;
    m_wizard->LoadWizard(name);
    // The destructor clears the flag even if Go throws, so a failed page build does not leave
    // Loading set.
    struct LoadingScope {
        bool &flag;
        explicit LoadingScope(bool &f) : flag(f) { flag = true; }
        ~LoadingScope() { flag = false; }
    } loading(Loading);
    // Calls Go directly, so the form's own OnChangePage handler is not asked from here.
    Go(m_wizard->ActivePage());
}

void TKelWizard::showEvent(QShowEvent *aEvent)
{
    TFrmLanguage::showEvent(aEvent);
    // Must precede the centring, which uses the final size.
    fitPage();
    // With the owner's centre at (500, 400) and a form of 464 x 328, whose rect centre is (231,
    // 163), the form moves to (269, 237).
    if (QWidget *owner = parentWidget())
        move(owner->window()->geometry().center() - rect().center());
}
