// Pascal-script engine of Kelbase: compiles a Pascal script to a compact code tree and runs it.
// Scripts attached to objects, macros and wizards run here; the host adds its classes, types
// and functions by declaration text and binds them to C++. One engine serves one script at a
// time, on the thread that made it.
//
// How a host uses it:
//
//   auto lib = std::make_shared<kelscript::ScriptLibrary>();          // one plug-in
//   lib->addType("TKelWay", "(owUp, owDown)");
//   lib->addClass<TKelObject>("TKelObject", "TObject")                 // declared and bound
//       .constructor("constructor Create(aOwner: TKelObject); virtual",
//                    [](NativeCall &c) { return new TKelObject(c.get<TKelObject *>(0)); })
//       .method("procedure Save; virtual", &TKelObject::Save)
//       .method("function GetObject(aDir: String): TKelObject", &TKelObject::GetObject)
//       .property("ID", "Integer", [](TKelObject &o, NativeCall &c) { c.setResult(o.ID()); },
//                 [](TKelObject &o, NativeCall &c) { o.SetID(c.get<int>(0)); })
//       .event("OnChange", "TNotifyEvent", &TKelObject::OnChange);
//   // or the two halves apart: lib->addClass(name, parent).addMethod(text) ... and
//   // lib->bindClass<T>(name).method(NAME, fn) ...; a member must be bound to be used.
//
//   kelscript::ScriptEngine engine;
//   engine.addLibrary(lib);                                            // plug-ins, in order
//   engine.OnCompile = [](ScriptEngine &e) { e.AddRegisteredVariable("Self", "TKelObject"); };
//   engine.OnExecute = [obj](ScriptEngine &e) { e.SetVarToInstance("SELF", obj); };
//   engine.SetScript(text);
//   if (!engine.Execute()) report(engine.GetExecErrorString(), engine.GetExecErrorRow());
//
// Objects handed to scripts stay the host's: scripts hold weak references, so a host object
// that scripts can reach calls kelscript::NotifyDestroyed(this) in its destructor (QObjects
// are watched by themselves). Script classes use single inheritance along their C++ classes.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>

class TStringList;

