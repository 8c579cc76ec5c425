// Exception kinds the system names. Every exception carries its message; EAbort is the
// silent stop (the application's event filter shows nothing for it).
#pragma once

#include <QString>
#include <exception>
#include <string>

class Exception : public std::exception
{
public:
    explicit Exception(QString message = {}) : m_message(std::move(message)), m_utf8(m_message.toStdString())
    {
    }
    const QString &Message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.c_str(); }
    virtual const char *ClassName() const noexcept { return "Exception"; }

private:
    QString m_message;
    std::string m_utf8;
};

#define KEL_DECLARE_EXCEPTION(Name, Base)                                                                    \
    class Name : public Base                                                                                 \
    {                                                                                                        \
    public:                                                                                                  \
        using Base::Base;                                                                                    \
        const char *ClassName() const noexcept override { return #Name; }                                    \
    };

KEL_DECLARE_EXCEPTION(EAbort, Exception)        // silent stop; the text says why for logs
KEL_DECLARE_EXCEPTION(EConvertError, Exception) // a text that is not a number, date or format
KEL_DECLARE_EXCEPTION(EListError, Exception)    // index out of bounds, duplicate in a sorted list
KEL_DECLARE_EXCEPTION(EInOutError, Exception)   // a file that cannot be opened, read or written
KEL_DECLARE_EXCEPTION(EZeroDivide, Exception)

// Raises the silent stop with a text (the system's "abort exception").
[[noreturn]] void Abort(const QString &message = {});
