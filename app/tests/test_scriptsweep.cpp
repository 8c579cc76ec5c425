// Sweep of the script interface: with the program started and every plug-in loaded, each class
// the script engine knows is made by each of its constructors, and each of its methods and
// properties is called with hostile arguments: nil, freed and since-freed owners, 0, -1, huge
// numbers, empty and 1 MB strings, values outside an enumeration, and every call once more after
// Free. The host routines (the standard ones among them) get the same arguments, and every member
// of the program's objects in the registered variables (Self, Projects, Properties, ...) is called
// too; the program's objects are also handed as arguments, sets carry values, arrays are empty or
// hold one value of the round, records are zero (also those without a name, written out). Every
// object a script makes is freed at its end, also after a call that raised. A script error
// is the right answer; a crash or a sanitizer report ends the test program. The calls are written
// from the engine's own declarations, so a class or routine added later is swept too.
#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>

#include "keldialoganswers.h"
#include "keluprocesor.h"
#include "programtest.h"

using kelscript::DeclaredClass;
using kelscript::DeclaredMember;
using kelscript::DeclaredParam;
using kelscript::DeclaredType;

namespace
{

// How hostile the arguments of one round are.
enum class Hostility {
    Zero,       // 0, '', the first value, nil objects
    Minus,      // -1, '-1', below the first value, freed objects
    Huge,       // the largest number, a 1 MB string, far past the last value, live objects
    FreedOwner, // 0 and '', live objects that are freed right after the constructor
    Host,       // 1, objects the program made (reached through the registered variables)
};
constexpr Hostility kRounds[] = {Hostility::Zero, Hostility::Minus, Hostility::Huge, Hostility::FreedOwner,
                                 Hostility::Host};

// Writes the sweep script of one class and round.
class SweepWriter
{
public:
    explicit SweepWriter(const std::vector<DeclaredClass> &aClasses)
    {
        for (const DeclaredClass &c : aClasses)
            m_classes.insert(c.name.toUpper(), &c);
    }

    // The script; empty when the class has nothing to call. aOnly limits it to one member.
    QString Script(const DeclaredClass &aClass, Hostility aRound, const QString &aOnly = {})
    {
        clear();
        const QList<const DeclaredMember *> ctors = constructors(aClass);
        if (ctors.isEmpty())
            return {};
        for (const DeclaredMember *ctor : ctors) {
            if (!aOnly.isEmpty() && aOnly != ctor->name && !hasMember(aClass, aOnly))
                continue;
            m_live.clear();
            QString args;
            if (!arguments(ctor->params, aRound, args))
                continue;
            m_body << QStringLiteral("  try o := %1.%2%3; except o := nil; end;")
                          .arg(aClass.name, ctor->name, args);
            for (const QString &live : std::as_const(m_live))
                m_body << QStringLiteral("  try %1.Free; except end; %1 := nil;").arg(live);
            m_body << QStringLiteral("  if o <> nil then begin");
            members(aClass, aRound, aOnly, QStringLiteral("o"));
            m_body << QStringLiteral("    try o.Free; except end;");
            members(aClass, aRound, aOnly, QStringLiteral("o"));
            m_body << QStringLiteral("  end;");
        }
        return text(aClass.name);
    }

    // The script that calls a host routine (aOnly: just it) or every member of the object in a
    // registered variable of class aClass, with the round's arguments.
    QString RoutineScript(const DeclaredMember &aRoutine, Hostility aRound)
    {
        clear();
        call(aRoutine, aRound, {});
        return text(QStringLiteral("TObject"));
    }
    QString VariableScript(const QString &aVariable, const DeclaredClass &aClass, Hostility aRound,
                           const QString &aOnly = {})
    {
        clear();
        members(aClass, aRound, aOnly, aVariable);
        return text(QStringLiteral("TObject"));
    }

    // The program's objects a script reaches: an expression of each, by its class.
    void AddHostObject(const QString &aExpression, const QString &aClass)
    {
        m_host.append({aExpression, aClass});
    }