namespace kelscript
{

// Run-time error codes (0 = no error). A script names them in RaiseException.
enum TIFException : quint8 {
    ErNoError,
    erCannotImport,
    erInvalidType,
    ErInternalError,
    erInvalidHeader,
    erInvalidOpcode,
    erInvalidOpcodeParameter,
    erNoMainProc,
    erOutOfGlobalVarsRange,
    erOutOfProcRange,
    ErOutOfRange,
    erOutOfStackRange,
    ErTypeMismatch,
    erUnexpectedEof,
    erVersionError,
    ErDivideByZero,
    ErMathError,
    erCouldNotCallProc,
    erOutofRecordRange,
    erOutOfMemory,
    erException,
    erNullPointerException,
    erNullVariantError,
    erInterfaceNotSupported,
    erCustomError
};

enum class MessageKind { Hint, Warning, Error };

// One compiler message; row and column are 1-based in the text given to SetScript.
struct CompilerMessage {
    MessageKind kind = MessageKind::Error;
    QString text;
    int row = 0;
    int col = 0;
    // "[Error] (3:5): Unknown identifier 'x'"
    QString MessageToString() const;
};

// ---- objects ---------------------------------------------------------------------------------

// The plain object that TObject.Create makes.
class TObject
{
public:
    virtual ~TObject() = default;
};

// Tells every script reference to the object that it is gone; later use is a run-time error.
void ObjectDestroyed(const void *identity);

namespace detail
{
template <class> inline constexpr bool dependentFalse = false;
struct ObjRef {
    void *ptr = nullptr;
    const std::type_info *type = nullptr;    // the type ptr points to
    const std::type_info *dynType = nullptr; // the object's own type, when known
    const void *identity = nullptr;          // the whole object (also as the object's own type)
};
void watchQObject(QObject *o, const void *identity);
template <class T> const void *identityOf(const T *p)
{
    if constexpr (std::is_polymorphic_v<T>)
        return dynamic_cast<const void *>(p);
    else
        return p;
}
template <class T> ObjRef objRef(T *p)
{
    using U = std::remove_cv_t<T>;
    if (!p)
        return {};
    ObjRef r{const_cast<U *>(p), &typeid(U), nullptr, identityOf(p)};
    if constexpr (std::is_polymorphic_v<U>)
        r.dynType = &typeid(*p);
    if constexpr (std::is_base_of_v<QObject, U>)
        watchQObject(const_cast<U *>(p), r.identity);
    return r;
}
void registerCast(const std::type_info &from, const std::type_info &to, void *(*fn)(void *));
void registerDeleter(const std::type_info &t, void (*fn)(void *));
// T's objects may be used as B's (up casts only: a script never names a C++ type down).
template <class T, class B> void registerBase()
{
    static_assert(std::is_base_of_v<B, T>, "not a base class");
    registerCast(typeid(T), typeid(B),
                 [](void *p) -> void * { return static_cast<B *>(static_cast<T *>(p)); });
}
} // namespace detail

template <class T> void NotifyDestroyed(const T *object)
{
    if (object)
        ObjectDestroyed(detail::identityOf(object));
}

// A TList that the host makes and fills with objects of its own (held weakly, as scripts hold
// them); scripts read it like any TList.
std::unique_ptr<TObject> NewObjectList();
void ObjectListClear(TObject &list);
void objectListAdd(TObject &list, const detail::ObjRef &ref);
template <class T> void ObjectListAdd(TObject &list, T *item)
{
    objectListAdd(list, detail::objRef(item));
}

struct Value;
struct ProcSig;
struct Ctx;
class ScriptEngine;

// A class reference ("class of TControl") as the host sees it: the script class, the C++ type
// its binding makes, and its ancestors. A copy stays valid after the script is gone.
class ScriptClass
{
public:
    ScriptClass() = default;
    bool isNull() const { return m_lineage.isEmpty(); }
    QString ClassName() const { return m_name; }
    // The C++ type the class's own binding makes; nullptr for a class bound to none.
    const std::type_info *boundType() const { return m_type; }
    // The class itself or a descendant of className (any case).
    bool InheritsFrom(const QString &className) const { return m_lineage.contains(className.toUpper()); }
    bool operator==(const ScriptClass &o) const { return m_lineage == o.m_lineage; }

private:
    friend class NativeCall;
    QString m_name;
    const std::type_info *m_type = nullptr;
    QStringList m_lineage; // upper-case names, the class first
};

// The arguments of a host routine while the script calls it (also the frame a host fills when
// it calls a script procedure). Indexes follow the declaration; a method's object is self(),
// a property setter's value is the last argument. A host routine reports a failure by throwing
// an Exception of the runtime layer (the script sees it as an exception with that text) or by
// calling raise().
class NativeCall
{
public:
    NativeCall(Ctx &ctx, Value *args, Value &result, const ProcSig &sig)
        : m_ctx(ctx), m_args(args), m_result(result), m_sig(sig)
    {
    }
    int count() const;
    qint64 toInt(int i) const;
    double toFloat(int i) const;
    bool toBool(int i) const { return toInt(i) != 0; }
    QString toString(int i) const;
    QStringList toStringList(int i) const; // a TStrings argument, copied
    QList<int> toSet(int i) const;         // the ordinals in a set argument
    QVariantList toRecord(int i) const;    // the fields of a record argument, in order
    ScriptClass toClass(int i) const;      // a class-reference argument (null for nil)
    // Writing a var parameter (or an argument of a script procedure the host calls).
    void setInt(int i, qint64 v);
    void setFloat(int i, double v);
    void setString(int i, const QString &v);
    void setSet(int i, const QList<int> &ordinals);
    void setRecord(int i, const QVariantList &fields);
    void setResult(qint64 v);
    void setResult(int v) { setResult(qint64(v)); }
    void setResult(double v);
    void setResult(bool v) { setResult(qint64(v)); }
    void setResult(const QString &v);
    void setResultSet(const QList<int> &ordinals);
    void setResultRecord(const QVariantList &fields);
    // A class-reference result: the script class of that name, or the one bound to the C++
    // type (a null ScriptClass or an empty name give nil). A class that does not fit the
    // declared result is a run-time error.
    void setResultClass(const ScriptClass &cls) { setResultClass(cls.ClassName()); }
    void setResultClass(const QString &className);
    void setResultClass(const std::type_info &type);
    void setClass(int i, const ScriptClass &cls); // a var parameter
    template <class I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, int> &&
             !std::is_same_v<I, qint64>) void setResult(I v)
    {
        setResult(qint64(v));
    }
    template <class E>
    requires std::is_enum_v<E>
    void setResult(E v) { setResult(qint64(v)); }
    // An object result: the host keeps it unless adopt says the script owns it.
    template <class T>
    requires std::is_class_v<T>
    void setResult(T *object, bool scriptOwns = false)
    {
        setObjectResult(detail::objRef(object), scriptOwns);
    }
    [[noreturn]] void raise(TIFException code, const QString &text) const;
    // The engine running the call (for nested engines and stop requests).
    ScriptEngine *engine() const;

