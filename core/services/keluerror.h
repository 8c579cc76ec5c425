// Error reporting of Kelbase: the one error object that keeps the last reported error, turns it
// into a text through the language files ("error." + code) and hands it to the host's callback.
#pragma once

#include <QString>
#include <QUrl>
#include <functional>
#include <initializer_list>

#include "kelflangform.h"

class QGroupBox;
class QKeyEvent;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

enum TKelRaiseType { ttStatus = 0, ttError = 1, ttWarning = 2, ttCaution = 3 };

// A set of raise flags: bit n stands for the flag of value n.
class TSetKelRaiseType
{
public:
    constexpr TSetKelRaiseType() = default;
    constexpr TSetKelRaiseType(std::initializer_list<TKelRaiseType> flags)
    {
        for (TKelRaiseType f : flags)
            m_bits |= quint8(1u << f);
    }
    static constexpr TSetKelRaiseType FromBits(quint8 bits)
    {
        TSetKelRaiseType s;
        s.m_bits = bits;
        return s;
    }
    constexpr bool Contains(TKelRaiseType f) const { return m_bits & (1u << f); }
    constexpr quint8 Bits() const { return m_bits; }
    constexpr bool operator==(const TSetKelRaiseType &) const = default;

private:
    quint8 m_bits = 0;
};

// The host's callback: the error's text and its flags.
using TERaiseObject = std::function<void(const QString &aMessage, TSetKelRaiseType aKelRaise)>;

class TKelErrorObject
{
public:
    TKelErrorObject();

    QString FileName; // error file named by the host; nothing is written to it
    QString Code;     // error key without "error."; empty: no error
    QString Message;  // detail text, the argument of the key's text
    TERaiseObject OnError;
    TSetKelRaiseType Raise;
    int TypeObject = 0;
    QString Module; // name of the behaviour factory or unit that reported

    // Keeps the error (replacing the previous one) and passes its text to OnError. Never throws:
    // a language text that cannot be formatted is passed as it stands, with the format error.
    void ErrRaise(int aTypeObject, const QString &aModule, const QString &aCode, const QString &aMessage,
                  TSetKelRaiseType aRaise);
    // The text of the kept error: the language text of "error." + Code formatted with Message (or
    // the "unknown_error" text and the code), then Message on a line of its own. A stored text
    // whose format does not fit one string throws EConvertError.
    QString GetError() const;
    void SetCode(const QString &aCode);
    void SetFileName(const QString &aName) { FileName = aName; }

    // The help page of the kept error under the help address (setting help_url); empty when
    // that is not an http or https address. Built only when the user asks for help.
    QUrl HelpAddress(const QString &aBase) const;
    // The feedback page of the kept error under the feedback address (setting feedback_url),
    // carrying the report the user wrote and the library and version of the reporting module;
    // empty when the address is not http or https. Built only when the user sends a report.
    QUrl FeedbackAddress(const QString &aBase, const QString &aHelpType, const QString &aDescription,
                         const QString &aMessage, const QString &aLibrary, const QString &aVersion) const;
};

// An address made of a base, a page and its parameters, each as "|name=value" with the value
// percent-encoded, so that no value can add or change a parameter.
QUrl ErrPageAddress(const QString &aBase, const QString &aPage,
                    const QList<std::pair<QString, QString>> &aParams);

// The global error object, created and freed by the host; nil before.
extern TKelErrorObject *kelError;

// Reports an error through kelError (into the log when there is no error object yet).
void ErrRaise(int aTypeObject, const QString &aModule, const QString &aCode, const QString &aMessage,
              TSetKelRaiseType aRaise);
// Starts a guarded section: forgets the last error.
void ErrTry();
// True when an error with ttError was reported since the last ErrTry.
bool ErrExcept();
// The text of an error key with an empty message (the kept error becomes that key).
QString ErrText(const QString &aCode);

// The error window: a non-modal window over the main window that collects the texts of the
// errors reported while it is open, opens the help page of the last error and lets the user send
// a report about it. It frees itself when closed. It does not stay on top of other windows, so
// that a dialog opened after it (the login prompt after a failed connection) is never hidden
// behind it, and dialogs never belong to it.
class TFrmError : public TFrmLanguage
{
    Q_OBJECT
public:
    explicit TFrmError(QWidget *aOwner = nullptr);
    ~TFrmError() override; // FrmError forgets it

    QLabel *Image = nullptr;
    QPlainTextEdit *eError = nullptr;
    QPushButton *bOk = nullptr;
    QPushButton *bHelp = nullptr;
    QPushButton *bSendError = nullptr;
    QPlainTextEdit *eMessage = nullptr;
    QGroupBox *rHelpType = nullptr;

    // Appends the text of one error.
    void AddErrorMessage(const QString &aText);
    // Appends the text of one error reported with the flags; the title and the image follow the
    // gravest flags shown since the window opened: "Error" (ttError, or no flag), "Warning"
    // (ttWarning, ttCaution) or "Information" (ttStatus alone).
    void AddError(const QString &aText, TSetKelRaiseType aRaise);
    // Shows (height 294) or hides (168) the report part; bSendError then sends the report or
    // shows the report part.
    void SetViewReport(bool aView);
    bool ViewReport() const { return m_viewReport; }
    // "Error", "Memo" or "Support" by the chosen message type.
    QString GetHelpType() const;
    // Opens the help page of the last error; nothing when the help address is not set.
    void ViewHelp();
    // The Help button is shown only when there is a help address to open.
    void UpdateHelp();
    // Opens the feedback page with the report; nothing when the feedback address is not set.
    void SendFeedback();
    int HelpTypeIndex() const;
    void SetHelpTypeIndex(int aIndex);

    void bOkClick();
    void bHelpClick() { ViewHelp(); }
    void bSendErrorClick();
    void bSendClick() { SendFeedback(); }
    void bSendViewReport() { SetViewReport(true); }

protected:
    void showEvent(QShowEvent *aEvent) override;
    // Enter presses the default button, Esc closes as OK does.
    void keyPressEvent(QKeyEvent *aEvent) override;

private:
    QList<QRadioButton *> m_helpTypes;
    bool m_viewReport = false;
    int m_gravity = -1; // of the errors shown: 0 information, 1 warning, 2 error
};

// The error window while it exists; nil otherwise.
extern TFrmError *FrmError;