    // Learns from a compiler error that a class cannot be made by a constructor (one that it
    // inherits without a binding of its own, or an abstract class); false for any other error.
    bool Learn(const QString &aError)
    {
        static const QRegularExpression unbound(
            QStringLiteral("Cannot create '(\\w+)': its constructor (\\w+)"));
        static const QRegularExpression abstract(QStringLiteral("abstract class '(\\w+)'"));
        QRegularExpressionMatch m = unbound.match(aError);
        if (m.hasMatch() && !m_unbound.contains(m.captured(1).toUpper() + u'.' + m.captured(2).toUpper())) {
            m_unbound.insert(m.captured(1).toUpper() + u'.' + m.captured(2).toUpper());
            return true;
        }
        m = abstract.match(aError);
        if (m.hasMatch() && !m_unbound.contains(m.captured(1).toUpper())) {
            m_unbound.insert(m.captured(1).toUpper());
            return true;
        }
        return false;
    }

    // Members the script of aClass calls (for a script that does not compile).
    QStringList MemberNames(const DeclaredClass &aClass)
    {
        QStringList names;
        for (const DeclaredMember *c : constructors(aClass))
            names << c->name;
        for (const DeclaredClass *k = &aClass; k; k = find(k->parent))
            for (const DeclaredMember &m : k->members)
                if (m.kind != DeclaredMember::Constructor && !names.contains(m.name))
                    names << m.name;
        return names;
    }

private:
    const DeclaredClass *find(const QString &aName) const { return m_classes.value(aName.toUpper()); }

    void clear()
    {
        m_decls.clear();
        m_prologue.clear();
        m_body.clear();
        m_made.clear();
        m_objects.clear();
        m_vars = 0;
    }

    // Scripts free nothing by themselves: every object variable is freed at the end, also when a
    // call raised. Free on nil does nothing; a freed object or one the host owns refuses it.
    QString text(const QString &aObjectClass) const
    {
        QStringList text{QStringLiteral("var Big: String; o: %1; n: Integer;").arg(aObjectClass)};
        text << m_decls;
        text << QStringLiteral("begin");
        text << QStringLiteral("  Big := 'x';");
        text << QStringLiteral("  for n := 1 to 20 do Big := Big + Big;");
        text << QStringLiteral("  o := nil;");
        for (const QString &var : m_objects)
            text << QStringLiteral("  %1 := nil;").arg(var);
        text << QStringLiteral("  try");
        text << m_prologue << m_body;
        text << QStringLiteral("  finally");
        for (const QString &var : m_objects)
            text << QStringLiteral("    try %1.Free; except end;").arg(var);
        text << QStringLiteral("    try o.Free; except end;");
        text << QStringLiteral("  end;") << QStringLiteral("end.");
        return text.join(u'\n');
    }

