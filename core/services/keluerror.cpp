// Error reporting of Kelbase: the global error object and its free routines.
#include "keluerror.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>

#include "codes.h"
#include "kelflangform.h"
#include "keludllreg.h"
#include "keluglobal.h"
#include "keluservices.h"
#include "keluservices_defaults.h"
#include "rtl.h"
#include "tbmodal.h"

// Keeps the last reported error in one global object, builds its text in the current language, and
// offers a window that collects error texts and opens help or feedback pages. A report enters
// through the free ErrRaise, which fills kelError and passes the finished text to its OnError
// handler, or writes a log line while there is no error object. ErrTry clears the stored code
// before a guarded step and ErrExcept tells afterwards whether an error arrived. The window takes
// texts through AddError but reads module, code and type number from kelError when it builds an
// address, so its links always describe the latest report.
TKelErrorObject *kelError = nullptr;

namespace
{

// Answers an empty string before Properties exists, so texts can be asked for early in start-up;
// GetError then falls through to its unknown-error branch.
QString languageText(const QString &key)
{
    return Properties ? Properties->Language->GetText(key) : QString();
}

// The default behind the model's error interface while no service is installed (tests, and
// before GetProperties): the error object when there is one (else the log), with the stand-in
// keeping the last error for ErrExcept until the error object exists.
class ErrorDefault : public IKelError
{
public:
    // The leading :: matters in these three methods: without it the name would find the member
    // itself and not the free function. aRaise comes as plain bits and is turned back into the set
    // here.
    void ErrRaise(int aTypeObject, const QString &aModule, const QString &aCode, const QString &aMessage,
                  quint8 aRaise) override
    {
        ::ErrRaise(aTypeObject, aModule, aCode, aMessage, TSetKelRaiseType::FromBits(aRaise));
        KelStandInError().ErrRaise(aTypeObject, aModule, aCode, aMessage, aRaise);
    }
    void ErrTry() override
    {
        ::ErrTry();
        KelStandInError().ErrTry();
    }
    bool ErrExcept() const override { return kelError ? ::ErrExcept() : KelStandInError().ErrExcept(); }
};

// Defined before unitInit, so it exists before its address is handed out and is destroyed only
// after unitInit has withdrawn it.
ErrorDefault errorDefault;

// The unit's start: the error object answers the model from the moment the library loads.
struct UnitInit {
    UnitInit() { SetKelDefaultError(&errorDefault); }
    ~UnitInit() { SetKelDefaultError(nullptr); }
} unitInit;

} // namespace

TKelErrorObject::TKelErrorObject() = default;

// Each report replaces the one before it; nothing is queued. The fields are stored before OnError
// is called, so the handler can already read Code, Module and Raise from this object, and
// ErrExcept works even with no handler set.
void TKelErrorObject::ErrRaise(int aTypeObject, const QString &aModule, const QString &aCode,
                               const QString &aMessage, TSetKelRaiseType aRaise)
{
    Code = aCode;
    Message = aMessage;
    Raise = aRaise;
    TypeObject = aTypeObject;
    Module = aModule;
    if (!OnError)
        return;
    QString text;
    // Format can throw when a language text has placeholders that do not fit the single argument.
    // The report must still reach the handler, so the text is then put together unformatted, with
    // the exception's own message as the last line.
    try {
        text = GetError();
    } catch (const Exception &e) {
        text = languageText(QStringLiteral("error.") + Code) + QLatin1String("\r\n") + Message +
               QLatin1String("\r\n") + e.Message();
    }
    OnError(text, Raise);
}

QString TKelErrorObject::GetError() const
{
    // The message is offered to the language text as its only argument and is also appended below
    // as a line of its own. With no text for the code, the result is the unknown_error text, the
    // code and the message on three lines.
    QString text = Format(languageText(QStringLiteral("error.") + Code), {Message});
    if (text.isEmpty())
        text = languageText(QStringLiteral("unknown_error")) + QLatin1String("\r\n") + Code;
    return text + QLatin1String("\r\n") + Message;
}

// Used to start afresh: an empty code means no error is pending. Module and TypeObject keep the
// values of the last report.
void TKelErrorObject::SetCode(const QString &aCode)
{
    Code = aCode;
    Message.clear();
    Raise = {};
}

// Empty when aBase is not a usable web address; UpdateHelp relies on that to hide the Help button.
QUrl TKelErrorObject::HelpAddress(const QString &aBase) const
{
    return ErrPageAddress(aBase, QStringLiteral("help_read.asp"),
                          {{QStringLiteral("typeobject"), QString::number(TypeObject)},
                           {QStringLiteral("helptype"), QStringLiteral("Help")},
                           {QStringLiteral("modul"), Module},
                           {QStringLiteral("langna"), QStringLiteral("CZ")},
                           {QStringLiteral("code"), Code}});
}

