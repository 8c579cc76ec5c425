// Error reporting of Kelbase: the global error object and its free routines.
#include "keluerror.h"

#include "kelflangform.h"
#include "keluglobal.h"
#include "rtl.h"

TKelErrorObject *kelError = nullptr;

namespace {

QString languageText(const QString &key)
{
    return Properties ? Properties->Language->GetText(key) : QString();
}

} // namespace

TKelErrorObject::TKelErrorObject() = default;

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
    QString text = Format(languageText(QStringLiteral("error.") + Code), {Message});
    if (text.isEmpty())
        text = languageText(QStringLiteral("unknown_error")) + QLatin1String("\r\n") + Code;
    return text + QLatin1String("\r\n") + Message;
}

void TKelErrorObject::SetCode(const QString &aCode)
{
    Code = aCode;
    Message.clear();
    Raise = {};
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

bool ErrExcept()
{
    if (!kelError || kelError->Code.isEmpty())
        return false;
    return kelError->Raise.Contains(ttError);
}

QString ErrText(const QString &aCode)
{
    if (!kelError)
        return QString();
    kelError->SetCode(aCode);
    return kelError->GetError();
}
