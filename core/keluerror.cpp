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
    // Stored before the handler is looked for, so that ErrExcept and GetError know of the error
    // even when OnError is not set.
    Code = aCode;
    Message = aMessage;
    Raise = aRaise;
    TypeObject = aTypeObject;
    Module = aModule;
    if (!OnError)
        return;
    QString text;
    // Format can throw when the placeholders of the language text do not suit Message; the raw
    // text, the message and the reason are joined instead, so OnError is still called.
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
    // For the text "Cannot open %s" and the Message "a.db" the result is "Cannot open a.db", a
    // line break and "a.db"; when the formatted text is empty, the unknown_error text and the code
    // take its place.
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

QUrl TKelErrorObject::HelpAddress(const QString &aBase) const
{
    return ErrPageAddress(aBase, QStringLiteral("help_read.asp"),
                          {{QStringLiteral("typeobject"), QString::number(TypeObject)},
                           {QStringLiteral("helptype"), QStringLiteral("Help")},
                           {QStringLiteral("modul"), Module},
                           {QStringLiteral("langna"), QStringLiteral("CZ")},
                           {QStringLiteral("code"), Code}});
}

QUrl TKelErrorObject::FeedbackAddress(const QString &aBase, const QString &aHelpType, const QString &aDescription,
                                      const QString &aMessage, const QString &aLibrary, const QString &aVersion) const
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

QUrl ErrPageAddress(const QString &aBase, const QString &aPage, const QList<std::pair<QString, QString>> &aParams)
{
    // A base without a host, or with a scheme other than http and https, gives an empty QUrl; so
    // does an empty base.
    const QUrl base(aBase.trimmed(), QUrl::StrictMode);
    const QString scheme = base.scheme().toLower();
    if (!base.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        base.host().isEmpty())
        return QUrl();
    // The pairs are joined by a bare '|', so names and values are percent-encoded: a '|' inside a
    // value becomes %7C and cannot start a new pair.
    QByteArray query = "page=" + QUrl::toPercentEncoding(aPage);
    for (const auto &[name, value] : aParams)
        query += '|' + QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    QByteArray address = base.toEncoded();
    // A base with no query gets '?', one ending in "a=1" gets '&', and one ending in '?' or '&'
    // gets nothing.
    if (!address.contains('?'))
        address += '?';
    else if (!address.endsWith('?') && !address.endsWith('&'))
        address += '&';
    // Strict parsing would refuse the bare '|' between the pairs.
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

bool ErrExcept()
{
    // An empty code means no error since ErrTry; an error raised without ttError does not count as
    // a failure either.
    if (!kelError || kelError->Code.isEmpty())
        return false;
    return kelError->Raise.Contains(ttError);
}

QString ErrText(const QString &aCode)
{
    if (!kelError)
        return QString();
    // This replaces the stored code and clears its message and raise flags, so ErrExcept returns
    // false afterwards whatever was raised before.
    kelError->SetCode(aCode);
    return kelError->GetError();
}
