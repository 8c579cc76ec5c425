// Pascal-script engine: host declarations as the libraries keep them (texts and bindings), the
// set they resolve to for one engine, and the object handles scripts hold. Internal.
#pragma once

#include "pscompiler.h"

#include <QSet>
#include <QVariant>
#include <typeindex>

namespace kelscript
{

// ---- what a library keeps -------------------------------------------------------------------

// Run-time binding of one script class: the C++ type of its objects and the routines that
// carry its members out, by upper-case member name.
struct ClassRuntime {
    const std::type_info *type = nullptr;
    std::vector<const std::type_info *> aliases; // further C++ types of its objects
    bool abstract = false;
    QHash<QString, NativeFunction> methods, getters, setters, ctors;
    // Event properties: the procedural type is checked at compile time, the binding by name.
    void merge(const ClassRuntime &o);
};

struct RawMember {
    bool property = false;
    QString text; // method declaration
    QString name, key, typeText;
    bool read = true, write = true;
};
struct RawClass {
    QString name, key, parent;
    std::vector<RawMember> members;
    QString defaultProp;
};
struct RawType {
    QString name, key, text;
};
struct RawConst {
    QString name, key, typeText;
    QVariant value;
};
struct RawFunc {
    QString text, key, name;
    NativeFunction fn;
};
struct RawVar {
    QString name, key, typeText;
};

struct DeclStore {
    quint64 serial = 0;
    quint64 generation = 0;
    std::vector<RawClass> classes;
    QHash<QString, size_t> classIndex;
    std::vector<RawType> types;
    std::vector<RawConst> consts;
    std::vector<RawFunc> funcs;
    QHash<QString, NativeFunction> funcBindings; // bound apart from their declaration
    std::vector<RawVar> vars;
    QHash<QString, ClassRuntime> runtime; // by class key
    QSet<QString> names;                  // types, constants and routines, for duplicates
    void touch() { ++generation; }
    void clear();
};

// ---- the resolved set ------------------------------------------------------------------------

struct MemberInfo {
    Serial serial;
    enum Kind { Method, Constructor, Destructor, Property } kind = Method;
    QString name, key;
    const ClassInfo *owner = nullptr;
    ProcSig declared;               // parameters as declared; a property: its index parameters
    const Type *propType = nullptr; // a property's element type
    bool readable = true, writable = true;
    bool intrinsic = false;          // carried out by the engine itself (Free, ClassName)
    ProcSig setterSig;               // indexes, then the value
    std::unique_ptr<Routine> call;   // Self first, then the declared parameters (a getter)
    std::unique_ptr<Routine> setter; // Self, the indexes, the value
};

// Declarations of a set of libraries with every name resolved. Kept alive by the programs
// compiled against it.
struct Resolved : LibraryDecls {
    std::shared_ptr<const Resolved> base;
    std::vector<std::unique_ptr<MemberInfo>> members;
    std::vector<std::unique_ptr<ClassRuntime>> runtimes;
    QHash<std::type_index, const ClassInfo *> byCppType;
    QStringList log;
    std::vector<std::pair<QString, const Type *>> vars; // registered variables, in order
    Serial serial;                                      // keys the look-up memo

    const ClassInfo *classFor(const std::type_info &t) const;
    const ClassInfo *classByKey(const QString &key) const;
};

// Resolves the stores in order on top of base (which may be null). Unknown type names become
// opaque classes derived from TObject and get one log line each.
std::shared_ptr<Resolved> resolveDecls(const std::vector<const DeclStore *> &stores,
                                       std::shared_ptr<const Resolved> base);

const MemberInfo *findMember(const ClassInfo *cls, const QString &key);
// The class between from and upTo (inclusive, walking parents) whose binding carries the member.
const ClassRuntime *bindingFor(const ClassInfo *from, const MemberInfo *m, bool setter = false);
const NativeFunction *bindingFn(const ClassRuntime *rt, const MemberInfo *m, bool setter);
// The standard classes (TObject, TList, TStrings, TStream, TComponent); always resolved first.
const DeclStore &standardClasses();
// The parsed name of a member declaration ("procedure Save; virtual" -> "Save").
QString declaredName(const QString &declaration);

// ---- objects ---------------------------------------------------------------------------------

// Shared by every handle of one host object: the weak part of a script reference.
struct LiveCell {
    int rc = 0;
    bool alive = true;
    bool scriptOwned = false;
    const void *identity = nullptr;
    // A script made the object on another (its owner): it is gone for scripts with the owner.
    LiveCell *owner = nullptr;          // holds a count on it
    std::vector<LiveCell *> dependents; // each holds a count on this one
    // The object a script constructor made, and how to free it: an object still the script's
    // when its owner goes is freed by the engine once the owner is gone (freeOrphans), unless
    // the owner's going freed it (an object made on an owner tells of its end: NotifyDestroyed,
    // or it is a QObject).
    void *instance = nullptr;
    void (*deleter)(void *) = nullptr;
    bool orphan = false; // gone for scripts, waiting to be freed
};
LiveCell *acquireCell(const void *identity);
void releaseCell(LiveCell *cell);
// The object of dependent goes for scripts when the object of owner goes.
void addDependent(LiveCell *owner, LiveCell *dependent);
// Frees the script's objects whose owners are gone, from the from-th waiting one on (the event
// loop frees all; a Free those of the object it freed).
void freeOrphans(size_t from = 0);

void *castObject(void *p, const std::type_info &from, const std::type_info &to);
// Makes out a script reference to the object (nil for none); existing reuses a cell.
void wrapObject(Ctx &c, Value &out, const Type *declared, const detail::ObjRef &ref,
                LiveCell *existing = nullptr, bool scriptOwns = false);
// The live handle in v, or a run-time error (nil, freed).
ObjHandle *liveHandle(Ctx &c, const Value &v);
// A constructor call on a class: the binding of that very class makes the object.
void constructObject(Ctx &c, const ClassInfo *cls, const MemberInfo *m, Value *args, Value &result);
void (*deleterFor(const std::type_info &t))(void *);

} // namespace kelscript