    // Typed access: integers, enums, floats, Boolean, QString, QStringList (from TStrings),
    // ScriptClass (class references) and pointers to bound classes (nil is nullptr; a freed
    // object is a run-time error).
    template <class X> X get(int i) const
    {
        using D = std::remove_cvref_t<X>;
        if constexpr (std::is_same_v<D, bool>)
            return toBool(i);
        else if constexpr (std::is_same_v<D, QString>)
            return toString(i);
        else if constexpr (std::is_same_v<D, QStringList>)
            return toStringList(i);
        else if constexpr (std::is_same_v<D, ScriptClass>)
            return toClass(i);
        else if constexpr (std::is_enum_v<D> || std::is_integral_v<D>)
            return D(toInt(i));
        else if constexpr (std::is_floating_point_v<D>)
            return D(toFloat(i));
        else if constexpr (std::is_pointer_v<D>)
            return static_cast<D>(objectArg(i, typeid(std::remove_cv_t<std::remove_pointer_t<D>>)));
        else
            static_assert(detail::dependentFalse<D>, "type not marshalled");
    }
    template <class X> void set(int i, const X &v)
    {
        using D = std::remove_cvref_t<X>;
        if constexpr (std::is_same_v<D, bool>)
            setInt(i, v ? 1 : 0);
        else if constexpr (std::is_same_v<D, QString>)
            setString(i, v);
        else if constexpr (std::is_same_v<D, ScriptClass>)
            setClass(i, v);
        else if constexpr (std::is_enum_v<D> || std::is_integral_v<D>)
            setInt(i, qint64(v));
        else if constexpr (std::is_floating_point_v<D>)
            setFloat(i, double(v));
        else if constexpr (std::is_pointer_v<D>)
            setObjectArg(i, detail::objRef(v));
        else if constexpr (std::is_same_v<D, std::nullptr_t>)
            setObjectArg(i, {});
        else
            static_assert(detail::dependentFalse<D>, "type not marshalled");
    }
    template <class X> void setValue(const X &v)
    {
        using D = std::remove_cvref_t<X>;
        if constexpr (std::is_pointer_v<D>)
            setResult(v);
        else if constexpr (std::is_same_v<D, ScriptClass>)
            setResultClass(v);
        else if constexpr (std::is_same_v<D, bool> || std::is_same_v<D, QString> || std::is_enum_v<D> ||
                           std::is_integral_v<D>)
            setResult(v);
        else if constexpr (std::is_floating_point_v<D>)
            setResult(double(v));
        else
            static_assert(detail::dependentFalse<D>, "type not marshalled");
    }
    // The object a method or property runs on, as T (a run-time error when it is no T).
    template <class T> T *self() const { return static_cast<T *>(selfAs(typeid(T))); }
    // The script hands the object in argument i over to the host (for example AddItem): a
    // script Free is refused from now on.
    void adopt(int i);
    // Whether the object in argument i is the script's own (made by it and not adopted): a host
    // routine that takes objects over accepts only those.
    bool scriptOwned(int i) const;

    // Internal: the engine sets the object of a method call.
    void setSelf(void *self, const std::type_info *type)
    {
        m_self = self;
        m_selfType = type;
    }
    void setObjectResult(const detail::ObjRef &ref, bool scriptOwns);
    void setObjectArg(int i, const detail::ObjRef &ref);
    void *objectArg(int i, const std::type_info &t) const;
    void *selfAs(const std::type_info &t) const;
    const ProcSig &signature() const { return m_sig; }
    Value &resultSlot() const { return m_result; }
    Value &argSlot(int i) const { return arg(i); }
    Ctx &context() const { return m_ctx; }

private:
    Value &arg(int i) const;
    Ctx &m_ctx;
    Value *m_args;
    Value &m_result;
    const ProcSig &m_sig;
    void *m_self = nullptr;
    const std::type_info *m_selfType = nullptr;
};
using NativeFunction = std::function<void(NativeCall &)>;

// A script procedure held by the host as an event handler. It stays callable while the engine
// that compiled it lives and keeps that program; after that it is disarmed and does nothing.
class ScriptMethod
{
public:
    bool isAssigned() const;
    // Runs the procedure: fill sets the arguments, done reads var arguments and the result.
    // False when disarmed or when the script failed (the engine keeps the error).
    bool invoke(const std::function<void(NativeCall &)> &fill,
                const std::function<void(NativeCall &)> &done = {}) const;
    std::shared_ptr<struct ScriptMethodData> d;
};

