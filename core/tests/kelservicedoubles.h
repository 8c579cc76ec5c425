// Test doubles of the core's services for the object model tests: settings kept in memory,
// log lines and reported errors collected, factories and event scripts given by the test.
#pragma once

#include <QHash>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "keluobject.h"
#include "keluservices.h"

// The arguments of one ErrRaise call without its raise flags; TestError keeps the flags of the
// latest call alone.
struct ReportedError {
    int TypeObject;
    QString Module;
    QString Code;
    QString Message;
};

class TestProperties : public IKelProperties
{
public:
    bool InTransaction() const override { return inTransaction; }
    void SetInTransaction(bool aValue) override { inTransaction = aValue; }
    // Names are lower-cased on reading and on writing, so "Save_Property" finds "save_property". A
    // test that fills ints directly must use lower-case keys. A name not stored gives aDefault.
    int GetSettingInt(const QString &aName, int aDefault) const override
    {
        return ints.value(aName.toLower(), aDefault);
    }
    void SetSettingInt(const QString &aName, int aValue) override { ints.insert(aName.toLower(), aValue); }
    bool UseData() const override { return useData; }
    void WriteToLog(const QString &aTxt) override { log << aTxt; }
    // The pointer leads into the map itself. Adding further definitions leaves it valid, as
    // std::map does not move its nodes; erasing that entry does not.
    const TKelTableDef *FindByClass(std::type_index aClass) const override
    {
        auto it = tableDefs.find(aClass);
        return it == tableDefs.end() ? nullptr : &it->second;
    }

    bool inTransaction = false;
    bool useData = true;
    // These two settings are present from the start, so a caller's default has no effect on them
    // until a test removes them.
    QHash<QString, int> ints{{QStringLiteral("save_property"), 1}, {QStringLiteral("log_detailed"), 0}};
    QStringList log;
    std::map<std::type_index, TKelTableDef> tableDefs;
};

class TestLanguage : public IKelLanguage
{
public:
    // Lookup is case-sensitive, and an unknown key gives an empty string instead of an error.
    QString GetText(const QString &aKey) const override { return texts.value(aKey); }
    QHash<QString, QString> texts;
};

class TestError : public IKelError
{
public:
    // Records and returns without throwing, so the calling code runs on. The list grows with each
    // call, while code and raise hold the latest report.
    void ErrRaise(int aTypeObject, const QString &aModule, const QString &aCode, const QString &aMessage,
                  quint8 aRaise) override
    {
        errors.push_back({aTypeObject, aModule, aCode, aMessage});
        code = aCode;
        raise = aRaise;
    }
    // Resets what ErrExcept looks at but leaves the errors list, so a test can still check reports
    // made before this call.
    void ErrTry() override
    {
        code.clear();
        raise = 0;
    }
    // Needs both a non-empty code and the kelRaiseError bit: a report with a code but without that
    // bit answers false.
    bool ErrExcept() const override { return !code.isEmpty() && (raise & kelRaiseError); }

    std::vector<ReportedError> errors;
    QString code;
    quint8 raise = 0;
};

// A factory whose behaviour objects come from a function.
class TestMethod : public TKelMethod
{
public:
    using Make = std::function<std::unique_ptr<TKelCommon>(TKelObject *)>;
    TestMethod(const QString &aName, quint16 aType, Make aMake) : m_make(std::move(aMake))
    {
        SetName(aName);
        TypeObject = aType;
    }
    // The object passes to the caller; the factory keeps no reference to it.
    std::unique_ptr<TKelCommon> CreateCommon(TKelObject *aObject) override { return m_make(aObject); }

private:
    Make m_make;
};

class TestLibraryList : public IKelLibraryList
{
public:
    // Hands out borrowed pointers, valid while this list holds the factories. Adding more
    // factories moves the owning pointers, not the factories themselves.
    std::vector<TKelMethod *> Methods() const override
    {
        std::vector<TKelMethod *> result;
        for (const auto &m : methods)
            result.push_back(m.get());
        return result;
    }
    // T must be constructible from the object and a name. The lambda copies the name because it
    // runs later, at CreateCommon. The list owns the factory, and the returned pointer is for
    // further set-up by the test.
    template <class T> TestMethod *Add(const QString &aName, quint16 aType)
    {
        methods.push_back(std::make_unique<TestMethod>(
            aName, aType, [aName](TKelObject *o) { return std::make_unique<T>(o, aName); }));
        return static_cast<TestMethod *>(methods.back().get());
    }
    void AddMethod(std::unique_ptr<TKelMethod> aMethod) { methods.push_back(std::move(aMethod)); }

    std::vector<std::unique_ptr<TKelMethod>> methods;
};

class TestScriptRunner : public IKelScriptRunner
{
public:
    // Stores a run as "type:message", for example "108:Open"; the object is ignored, so a test
    // cannot tell from runs which one it was.
    void RunEventScript(quint16 aTypeObject, const QString &aMessage, TKelObject *) override
    {
        runs << QStringLiteral("%1:%2").arg(aTypeObject).arg(aMessage);
    }
    QStringList runs;
};

// Installs the doubles for one test and takes them out again.
class ServiceDoubles
{
public:
    // The services receive addresses of this object's members, so it must stay in place while
    // installed.
    ServiceDoubles()
    {
        SetKelProperties(&properties);
        SetKelLanguage(&language);
        SetKelError(&error);
        SetKelLibraryList(&libraries);
        SetKelScriptRunner(&scripts);
    }
    // Runs before the members are destroyed, so no service pointer outlives its double. It sets
    // null instead of restoring earlier services, so two instances should not overlap.
    ~ServiceDoubles()
    {
        SetKelProperties(nullptr);
        SetKelLanguage(nullptr);
        SetKelError(nullptr);
        SetKelLibraryList(nullptr);
        SetKelScriptRunner(nullptr);
    }
    TestProperties properties;
    TestLanguage language;
    TestError error;
    TestLibraryList libraries;
    TestScriptRunner scripts;
};