QUrl TKelErrorObject::FeedbackAddress(const QString &aBase, const QString &aHelpType,
                                      const QString &aDescription, const QString &aMessage,
                                      const QString &aLibrary, const QString &aVersion) const
{
    return ErrPageAddress(aBase, QStringLiteral("help_post.asp"),
                          {{QStringLiteral("typeobject"), QString::number(TypeObject)},
                           {QStringLiteral("helptype"), aHelpType},
                           {QStringLiteral("modul"), Module},
                           {QStringLiteral("langna"), languageText(QStringLiteral("Language.Short"))},
                           {QStringLiteral("description"), aDescription},
                           {QStringLiteral("code"), Code},
                           {QStringLiteral("message"), aMessage},
                           {QStringLiteral("library"), aLibrary},
                           {QStringLiteral("version"), aVersion}});
}

// Appends the page and its parameters to aBase as one query, divided by "|" instead of "&". For
// help_read.asp with type number 5 it begins "page=help_read.asp|typeobject=5|helptype=Help".
// Answers an empty QUrl when the base is invalid, has no host or is neither http nor https, so
// callers need only test isEmpty.
QUrl ErrPageAddress(const QString &aBase, const QString &aPage,
                    const QList<std::pair<QString, QString>> &aParams)
{
    const QUrl base(aBase.trimmed(), QUrl::StrictMode);
    const QString scheme = base.scheme().toLower();
    if (!base.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        base.host().isEmpty())
        return QUrl();
    QByteArray query = "page=" + QUrl::toPercentEncoding(aPage);
    // Names and values are percent-encoded one by one, so a "|" or "=" inside a message becomes
    // %7C or %3D and cannot be taken for a divider.
    for (const auto &[name, value] : aParams)
        query += '|' + QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    QByteArray address = base.toEncoded();
    // The base may already carry a query: one without "?" gets "?", one ending in "?a=1" gets "&",
    // and one ending in "?" or "&" is extended as it is.
    if (!address.contains('?'))
        address += '?';
    else if (!address.endsWith('?') && !address.endsWith('&'))
        address += '&';
    return QUrl::fromEncoded(address + query, QUrl::TolerantMode);
}

void ErrRaise(int aTypeObject, const QString &aModule, const QString &aCode, const QString &aMessage,
              TSetKelRaiseType aRaise)
{
    if (kelError) {
        kelError->ErrRaise(aTypeObject, aModule, aCode, aMessage, aRaise);
        return;
    }
    KelLogLine(Format(QStringLiteral("Error %s (%s): %s"), {aCode, aModule, aMessage}));
}

void ErrTry()
{
    if (kelError)
        kelError->SetCode(QString());
}

// True only when the stored report contains ttError; a warning or information alone does not count
// as a failure. Call ErrTry first, or a report from an earlier step still answers here.
bool ErrExcept()
{
    if (!kelError || kelError->Code.isEmpty())
        return false;
    return kelError->Raise.Contains(ttError);
}

// Goes through the shared error object, so it overwrites the stored report: message and raise set
// are emptied, and ErrExcept answers false afterwards. Read anything still needed from kelError
// before calling this.
QString ErrText(const QString &aCode)
{
    if (!kelError)
        return QString();
    kelError->SetCode(aCode);
    return kelError->GetError();
}

// ---------------------------------------------------------------------------------------------
// The error window

TFrmError *FrmError = nullptr;