namespace detail
{
template <size_t I, class... A> using ArgAt = std::tuple_element_t<I, std::tuple<A...>>;
template <class A>
constexpr bool isOutArg = std::is_lvalue_reference_v<A> && !std::is_const_v<std::remove_reference_t<A>>;

// Calls a C++ callable with arguments read from the call; var arguments are written back.
template <class R, class F, class... A, size_t... I>
void invokeWith(NativeCall &c, F &&f, std::index_sequence<I...>)
{
    std::tuple<std::remove_cvref_t<A>...> args{c.get<std::remove_cvref_t<A>>(int(I))...};
    if constexpr (std::is_void_v<R>) {
        f(std::get<I>(args)...);
    } else {
        c.setValue(f(std::get<I>(args)...));
    }
    (
        [&] {
            if constexpr (isOutArg<A>)
                c.set(int(I), std::get<I>(args));
        }(),
        ...);
}

// The host's event type holding a script procedure.
template <class... A> struct ScriptHandler {
    ScriptMethod method;
    void operator()(A... a) const
    {
        auto tuple = std::forward_as_tuple(a...);
        fill(tuple, std::index_sequence_for<A...>{});
    }
    template <class Tuple, size_t... I> void fill(Tuple &t, std::index_sequence<I...>) const
    {
        method.invoke([&](NativeCall &c) { (c.set(int(I), std::get<I>(t)), ...); },
                      [&](NativeCall &c) {
                          (
                              [&] {
                                  if constexpr (isOutArg<ArgAt<I, A...>>)
                                      std::get<I>(t) = c.get<std::remove_cvref_t<ArgAt<I, A...>>>(int(I));
                              }(),
                              ...);
                      });
    }
};
} // namespace detail

class ScriptLibrary;

enum class PropAccess { Read, Write, ReadWrite };

// Compile-side declarations of one class (the engine's add-class, register-method and
// register-property operations). Names resolve when an engine compiles: a parent or a type
// declared later, even by a later library, is fine.
class ClassDecl
{
public:
    // "constructor Create(aOwner: TKelObject); virtual", "procedure Save; virtual; abstract",
    // "function Find(aName: String): TKelCommon", "destructor Destroy"; the keyword may be
    // left out ("Refresh;", "MkDir(aDirName: String);"). Throws Exception when it does not parse.
    ClassDecl &addMethod(const QString &declaration);
    // type: the element type, then the index types of an indexed property ("TMavField String").
    ClassDecl &addProperty(const QString &name, const QString &type, PropAccess access);
    // The property that obj[...] reaches.
    ClassDecl &setDefaultProperty(const QString &name);

private:
    friend class ScriptLibrary;
    ClassDecl(ScriptLibrary *lib, QString key) : m_lib(lib), m_key(std::move(key)) {}
    ScriptLibrary *m_lib;
    QString m_key;
};

// Run-side binding of one class: routines by member name (any case). A method's routine finds
// its object with call.self<T>(); a constructor's routine answers the new object with
// call.setResult(new T(...)); a getter gets the indexes and sets the result; a setter gets the
// indexes and then the value.
class ClassBinding
{
public:
    ClassBinding &method(const QString &name, NativeFunction fn);
    ClassBinding &constructor(const QString &name, NativeFunction fn);
    ClassBinding &getter(const QString &name, NativeFunction fn);
    ClassBinding &setter(const QString &name, NativeFunction fn);
    // Scripts may not construct it (an abstract C++ class is so already).
    ClassBinding &setAbstract(bool abstract = true);
    // Objects of the C++ type T (a subclass the class's objects may also be) belong to this
    // class too when the host or a callback hands them to a script.
    template <class T> ClassBinding &alsoFor() { return alsoForType(typeid(T)); }
    ClassBinding &alsoForType(const std::type_info &type);

private:
    friend class ScriptLibrary;
    ClassBinding(ScriptLibrary *lib, QString key) : m_lib(lib), m_key(std::move(key)) {}
    ScriptLibrary *m_lib;
    QString m_key;
};

// One class declared and bound in one table: each line gives the declaration and the C++ that
// carries it out, so nothing is declared and left unbound by mistake.
template <class T> class ClassTable
{
public:
    ClassTable(ClassDecl decl, ClassBinding bind) : m_decl(decl), m_bind(bind) {}
    ClassTable &constructor(const QString &declaration, std::function<T *(NativeCall &)> make);
    ClassTable &method(const QString &declaration, std::function<void(T &, NativeCall &)> fn);
    template <class R, class... A> ClassTable &method(const QString &declaration, R (T::*fn)(A...));
    template <class R, class... A> ClassTable &method(const QString &declaration, R (T::*fn)(A...) const);
    // A setter left empty makes the property read-only; a getter left empty, write-only.
    ClassTable &property(const QString &name, const QString &type, std::function<void(T &, NativeCall &)> get,
                         std::function<void(T &, NativeCall &)> set = {});
    ClassTable &defaultProperty(const QString &name, const QString &type,
                                std::function<void(T &, NativeCall &)> get,
                                std::function<void(T &, NativeCall &)> set = {});
    // A property read and written as stored in a data member.
    template <class V>
    ClassTable &field(const QString &name, const QString &type, V T::*member, bool readOnly = false);
    // An event property over a std::function member: a script procedure assigned to it becomes
    // the handler; reading it gives the current handler, which may be written back.
    template <class... A>
    ClassTable &event(const QString &name, const QString &type, std::function<void(A...)> T::*member);
    // Declared for the compiler only (a script that uses it gets a link error).
    ClassTable &declare(const QString &declaration);
    ClassDecl &decl() { return m_decl; }
    ClassBinding &binding() { return m_bind; }

private:
    ClassDecl m_decl;
    ClassBinding m_bind;
};