    bool inherits(const QString &aClass, const QString &aAncestor) const
    {
        for (const DeclaredClass *k = find(aClass); k; k = find(k->parent))
            if (k->name.compare(aAncestor, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }

    bool hasMember(const DeclaredClass &aClass, const QString &aName) const
    {
        for (const DeclaredClass *k = &aClass; k; k = find(k->parent))
            for (const DeclaredMember &m : k->members)
                if (m.name == aName && m.kind != DeclaredMember::Constructor)
                    return true;
        return false;
    }

    // The constructors a script may call on the class: its own and those it inherits, by name.
    QList<const DeclaredMember *> constructors(const DeclaredClass &aClass) const
    {
        QList<const DeclaredMember *> out;
        if (!aClass.bound || aClass.abstract || m_unbound.contains(aClass.name.toUpper()))
            return out;
        QStringList names;
        for (const DeclaredClass *k = &aClass; k; k = find(k->parent))
            for (const DeclaredMember &m : k->members)
                if (m.kind == DeclaredMember::Constructor && !names.contains(m.name.toUpper()) &&
                    !m_unbound.contains(aClass.name.toUpper() + u'.' + m.name.toUpper())) {
                    names << m.name.toUpper();
                    out << &m;
                }
        return out;
    }

    // A class a script can make that may stand for aName (itself or a descendant); null for none.
    const DeclaredClass *makeable(const QString &aName) const
    {
        const DeclaredClass *c = find(aName);
        if (c && !constructors(*c).isEmpty())
            return c;
        for (const DeclaredClass *d : m_classes)
            if (!constructors(*d).isEmpty())
                for (const DeclaredClass *k = find(d->parent); k; k = find(k->parent))
                    if (k->name.compare(aName, Qt::CaseInsensitive) == 0)
                        return d;
        return nullptr;
    }

    QString newVar(const QString &aType)
    {
        const QString name = QStringLiteral("v%1").arg(++m_vars);
        m_decls << QStringLiteral("var %1: %2;").arg(name, aType);
        if (find(aType))
            m_objects << name;
        return name;
    }

    // An object of the class for the round: nil, one made and freed, or a live one (freed after
    // the constructor that gets it). Made with the Zero round's arguments.
    QString object(const DeclaredType &aType, Hostility aRound)
    {
        if (aRound == Hostility::Zero)
            return QStringLiteral("nil");
        if (aRound == Hostility::Host) {
            for (const auto &[expression, cls] : std::as_const(m_host))
                if (inherits(cls, aType.name))
                    return expression;
            return QStringLiteral("nil");
        }
        const DeclaredClass *maker = makeable(aType.name);
        const DeclaredClass *self = maker ? find(aType.name) : nullptr;
        if (!maker || !self)
            return QStringLiteral("nil");
        const QString key = QStringLiteral("%1:%2").arg(aType.name).arg(int(aRound));
        const bool freed = aRound == Hostility::Minus;
        QString var = m_made.value(key);
        if (var.isEmpty() || !freed) {
            QString args;
            const DeclaredMember *ctor = constructors(*maker).first();
            if (!arguments(ctor->params, Hostility::Zero, args))
                return QStringLiteral("nil");
            var = newVar(self->name);
            m_prologue << QStringLiteral("  try %1 := %2.%3%4; except %1 := nil; end;")
                              .arg(var, maker->name, ctor->name, args);
            if (freed)
                m_prologue << QStringLiteral("  try %1.Free; except end;").arg(var);
            m_made.insert(key, var);
        }
        if (!freed)
            m_live << var;
        return var;
    }

    // The expression of a value of the type for the round; empty when the sweep cannot write one.
    QString value(const DeclaredType &aType, Hostility aRound)
    {
        switch (aType.kind) {
        case DeclaredType::Integer:
            switch (aRound) {
            case Hostility::Minus:
                return aType.low < 0 ? QStringLiteral("-1") : QString::number(aType.low);
            case Hostility::Huge:
                return aType.high >= 2147483647 ? QStringLiteral("MaxInt") : QString::number(aType.high);
            case Hostility::Host:
                return QStringLiteral("1");
            default:
                return QStringLiteral("0");
            }
        case DeclaredType::Boolean:
            return aRound == Hostility::Zero || aRound == Hostility::FreedOwner ? QStringLiteral("False")
                                                                                : QStringLiteral("True");
        case DeclaredType::Char:
            return aRound == Hostility::Huge ? QStringLiteral("'x'") : QStringLiteral("#0");
        case DeclaredType::Enumeration:
            if (aType.name.isEmpty())
                return {};
            return QStringLiteral("%1(%2)")
                .arg(aType.name)
                .arg(aRound == Hostility::Minus  ? -1
                     : aRound == Hostility::Huge ? aType.high + 1000
                                                 : 0);
        case DeclaredType::Float:
            return aRound == Hostility::Minus  ? QStringLiteral("-1")
                   : aRound == Hostility::Huge ? QStringLiteral("1E308")
                                               : QStringLiteral("0");
        case DeclaredType::String:
            return aRound == Hostility::Minus  ? QStringLiteral("'-1'")
                   : aRound == Hostility::Huge ? QStringLiteral("Big")
                   : aRound == Hostility::Host ? QStringLiteral("'1'")
                                               : QStringLiteral("''");
        case DeclaredType::Set:
            // every value of the element type, or the first alone
            if (aType.element.isEmpty() || aRound == Hostility::Zero)
                return QStringLiteral("[]");
            return aRound == Hostility::Huge ? QStringLiteral("[Low(%1)..High(%1)]").arg(aType.element)
                                             : QStringLiteral("[Low(%1)]").arg(aType.element);
        case DeclaredType::Record: // a zero record
            return aType.spelled.isEmpty() ? QString() : newVar(aType.spelled);
        case DeclaredType::Array: {
            // empty in the first round, else one element of the round's value
            if (aType.spelled.isEmpty())
                return {};
            const QString var = newVar(aType.spelled);
            const QString v = aRound == Hostility::Zero || !aType.elementType
                                  ? QString()
                                  : value(*aType.elementType, aRound);
            if (!v.isEmpty() && aType.dynamic)
                m_prologue << QStringLiteral("  try SetLength(%1, 1); %1[0] := %2; except end;").arg(var, v);
            else if (!v.isEmpty())
                m_prologue
                    << QStringLiteral("  try %1[%2] := %3; except end;").arg(var).arg(aType.low).arg(v);
            return var;
        }
        case DeclaredType::Procedure:
        case DeclaredType::ClassReference:
            return QStringLiteral("nil");
        case DeclaredType::Object:
            return object(aType, aRound);
        default:
            return {};
        }
    }

    // "(a, b)" or "" for no parameters; false when some argument cannot be written.
    bool arguments(const std::vector<DeclaredParam> &aParams, Hostility aRound, QString &aOut,
                   QChar aOpen = u'(', QChar aClose = u')')
    {
        QStringList args;
        for (const DeclaredParam &p : aParams) {
            QString v = value(p.type, aRound);
            if (v.isEmpty())
                return false;
            if (p.byRef && !v.startsWith(u'v')) {
                if (p.type.name.isEmpty())
                    return false;
                const QString var = newVar(p.type.name);
                m_body << QStringLiteral("    %1 := %2;").arg(var, v);
                v = var;
            }
            args << v;
        }
        aOut = args.isEmpty() ? QString() : aOpen + args.join(QStringLiteral(", ")) + aClose;
        return true;
    }

    // A statement for every member of the class and its ancestors, each in its own try.
    void members(const DeclaredClass &aClass, Hostility aRound, const QString &aOnly, const QString &aTarget)
    {
        QStringList done;
        for (const DeclaredClass *k = &aClass; k; k = find(k->parent))
            for (const DeclaredMember &m : k->members) {
                if (m.kind == DeclaredMember::Constructor || m.intrinsic || done.contains(m.name.toUpper()) ||
                    (!aOnly.isEmpty() && aOnly != m.name))
                    continue;
                done << m.name.toUpper();
                call(m, aRound, aTarget + u'.');
            }
    }

    // aTarget: "o." for a member, "" for a routine.
    void call(const DeclaredMember &m, Hostility aRound, const QString &aTarget)
    {
        QString args;
        const QString name = aTarget + m.name;
        if (m.kind == DeclaredMember::Method) {
            if (!arguments(m.params, aRound, args))
                return;
            if (m.hasResult && !m.type.name.isEmpty())
                m_body
                    << QStringLiteral("    try %1 := %2%3; except end;").arg(newVar(m.type.name), name, args);
            else
                m_body << QStringLiteral("    try %1%2; except end;").arg(name, args);
            return;
        }
        if (!arguments(m.params, aRound, args, u'[', u']'))
            return;
        if (m.readable && !m.type.name.isEmpty())
            m_body << QStringLiteral("    try %1 := %2%3; except end;").arg(newVar(m.type.name), name, args);
        if (m.writable) {
            const QString v = value(m.type, aRound);
            if (!v.isEmpty())
                m_body << QStringLiteral("    try %1%2 := %3; except end;").arg(name, args, v);
        }
    }

    QHash<QString, const DeclaredClass *> m_classes;
    QList<std::pair<QString, QString>> m_host; // expressions of the program's objects, with their class
    QStringList m_decls, m_prologue, m_body, m_live;
    QStringList m_objects;          // variables of an object type, freed at the end
    QHash<QString, QString> m_made; // objects of the prologue, by class and round
    QSet<QString> m_unbound;        // "CLASS.CONSTRUCTOR" that cannot be called, "CLASS" abstract
    int m_vars = 0;
};

class ScriptSweep : public ProgramTest
{
protected:
    // Compiles and runs the script; false with the compiler's first error when it does not compile.
    static bool Run(TKelProcesor &aProcesor, const QString &aScript, QString *aError)
    {
        aProcesor.CE->SetScript(aScript);
        if (!aProcesor.CE->Compile()) {
            for (const auto &m : aProcesor.CE->messages())
                if (m.kind == kelscript::MessageKind::Error)
                    *aError = m.MessageToString() + QStringLiteral(": ") +
                              aScript.split(u'\n').value(m.row - 1).trimmed();
            return false;
        }
        aProcesor.CE->Execute(); // a script error is the right answer
        return true;
    }
};

} // namespace

TEST_F(ScriptSweep, everyClassMadeAndCalledWithHostileArgumentsEndsInScriptErrorsAtWorst)
{
    Start();
    ScopedDialogAnswers dialogs; // messages, questions, forms and the desktop answered at once
    QTemporaryDir cwd;           // files named by the arguments land here
    ASSERT_TRUE(cwd.isValid());
    const QString old = QDir::currentPath();
    QDir::setCurrent(cwd.path());
    // the desktop's programs (mail, browser) stand in as doing nothing
    const QByteArray path = qgetenv("PATH");
    for (const char *program : {"xdg-open", "xdg-email"}) {
        QFile f(cwd.filePath(QString::fromLatin1(program)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nexit 0\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    }
    qputenv("PATH", QFile::encodeName(cwd.path()) + ':' + path);
    // Self and Data: an item of a list of the program's
    TKelListObject hostList(nullptr);
    TKelItemObject *hostItem = hostList.AdoptItem(std::make_unique<TKelItemObject>(&hostList));
    hostList.AddItem(hostItem);
    hostItem->Fields->AddField(QStringLiteral("name"), kft_string, QStringLiteral("host"));
    TKelProcesor procesor(hostItem);
    const std::vector<DeclaredClass> classes = procesor.CE->DeclaredClasses();
    SweepWriter writer(classes);
    QString error;
    ASSERT_TRUE(Run(procesor, QStringLiteral("begin end."), &error)) << error.toStdString();
    // the registered variables, and the objects their properties without index give
    const std::vector<std::pair<QString, DeclaredType>> variables = procesor.CE->DeclaredVariables();
    QHash<QString, const DeclaredClass *> byName;
    for (const DeclaredClass &c : classes)
        byName.insert(c.name.toUpper(), &c);
    for (const auto &[name, type] : variables) {
        if (type.kind != DeclaredType::Object || !byName.contains(type.name.toUpper()))
            continue;
        writer.AddHostObject(name, type.name);
        for (const DeclaredClass *k = byName.value(type.name.toUpper()); k;
             k = byName.value(k->parent.toUpper()))
            for (const DeclaredMember &m : k->members)
                if (m.kind == DeclaredMember::Property && m.readable && m.params.empty() &&
                    m.type.kind == DeclaredType::Object)
                    writer.AddHostObject(name + u'.' + m.name, m.type.name);
    }
    QStringList unswept;
    int scripts = 0, swept = 0;
    QElapsedTimer clock;
    clock.start();
    // KELBASE_SWEEP_FROM names the class to start at (to go on after a crash)
    const QString from = qEnvironmentVariable("KELBASE_SWEEP_FROM").toUpper();
    for (const DeclaredClass &cls : classes) {
        if (cls.name < from)
            continue;
        QElapsedTimer one;
        one.start();
        std::cerr << "sweep " << cls.name.toStdString() << std::endl; // the last one named a crash
        for (Hostility round : kRounds) {
            QString script = writer.Script(cls, round);
            QString error;
            bool ran = false;
            while (!script.isEmpty() && !(ran = Run(procesor, script, &error)) && writer.Learn(error))
                script = writer.Script(cls, round);
            if (script.isEmpty())
                break;
            ++scripts;
            if (ran)
                continue;
            // member by member, to name what the sweep cannot call
            for (const QString &member : writer.MemberNames(cls)) {
                QString single = writer.Script(cls, round, member);
                while (!single.isEmpty() && !Run(procesor, single, &error)) {
                    if (!writer.Learn(error)) {
                        // declared for the compiler only: no script can call it
                        if (!error.contains(QStringLiteral("has no run-time binding")))
                            unswept << cls.name + u'.' + member + QStringLiteral(" (") + error + u')';
                        break;
                    }
                    single = writer.Script(cls, round, member);
                }
            }
        }
        ++swept;
        if (one.elapsed() > 3000)
            std::cout << "slow: " << cls.name.toStdString() << " " << one.elapsed() << " ms\n";
    }
    // The host routines, the standard ones among them. Left out is what would stall the test
    // program rather than answer: Sleep waits as long as it is told (MaxInt ms). Messages and
    // questions are answered by the hooks and mail and browser go to the stand-ins above; no
    // routine ends the program (Exit and Break are the script's own statements).
    static const QStringList kLeftOut{QStringLiteral("SLEEP")};
    int routines = 0;
    for (const DeclaredMember &routine : procesor.CE->DeclaredFunctions(true)) {
        if (kLeftOut.contains(routine.name.toUpper()) || (!from.isEmpty() && routine.name.toUpper() < from))
            continue;
        std::cerr << "sweep routine " << routine.name.toStdString() << std::endl;
        QElapsedTimer one;
        one.start();
        for (Hostility round : kRounds) {
            const QString script = writer.RoutineScript(routine, round);
            if (!Run(procesor, script, &error))
                unswept << routine.name + QStringLiteral(" (") + error + u')';
            ++scripts;
        }
        ++routines;
        if (one.elapsed() > 3000)
            std::cout << "slow: " << routine.name.toStdString() << " " << one.elapsed() << " ms\n";
    }
    // Every member of the program's objects in the registered variables; they stay the
    // program's, so Free is refused.
    for (const auto &[name, type] : variables) {
        const DeclaredClass *cls = byName.value(type.name.toUpper());
        if (type.kind != DeclaredType::Object || !cls)
            continue;
        std::cerr << "sweep variable " << name.toStdString() << std::endl;
        QElapsedTimer one;
        one.start();
        for (Hostility round : kRounds) {
            ++scripts;
            if (Run(procesor, writer.VariableScript(name, *cls, round), &error))
                continue;
            for (const QString &member : writer.MemberNames(*cls))
                if (!Run(procesor, writer.VariableScript(name, *cls, round, member), &error) &&
                    !error.contains(QStringLiteral("has no run-time binding")))
                    unswept << name + u'.' + member + QStringLiteral(" (") + error + u')';
        }
        if (one.elapsed() > 3000)
            std::cout << "slow: " << name.toStdString() << " " << one.elapsed() << " ms\n";
    }
    QDir::setCurrent(old);
    qputenv("PATH", path);
    std::cout << swept << " classes, " << routines << " routines, " << variables.size() << " variables, "
              << scripts << " scripts in " << clock.elapsed() << " ms\n";
    EXPECT_GT(scripts, from.isEmpty() ? 100 : 0);
    unswept.removeDuplicates();
    EXPECT_TRUE(unswept.isEmpty()) << unswept.join(u'\n').toStdString();
}