TFrmError::TFrmError(QWidget *aOwner) : TFrmLanguage(aOwner, Qt::Dialog)
{
    setObjectName(QStringLiteral("FrmError"));
    setWindowTitle(QStringLiteral("Error"));
    TbMarkNoDialogOwner(this);
    setFixedWidth(440);

    // Laid out, not placed: every row gets the height its controls ask for in the style and
    // language in use.
    Image = new QLabel(this);
    Image->setObjectName(QStringLiteral("Image"));
    Image->setFixedSize(32, 32);
    Image->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(32, 32));

    eError = new QPlainTextEdit(this);
    eError->setObjectName(QStringLiteral("eError"));
    eError->setFixedHeight(113);
    eError->setReadOnly(true);
    eError->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    bOk = new QPushButton(QStringLiteral("OK"), this);
    bOk->setObjectName(QStringLiteral("bOk"));
    bOk->setMinimumWidth(75);
    bOk->setDefault(true);
    bHelp = new QPushButton(QStringLiteral("&Help"), this);
    bHelp->setObjectName(QStringLiteral("bHelp"));
    bHelp->setMinimumWidth(75);
    bSendError = new QPushButton(QStringLiteral("Send Error"), this);
    bSendError->setObjectName(QStringLiteral("bSendError"));
    bSendError->setMinimumWidth(140);

    rHelpType = new QGroupBox(QStringLiteral(" Select message type "), this);
    rHelpType->setObjectName(QStringLiteral("rHelpType"));
    auto *types = new QHBoxLayout(rHelpType);
    // The order is a contract: HelpTypeIndex answers the position in m_helpTypes, and GetHelpType
    // maps 1 to Memo and 2 to Support. Buttons under one parent exclude each other, so checking
    // one clears the rest.
    for (const char *name : {"Error", "Memo", "Support"}) {
        auto *button = new QRadioButton(QLatin1String(name), rHelpType);
        types->addWidget(button);
        m_helpTypes.append(button);
    }
    m_helpTypes.first()->setChecked(true);

    eMessage = new QPlainTextEdit(this);
    eMessage->setObjectName(QStringLiteral("eMessage"));
    eMessage->setFixedHeight(74);
    eMessage->setPlainText(QStringLiteral("Enter your message this..."));

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->addWidget(Image, 0, 0, Qt::AlignTop);
    grid->addWidget(eError, 0, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(bSendError);
    buttons->addStretch(1);
    buttons->addWidget(bHelp);
    buttons->addWidget(bOk);
    grid->addLayout(buttons, 1, 1);
    grid->addWidget(rHelpType, 2, 1);
    grid->addWidget(eMessage, 3, 1);

    // Enter presses the button that has the focus, as in any dialog; Tab goes from the text to
    // OK and on over the buttons (the order they are made in).
    for (QPushButton *button : {bOk, bHelp, bSendError})
        button->setAutoDefault(true);
    // Without this a text field keeps the Tab key for itself and the keyboard user could not leave
    // it.
    eError->setTabChangesFocus(true);
    eMessage->setTabChangesFocus(true);
    bOk->setFocus(Qt::OtherFocusReason);

    connect(bOk, &QPushButton::clicked, this, [this] { bOkClick(); });
    connect(bHelp, &QPushButton::clicked, this, [this] { bHelpClick(); });
    connect(bSendError, &QPushButton::clicked, this, [this] { bSendErrorClick(); });

    TranslateForm();
    // Comes last because it needs the layout and the controls it shows, hides and measures. The
    // window starts folded, without message type and message field.
    SetViewReport(false);
}

TFrmError::~TFrmError()
{
    // Closed by the window manager as well as by OK: the global must not keep a freed window.
    if (FrmError == this)
        FrmError = nullptr;
}

void TFrmError::AddErrorMessage(const QString &aText)
{
    eError->appendPlainText(aText);
}

// Adds a text below those already shown; title and icon follow the gravest report since the window
// was last cleared. A warning after an error therefore changes neither.
void TFrmError::AddError(const QString &aText, TSetKelRaiseType aRaise)
{
    // Gravity is 2 for an error, 1 for a warning or caution, 0 for anything else. An empty raise
    // set stays at 2, so a report that states no kind is shown as an error.
    int gravity = 2;
    if (!aRaise.Contains(ttError) && aRaise.Bits() != 0)
        gravity = aRaise.Contains(ttWarning) || aRaise.Contains(ttCaution) ? 1 : 0;
    if (gravity > m_gravity) {
        m_gravity = gravity;
        static const QStyle::StandardPixmap images[] = {
            QStyle::SP_MessageBoxInformation, QStyle::SP_MessageBoxWarning, QStyle::SP_MessageBoxCritical};
        // Both arrays are indexed by gravity and must keep the same order. The titles are not
        // static, so they are looked up again each time and not frozen at the first call.
        const QString titles[] = {
            KelTextOr(QStringLiteral("keluerror.information"), QStringLiteral("Information")),
            KelTextOr(QStringLiteral("keluerror.warning"), QStringLiteral("Warning")),
            KelTextOr(QStringLiteral("keluerror.error"), QStringLiteral("Error"))};
        setWindowTitle(titles[gravity]);
        Image->setPixmap(style()->standardIcon(images[gravity]).pixmap(32, 32));
    }
    AddErrorMessage(aText);
    UpdateHelp();
}

// Switches between the folded window and the one with the report fields. m_viewReport also decides
// what the next click on bSendError does.
void TFrmError::SetViewReport(bool aView)
{
    m_viewReport = aView;
    QFont font = bSendError->font();
    font.setBold(aView);
    bSendError->setFont(font);
    bSendError->setText(
        aView ? KelTextOr(QStringLiteral("keluerror.send_report"), QStringLiteral("Send report"))
              : KelTextOr(QStringLiteral("keluerror.write_report"), QStringLiteral("Write report")));
    rHelpType->setVisible(aView);
    eMessage->setVisible(aView);
    // The layout has to take in the changed visibility before its size hint is read; otherwise the
    // height would be computed for the previous state.
    layout()->activate();
    // the window's own heights, taller where the style's controls need more room
    setFixedHeight(qMax(aView ? 294 : 168, layout()->sizeHint().height()));
}