class Compiler;
struct LibraryDecls;
struct DeclStore;
const DeclStore &standardClasses();

// Host declarations and their bindings (a plug-in of the engine). Built once and shared by the
// engines that use it; engines take libraries in order. Declarations are text; their names
// resolve when an engine compiles, after every library has been read.
class ScriptLibrary
{
public:
    ScriptLibrary();
    ~ScriptLibrary();
    ScriptLibrary(const ScriptLibrary &) = delete;
    ScriptLibrary &operator=(const ScriptLibrary &) = delete;

    // Declares a routine from its heading ("function Twice(a: Integer): Integer", trailing ";"
    // optional) and binds it. Throws Exception with the reason when the text does not parse
    // or the name is taken.
    void addFunction(const QString &declaration, NativeFunction fn);
    // Declares a routine without binding it; bindFunction binds it by name.
    void declareFunction(const QString &declaration);
    void bindFunction(const QString &name, NativeFunction fn);
    // Declares a class with its parent ("TObject" when empty), or adds to one declared before
    // (a later non-TObject parent replaces the earlier one, as a forward declaration would).
    ClassDecl addClass(const QString &name, const QString &parent = {});
    // Binds the class's objects to the C++ type T; Bases are C++ base classes whose bindings
    // the objects may use (normally the C++ class of the script parent).
    template <class T, class... Bases> ClassBinding bindClass(const QString &name)
    {
        (detail::registerBase<T, Bases>(), ...);
        if constexpr (std::is_destructible_v<T>)
            detail::registerDeleter(typeid(T), [](void *p) { delete static_cast<T *>(p); });
        ClassBinding b = bindClassType(name, typeid(T));
        if constexpr (std::is_abstract_v<T>)
            b.setAbstract();
        return b;
    }
    // Both halves in one table.
    template <class T, class... Bases> ClassTable<T> addClass(const QString &name, const QString &parent)
    {
        ClassDecl d = addClass(name, parent);
        return ClassTable<T>(d, bindClass<T, Bases...>(name));
    }
    // "(owUp, owDown)", "set of TMyEnum", "record A: Integer; end", "procedure(Sender: TObject)",
    // "String" (an alias).
    void addType(const QString &name, const QString &declaration);
    // A constant of a type by name: ordinal, float, string and Boolean values.
    void addConstant(const QString &name, const QString &type, const QVariant &value);

private:
    friend class ClassDecl;
    friend class ClassBinding;
    friend class ScriptEngine;
    friend const DeclStore &standardClasses();
    ClassBinding bindClassType(const QString &name, const std::type_info &type);
    void checkName(const QString &name, const QString &what);
    std::unique_ptr<DeclStore> m_store;
};

// ---- the declared interface ------------------------------------------------------------------

// What the libraries of an engine declare, read back for tools that walk the whole script
// interface (the sweep test calls every member with hostile arguments).
struct DeclaredType {
    enum Kind {
        Integer,
        Boolean,
        Char,
        Enumeration,
        Float,
        String,
        Set,
        Record,
        Array,
        Procedure,
        Object,
        ClassReference,
        Other
    } kind = Other;
    QString name;             // as a script writes it; empty for a type without a name
    QString spelled;          // the name, or a record or array without one written out
    qint64 low = 0, high = 0; // an ordinal's range (an enumeration: 0 to its last value), a fixed
                              // array's index range
    QString element;          // an array's or a set's element type, as a script writes it
    std::shared_ptr<const DeclaredType> elementType; // the same, described
    bool dynamic = false;                            // an array of no fixed size
};
struct DeclaredParam {
    QString name;
    DeclaredType type;
    bool byRef = false; // a var parameter
};
struct DeclaredMember {
    enum Kind { Constructor, Method, Property } kind = Method;
    QString name;
    std::vector<DeclaredParam> params; // a property's indexes
    bool hasResult = false;            // a function, a readable property
    DeclaredType type;                 // the result, the property's type
    bool readable = true, writable = true;
    bool intrinsic = false; // carried out by the engine itself (Free, ClassName)
};
struct DeclaredClass {
    QString name, parent;
    bool bound = false;                  // some library binds it to C++
    bool abstract = false;               // scripts may not construct it
    std::vector<DeclaredMember> members; // its own, by name
};

class Program;
struct Stmt;
struct Resolved;
void onAttention(Ctx &c, const Stmt *s);

class ScriptEngine
{
public:
    explicit ScriptEngine(std::shared_ptr<const ScriptLibrary> library = {});
    ~ScriptEngine();
    ScriptEngine(const ScriptEngine &) = delete;
    ScriptEngine &operator=(const ScriptEngine &) = delete;

    // Adds a plug-in after those already there. Takes effect at the next compile.
    void addLibrary(std::shared_ptr<const ScriptLibrary> library);
    // Host functions of this engine only, in addition to the libraries'. Throws Exception on a
    // bad declaration, a duplicate name, or while the script runs. Called from OnCompile, the
    // function belongs to that compilation only (the engine's AddMethod).
    void addFunction(const QString &declaration, NativeFunction fn);
    void AddMethod(const QString &declaration, NativeFunction fn) { addFunction(declaration, std::move(fn)); }
    // A global the host sets before each run (SetVarToInstance). Called from OnCompile it
    // belongs to that compilation only. False when the name is taken.
    bool AddRegisteredVariable(const QString &name, const QString &type);
    // Binds a registered variable of a class type to a host object (the host keeps it) for the
    // next run, or at once while the script runs. False when no such variable was compiled.
    template <class T> bool SetVarToInstance(const QString &name, T *object)
    {
        return setVarObject(name, detail::objRef(object));
    }

    // Called at the start of every compilation, after the libraries (declare here).
    std::function<void(ScriptEngine &)> OnCompile;
    // Called before every run, after the globals are made (bind registered variables here).
    std::function<void(ScriptEngine &)> OnExecute;
    // Called after every run, whatever its outcome.
    std::function<void(ScriptEngine &)> OnAfterExecute;
    // Called with every line the libraries' names give while resolving (undeclared types).
    std::function<void(const QString &)> OnLog;

    void SetScript(const QString &text);
    void SetScript(const QStringList &lines);
    // Compiles the script; messages (hints, warnings, the first error) stay until the next call.
    bool Compile();
    int GetCompMsgCount() const { return int(m_messages.size()); }
    const CompilerMessage &GetCompMsg(int i) const { return m_messages.at(i); }
    const QList<CompilerMessage> &messages() const { return m_messages; }

    // Runs the compiled script (compiling first when needed). False on a run-time error, which
    // the GetExec* calls then describe, and when the engine already runs (refused, and the
    // running script keeps its own outcome). A stop request ends the run with error code 0.
    bool Execute();
    TIFException GetExecErrorCode() const { return m_errCode; }
    QString GetExecErrorString() const { return m_errText; }
    int GetExecErrorRow() const { return m_errRow; }
    int GetExecErrorCol() const { return m_errCol; }
    // Where the last error happened: the routine (1-based in declaration order, 0 = the main
    // block) and the character offset in the script text.
    quint32 GetExecErrorProcNo() const { return m_errProcNo; }
    quint32 GetExecErrorPosition() const { return m_errPos; }
    bool GetRunning() const { return m_running; }
    // Asks the running script to stop at its next statement. Safe from any callback. A stop
    // skips finally blocks and leaves error code 0.
    void Stop();
    // Whether the last run ended at a stop request.
    bool GetStopped() const { return m_stopped; }

    // Called while a script runs (not while it is paused), at most every BusyIntervalMs between
    // two statements: the host lets its events in, so that a Stop (a "Reset") is heard during a
    // long run. Without it a run goes on undisturbed.
    std::function<void(ScriptEngine &)> OnBusy;
    static constexpr int BusyIntervalMs = 100;

    // Debugger. Rows are 1-based in the text given to SetScript; breakpoints survive compiles.
    // While paused, OnIdle runs in a loop until Resume, a step or Stop (without OnIdle nothing
    // pauses). A step while no script runs makes the next Execute pause at its first statement.
    std::function<void(quint32 position, int row, int col)> OnLineInfo;
    std::function<void(ScriptEngine &)> OnIdle;
    void SetBreakPoint(int row);
    void ClearBreakPoint(int row);
    bool HasBreakPoint(int row) const { return m_breakpoints.contains(row); }
    int GetBreakPointCount() const { return int(m_breakpoints.size()); }
    int GetBreakPoint(int i) const { return m_breakpoints.value(i); }
    void StepInto();
    void StepOver();
    void Resume();
    bool GetPaused() const { return m_paused; }
    int GetCurrentRow() const { return m_curRow; }
    // Internal: the compiled program's token, which callbacks made from it hold.
    const std::shared_ptr<struct ProgramToken> &programToken() const { return m_token; }