int TFrmError::HelpTypeIndex() const
{
    for (int i = 0; i < m_helpTypes.size(); ++i)
        if (m_helpTypes[i]->isChecked())
            return i;
    return -1;
}

void TFrmError::SetHelpTypeIndex(int aIndex)
{
    if (aIndex >= 0 && aIndex < m_helpTypes.size())
        m_helpTypes[aIndex]->setChecked(true);
}

// These words go into the feedback address, so they are fixed here and not read from the button
// captions. No checked button (index -1) counts as Error.
QString TFrmError::GetHelpType() const
{
    switch (HelpTypeIndex()) {
    case 1:
        return QStringLiteral("Memo");
    case 2:
        return QStringLiteral("Support");
    default:
        return QStringLiteral("Error");
    }
}

// Tests the address that ViewHelp would open, so the button shows only when a click has somewhere
// to go. It depends on the current report and is therefore run on each AddError and each show.
void TFrmError::UpdateHelp()
{
    const bool hasHelp = kelError && Properties &&
                         !kelError->HelpAddress(Properties->GetSetting(QStringLiteral("help_url"))).isEmpty();
    bHelp->setVisible(hasHelp);
}

void TFrmError::keyPressEvent(QKeyEvent *aEvent)
{
    // The keys of a message box: Enter for the default button (a focused button takes it
    // itself), Esc closes as OK does.
    switch (aEvent->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter on the number pad carries KeypadModifier and is let through; with Ctrl, Shift or
        // Alt held the key goes to the base class.
        if (aEvent->modifiers() & ~Qt::KeypadModifier)
            break;
        aEvent->accept();
        bOk->click();
        return;
    case Qt::Key_Escape:
        aEvent->accept();
        bOkClick();
        return;
    default:
        break;
    }
    TFrmLanguage::keyPressEvent(aEvent);
}

void TFrmError::ViewHelp()
{
    if (!kelError || !Properties)
        return;
    const QUrl url = kelError->HelpAddress(Properties->GetSetting(QStringLiteral("help_url")));
    if (!url.isEmpty() && OpenUrlHook)
        OpenUrlHook(url);
}

void TFrmError::SendFeedback()
{
    if (!kelError || !Properties)
        return;
    QString library;
    QString version;
    // The report names a module, not a plug-in, so the library is searched by that name. When none
    // is found, library and version are still sent, as empty values.
    if (TKelLibrary *lib = LibraryList ? LibraryList->LibraryByMethodName(kelError->Module) : nullptr) {
        library = lib->Name;
        version = lib->GetVersion();
    }
    const QUrl url =
        kelError->FeedbackAddress(Properties->GetSetting(QStringLiteral("feedback_url")), GetHelpType(),
                                  EncodeMiltiLineWebString(eError->toPlainText()),
                                  EncodeMiltiLineWebString(eMessage->toPlainText()), library, version);
    if (!url.isEmpty() && OpenUrlHook)
        OpenUrlHook(url);
}

// Emptying the text and setting the gravity to -1 makes a new start: even information, gravity 0,
// then sets title and icon again. The global is dropped before close, so code run by closing no
// longer finds this window through it.
void TFrmError::bOkClick()
{
    eError->clear();
    m_gravity = -1;
    if (FrmError == this)
        FrmError = nullptr;
    close();
}

// Takes two clicks: the first unfolds the report fields, the second sends what they hold. Sending
// leaves the window open.
void TFrmError::bSendErrorClick()
{
    if (m_viewReport)
        SendFeedback();
    else
        SetViewReport(true);
}

void TFrmError::showEvent(QShowEvent *aEvent)
{
    TFrmLanguage::showEvent(aEvent);
    UpdateHelp();
    // Gives OK the focus only when no control inside the window has it, so an earlier choice
    // survives a second show.
    if (!focusWidget() || focusWidget() == this)
        bOk->setFocus(Qt::ActiveWindowFocusReason);
    // Centres over the owner's top-level window, whose geometry is in screen coordinates as move
    // expects here. An owner at 100,100 sized 800x600 has its centre at 499,399; a 440x168 window
    // has its own at 219,83 and lands at 280,316.
    if (QWidget *owner = parentWidget())
        move(owner->window()->geometry().center() - rect().center());
}