    // Every class the libraries declare (the standard ones too), by name, as the next compile
    // sees them.
    std::vector<DeclaredClass> DeclaredClasses();
    // Host routines as methods without an object: the libraries', the engine's own and those
    // the last compilation added (OnCompile); the standard routines too when asked.
    std::vector<DeclaredMember> DeclaredFunctions(bool standard);
    // The registered variables of the compiled program, with their types.
    std::vector<std::pair<QString, DeclaredType>> DeclaredVariables() const;

    // Limits that keep a script from taking the host down.
    void setMaxCallDepth(int depth) { m_maxDepth = depth; }
    void setMemoryLimit(qint64 bytes) { m_memoryLimit = bytes; }

private:
    friend class NativeCall;
    friend class ScriptMethod;
    friend void onAttention(Ctx &c, const Stmt *s);
    friend struct ScriptMethodData;
    bool setVarObject(const QString &name, const detail::ObjRef &ref);
    bool invokeRoutine(const ScriptMethodData &m, const std::function<void(NativeCall &)> &fill,
                       const std::function<void(NativeCall &)> &done);
    void pause(Ctx &c);
    void lineReached(Ctx &c, const Stmt *s);
    bool debugging() const;
    // Whether every statement comes to onAttention: a debugger follows, or OnBusy waits.
    bool watched() const { return debugging() || bool(OnBusy); }
    void busy();
    void recordError(Ctx &c, int code, const QString &param, int row, int col);
    std::shared_ptr<const Resolved> resolveLibraries();
    void resetProgram();
    void prepareGlobals(Ctx &c);
    std::vector<std::shared_ptr<const ScriptLibrary>> m_libraries;
    std::unique_ptr<ScriptLibrary> m_own;
    std::unique_ptr<ScriptLibrary> m_compileOwn; // declared by OnCompile, for one compilation
    bool m_inCompileHook = false;
    QString m_source;
    QList<CompilerMessage> m_messages;
    std::unique_ptr<Program> m_program;
    std::shared_ptr<struct ProgramToken> m_token;
    struct State;
    std::unique_ptr<State> m_state; // globals kept for callbacks, registered variables
    Ctx *m_ctx = nullptr;           // while running
    bool m_running = false;
    TIFException m_errCode = ErNoError;
    QString m_errText;
    int m_errRow = 0, m_errCol = 0;
    quint32 m_errProcNo = 0, m_errPos = 0;
    int m_maxDepth = 2000;
    qint64 m_memoryLimit = qint64(256) * 1024 * 1024;
    std::unique_ptr<std::atomic<bool>> m_attention;
    bool m_stopRequested = false;
    bool m_stopped = false;
    bool m_inBusy = false;
    std::chrono::steady_clock::time_point m_busyAt; // OnBusy was last called (or the run began)
    // The clock of the busy interval: read at every statement, so the kernel's coarse one.
    static std::chrono::steady_clock::time_point busyClock();
    struct Stack;
    std::unique_ptr<Stack> m_stack;
    // debugger
    QList<int> m_breakpoints;
    enum class StepMode { None, Into, Over } m_step = StepMode::None;
    bool m_paused = false;
    bool m_inPause = false;
    int m_stepDepth = 0;
    int m_pauseDepth = 0;
    int m_curRow = 0;
};

// ---- ClassTable ------------------------------------------------------------------------------

// The member name of a declaration ("procedure Save; virtual" -> "Save").
QString declaredName(const QString &declaration);

template <class T>
ClassTable<T> &ClassTable<T>::constructor(const QString &declaration, std::function<T *(NativeCall &)> make)
{
    m_decl.addMethod(declaration);
    m_bind.constructor(declaredName(declaration),
                       [make = std::move(make)](NativeCall &c) { c.setResult(make(c)); });
    return *this;
}

template <class T>
ClassTable<T> &ClassTable<T>::method(const QString &declaration, std::function<void(T &, NativeCall &)> fn)
{
    m_decl.addMethod(declaration);
    m_bind.method(declaredName(declaration), [fn = std::move(fn)](NativeCall &c) { fn(*c.self<T>(), c); });
    return *this;
}

template <class T>
template <class R, class... A>
ClassTable<T> &ClassTable<T>::method(const QString &declaration, R (T::*fn)(A...))
{
    return method(declaration, [fn](T &self, NativeCall &c) {
        auto call = [&](auto &&...a) -> R { return (self.*fn)(std::forward<decltype(a)>(a)...); };
        detail::invokeWith<R, decltype(call) &, A...>(c, call, std::index_sequence_for<A...>{});
    });
}

template <class T>
template <class R, class... A>
ClassTable<T> &ClassTable<T>::method(const QString &declaration, R (T::*fn)(A...) const)
{
    return method(declaration, [fn](T &self, NativeCall &c) {
        auto call = [&](auto &&...a) -> R { return (self.*fn)(std::forward<decltype(a)>(a)...); };
        detail::invokeWith<R, decltype(call) &, A...>(c, call, std::index_sequence_for<A...>{});
    });
}

template <class T>
ClassTable<T> &ClassTable<T>::property(const QString &name, const QString &type,
                                       std::function<void(T &, NativeCall &)> get,
                                       std::function<void(T &, NativeCall &)> set)
{
    const PropAccess access = get && set ? PropAccess::ReadWrite : get ? PropAccess::Read : PropAccess::Write;
    m_decl.addProperty(name, type, access);
    if (get)
        m_bind.getter(name, [get = std::move(get)](NativeCall &c) { get(*c.self<T>(), c); });
    if (set)
        m_bind.setter(name, [set = std::move(set)](NativeCall &c) { set(*c.self<T>(), c); });
    return *this;
}

template <class T>
ClassTable<T> &ClassTable<T>::defaultProperty(const QString &name, const QString &type,
                                              std::function<void(T &, NativeCall &)> get,
                                              std::function<void(T &, NativeCall &)> set)
{
    property(name, type, std::move(get), std::move(set));
    m_decl.setDefaultProperty(name);
    return *this;
}

template <class T>
template <class V>
ClassTable<T> &ClassTable<T>::field(const QString &name, const QString &type, V T::*member, bool readOnly)
{
    std::function<void(T &, NativeCall &)> set;
    if (!readOnly)
        set = [member](T &o, NativeCall &c) { o.*member = c.get<V>(c.count() - 1); };
    return property(
        name, type, [member](T &o, NativeCall &c) { c.setValue(o.*member); }, std::move(set));
}

namespace detail
{
// Event property support, in the engine: the result of a getter is the script procedure of
// method (when it came from this engine), or the host handler (called through invoke), or nil.
void setEventResult(NativeCall &c, const ScriptMethod *method, const std::type_info &handlerType,
                    std::shared_ptr<void> handler, NativeFunction invoke);
// The script procedure or host handler of the value being written; nullptr for nil.
ScriptMethod eventArg(NativeCall &c, int i, const std::type_info &handlerType, std::shared_ptr<void> *native);
} // namespace detail

// An event property over a std::function member of T, declared on decl and bound on bind.
template <class T, class... A>
void bindEvent(ClassDecl &decl, ClassBinding &bind, const QString &name, const QString &type,
               std::function<void(A...)> T::*member)
{
    using Fn = std::function<void(A...)>;
    decl.addProperty(name, type, PropAccess::ReadWrite);
    bind.getter(name, [member](NativeCall &c) {
        const Fn &fn = c.self<T>()->*member;
        if (!fn) {
            detail::setEventResult(c, nullptr, typeid(Fn), nullptr, {});
            return;
        }
        if (auto *h = fn.template target<detail::ScriptHandler<A...>>()) {
            detail::setEventResult(c, &h->method, typeid(Fn), nullptr, {});
            return;
        }
        auto copy = std::make_shared<Fn>(fn);
        detail::setEventResult(c, nullptr, typeid(Fn), copy, [copy](NativeCall &call) {
            auto f = [&](auto &&...a) { (*copy)(std::forward<decltype(a)>(a)...); };
            detail::invokeWith<void, decltype(f) &, A...>(call, f, std::index_sequence_for<A...>{});
        });
    });
    bind.setter(name, [member](NativeCall &c) {
        T *self = c.self<T>();
        std::shared_ptr<void> native;
        ScriptMethod m = detail::eventArg(c, c.count() - 1, typeid(Fn), &native);
        if (native)
            self->*member = *std::static_pointer_cast<Fn>(native);
        else if (m.d)
            self->*member = detail::ScriptHandler<A...>{m};
        else
            self->*member = nullptr;
    });
}

template <class T>
template <class... A>
ClassTable<T> &ClassTable<T>::event(const QString &name, const QString &type,
                                    std::function<void(A...)> T::*member)
{
    bindEvent(m_decl, m_bind, name, type, member);
    return *this;
}

template <class T> ClassTable<T> &ClassTable<T>::declare(const QString &declaration)
{
    m_decl.addMethod(declaration);
    return *this;
}

} // namespace kelscript
