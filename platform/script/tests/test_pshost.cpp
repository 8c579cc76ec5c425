// Host declarations and bindings: a fixture plug-in with a small class tree (an event with a
// var parameter, an indexed default property, a record, a set) and scripts run against it.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <gtest/gtest.h>

#include "pshost.h"
#include "scriptrunner.h"

#include <QMap>

#include "rtlexceptions.h"

using namespace kelscript;

namespace
{

// The values run 0, 1, 2 in the same order as the script text "(shCircle, shSquare, shTriangle)"
// in the library below. Both lists, and the names array in ShapeName, must be changed together.
enum TShape { shCircle, shSquare, shTriangle };

class TNode
{
public:
    explicit TNode(QString name) : Name(std::move(name)) {}
    // Reports the address as gone, so that a script variable still naming this node gets "has been
    // freed" instead of a read of dead memory. The destructor must be virtual, because TTree
    // deletes leaves through TNode pointers.
    virtual ~TNode() { NotifyDestroyed(this); }
    virtual QString Describe() const { return QStringLiteral("node ") + Name; }
    // Stores the value unless the handler clears accept. With no handler accept stays true, so the
    // change goes through. The handler runs before the assignment and so still sees the old Name:
    // changing 'root' to 'locked' makes the script print 'guard root'. The result tells whether
    // Name was set.
    bool Change(const QString &value)
    {
        bool accept = true;
        if (OnChange)
            OnChange(this, accept);
        if (accept)
            Name = value;
        return accept;
    }
    QString Name;
    int Size = 3;
    QMap<QString, QString> Values;
    int X = 0, Y = 0;
    QList<int> Shapes;
    // Holds either a native lambda or the wrapper the engine installs for a script procedure;
    // empty means no handler. The bool is a reference so that a script's var Accept can reach
    // Change.
    std::function<void(TNode *, bool &)> OnChange;
};

class TLeaf : public TNode
{
public:
    using TNode::TNode;
    QString Describe() const override { return QStringLiteral("leaf ") + Name; }
    int Weight = 7;
};

// Owns its nodes; scripts only borrow them.
class TTree
{
public:
    virtual ~TTree() { NotifyDestroyed(this); }
    TNode *Add(const QString &name)
    {
        // The prefix picks the C++ class: "leaf1" makes a TLeaf, "root" a plain TNode. Both come
        // back as TNode pointers, so a script that reports TLeaf for Tree[1] must have found the
        // class from the object, not from the declared type.
        if (name.startsWith(QLatin1String("leaf")))
            nodes.push_back(std::make_unique<TLeaf>(name));
        else
            nodes.push_back(std::make_unique<TNode>(name));
        return nodes.back().get();
    }
    // Takes a signed 64-bit index so that a negative one is refused before the cast to size_t.
    // With the two nodes of Host, index 5 throws "List index out of bounds (5)", the text that the
    // indexOutOfRange case expects.
    TNode *Node(qint64 i) const
    {
        if (i < 0 || i >= qint64(nodes.size()))
            throw EListError(QStringLiteral("List index out of bounds (%1)").arg(i));
        return nodes[size_t(i)].get();
    }
    // Nodes live on the heap, so pointers handed to scripts stay good when the vector grows.
    // Erasing an entry deletes its node, which then notifies. When the tree dies, its own notice
    // goes out first, because members are destroyed after the destructor body has run.
    std::vector<std::unique_ptr<TNode>> nodes;
};

// Made by scripts on a node whose pointer it keeps.
class TBranch
{
public:
    explicit TBranch(TNode *owner) : Owner(owner) { ++Alive; }
    ~TBranch() { --Alive; }
    // Reads through the kept pointer, so a call after the owner is gone would touch freed memory.
    // The objectMadeOnAFreedOwner case expects the engine to stop such a call before it gets here.
    // A null owner is allowed and gives "none".
    QString OwnerName() const { return Owner ? Owner->Name : QStringLiteral("none"); }
    TNode *Owner = nullptr;
    // Counts living branches across all tests in the process. Tests therefore compare it with a
    // value taken beforehand, not with zero.
    static inline int Alive = 0;
};

// The pure virtual method makes this class abstract in C++, so no binding can create one with new.
// It serves the cases that expect creation to be refused.
class TShapeBase
{
public:
    virtual ~TShapeBase() = default;
    virtual int Corners() const = 0;
};

// Builds a new library on each call, so engines in different tests share no declarations. The
// declarations and bindings here form one set with the case tables below: a changed name, type or
// message shows up there.
std::shared_ptr<ScriptLibrary> fixtureLibrary()
{
    auto lib = std::make_shared<ScriptLibrary>();
    lib->addType(QStringLiteral("TShape"), QStringLiteral("(shCircle, shSquare, shTriangle)"));
    lib->addType(QStringLiteral("TShapes"), QStringLiteral("set of TShape"));
    lib->addType(QStringLiteral("TPoint"), QStringLiteral("record X, Y: Integer; end"));
    // This text names TNode, which is declared further down, as do the class references below.
    // Type texts may thus point ahead to classes that come later in the same library. The
    // signature has to match the std::function in TNode::OnChange.
    lib->addType(QStringLiteral("TChangeEvent"),
                 QStringLiteral("procedure(Sender: TNode; var Accept: Boolean) of object"));
    lib->addConstant(QStringLiteral("MaxNodes"), QStringLiteral("Integer"), 64);
    lib->addType(QStringLiteral("TNodeClass"), QStringLiteral("class of TNode"));
    lib->addType(QStringLiteral("TShapeClass"), QStringLiteral("class of TShapeBase"));
    // the subclass comes first and names its parent before the parent is declared
    lib->addClass<TLeaf, TNode>(QStringLiteral("TLeaf"), QStringLiteral("TNode"))
        .constructor(QStringLiteral("constructor Create(AName: String)"),
                     [](NativeCall &c) { return new TLeaf(c.get<QString>(0)); })
        .field(QStringLiteral("Weight"), QStringLiteral("Integer"), &TLeaf::Weight);
    // Shows the ways to bind a member: a pointer to a member function, a lambda taking the object
    // and the call, a pointer to a field, and getter and setter pairs. The true after Size makes
    // it read-only for scripts. Fail is written without the procedure keyword on purpose. Unbound
    // gets a declaration and no binding, so calling it is an error at link time. Describe is bound
    // once here, and C++ virtual dispatch gives 'leaf x' for a TLeaf.
    lib->addClass<TNode>(QStringLiteral("TNode"), QStringLiteral("TObject"))
        .constructor(QStringLiteral("constructor Create(AName: String); virtual"),
                     [](NativeCall &c) { return new TNode(c.get<QString>(0)); })
        .method(QStringLiteral("function Describe: String; virtual"), &TNode::Describe)
        .method(QStringLiteral("function Change(Value: String): Boolean"), &TNode::Change)
        .method(QStringLiteral("Fail(Msg: String);"),
                [](TNode &, NativeCall &c) { throw EConvertError(c.get<QString>(0)); })
        .field(QStringLiteral("Name"), QStringLiteral("String"), &TNode::Name)
        .field(QStringLiteral("Size"), QStringLiteral("Integer"), &TNode::Size, true)
        .defaultProperty(
            QStringLiteral("Values"), QStringLiteral("String String"),
            [](TNode &n, NativeCall &c) { c.setResult(n.Values.value(c.toString(0))); },
            [](TNode &n, NativeCall &c) { n.Values[c.toString(0)] = c.toString(1); })
        .property(
            QStringLiteral("Pos"), QStringLiteral("TPoint"),
            [](TNode &n, NativeCall &c) {
                // Record values travel as a list in field order, X then Y, matching the text
                // "record X, Y: Integer; end". The setter below reads them by the same positions.
                c.setResultRecord({n.X, n.Y});
            },
            [](TNode &n, NativeCall &c) {
                // The setter gets a whole record, so a script changes one coordinate by reading
                // Pos, editing its copy and assigning it back. A position missing from the list
                // would read as an invalid QVariant and give 0.
                const QVariantList r = c.toRecord(0);
                n.X = r.value(0).toInt();
                n.Y = r.value(1).toInt();
            })
        .property(
            QStringLiteral("Shapes"), QStringLiteral("TShapes"),
            [](TNode &n, NativeCall &c) { c.setResultSet(n.Shapes); },
            [](TNode &n, NativeCall &c) { n.Shapes = c.toSet(0); })
        .event(QStringLiteral("OnChange"), QStringLiteral("TChangeEvent"), &TNode::OnChange)
        .declare(QStringLiteral("function Unbound: Integer"));
    // Declares the class from texts alone, with no C++ type; bindClass then attaches the type and
    // the calls by name. Binding "REMOVE" to "Remove" checks that names match in any case. Kind
    // has a type that is declared nowhere, which gives the log line counted in a later test and
    // the opaque value compared with nil.
    lib->addClass(QStringLiteral("TTree"))
        .addMethod(QStringLiteral("function Add(AName: String): TNode"))
        .addMethod(QStringLiteral("procedure Remove(Index: Integer)"))
        .addProperty(QStringLiteral("Nodes"), QStringLiteral("TNode Integer"), PropAccess::Read)
        .addProperty(QStringLiteral("Count"), QStringLiteral("Integer"), PropAccess::Read)
        .addProperty(QStringLiteral("Kind"), QStringLiteral("TKindUndeclared"), PropAccess::Read)
        .setDefaultProperty(QStringLiteral("Nodes"));
    lib->bindClass<TTree>(QStringLiteral("TTree"))
        .method(QStringLiteral("Add"),
                [](NativeCall &c) { c.setResult(c.self<TTree>()->Add(c.toString(0))); })
        .method(QStringLiteral("REMOVE"),
                [](NativeCall &c) {
                    TTree *t = c.self<TTree>();
                    // Called for its range check alone, its result being dropped: it throws for a
                    // bad index before erase could form an iterator outside the vector, which
                    // would be undefined behaviour.
                    t->Node(c.toInt(0));
                    t->nodes.erase(t->nodes.begin() + c.toInt(0));
                })
        .getter(QStringLiteral("Nodes"),
                [](NativeCall &c) { c.setResult(c.self<TTree>()->Node(c.toInt(0))); })
        .getter(QStringLiteral("Count"),
                [](NativeCall &c) { c.setResult(int(c.self<TTree>()->nodes.size())); })
        .getter(QStringLiteral("Kind"), [](NativeCall &c) { c.setResult(static_cast<TNode *>(nullptr)); });
    // An abstract class still declares a constructor, so scripts can write TShapeBase.Create and
    // meet the refusal. The binding has nothing it could create and returns null.
    lib->addClass<TShapeBase>(QStringLiteral("TShapeBase"), QStringLiteral("TObject"))
        .constructor(QStringLiteral("constructor Create"),
                     [](NativeCall &) -> TShapeBase * { return nullptr; })
        .method(QStringLiteral("function Corners: Integer"), &TShapeBase::Corners);
    // The constructor receives a TNode that the branch keeps. The tests below expect the engine to
    // tie the branch's life to that node; TBranch itself does nothing for it and sends no notice
    // when destroyed.
    lib->addClass<TBranch>(QStringLiteral("TBranch"), QStringLiteral("TObject"))
        .constructor(QStringLiteral("constructor Create(AOwner: TNode)"),
                     [](NativeCall &c) { return new TBranch(c.get<TNode *>(0)); })
        .method(QStringLiteral("function OwnerName: String"), &TBranch::OwnerName);
    lib->addFunction(QStringLiteral("function ShapeName(S: TShape): String"), [](NativeCall &c) {
        // Indexed by the enumeration value with no check here, so get must reject numbers outside
        // 0 to 2. The run error table covers both sides: TShape(7) and TShape(-1) stop with "is no
        // value of TShape".
        const char *names[] = {"circle", "square", "triangle"};
        c.setResult(QString::fromLatin1(names[c.get<TShape>(0)]));
    });
    lib->declareFunction(QStringLiteral("function NotBound: Integer"));
    // Calls Change from native code, so a script handler runs nested inside a native call made by
    // a script. The callback error case uses this path to see an error travel back out through the
    // C++ frames.
    lib->addFunction(QStringLiteral("function Trigger(N: TNode; Value: String): Boolean"),
                     [](NativeCall &c) { c.setResult(c.get<TNode *>(0)->Change(c.get<QString>(1))); });
    lib->addFunction(QStringLiteral("function Origin: TPoint"), [](NativeCall &c) {
        c.setResultRecord({1, 2});
    });
    lib->addFunction(QStringLiteral("function ClassInfoOf(C: TClass): String"), [](NativeCall &c) {
        // A nil class reference arrives as a null ScriptClass and is answered first. TLeaf gives
        // "TLeaf bound node": its bound type equals typeid(TLeaf), and it descends from TNode,
        // asked for in lower case. TStringList gives its bare name.
        const ScriptClass k = c.get<ScriptClass>(0);
        if (k.isNull())
            return c.setResult(QStringLiteral("nil"));
        c.setResult(
            k.ClassName() +
            (k.boundType() && *k.boundType() == typeid(TLeaf) ? QStringLiteral(" bound") : QString()) +
            (k.InheritsFrom(QStringLiteral("tnode")) ? QStringLiteral(" node") : QString()));
    });
    lib->addFunction(QStringLiteral("function ClassOfNode(N: TNode): TNodeClass"),
                     [](NativeCall &c) { c.setResultClass(typeid(*c.get<TNode *>(0))); });
    // The declared result type limits which names are accepted: 'tnode' gives TNode, while 'TTree'
    // exists but does not descend from TNode and stops the run with "Class TTree is not a TNode".
    lib->addFunction(QStringLiteral("function NamedClass(Name: String): TNodeClass"),
                     [](NativeCall &c) { c.setResultClass(c.toString(0)); });
    return lib;
}

// An engine with the fixture plug-in and a host tree bound to the variable Tree.
struct Host {
    // Declared before the engine, so it is destroyed after it, and a handler the engine installed
    // on a node can be disarmed while the node still exists. The callbacks below capture this, so
    // a Host must stay where it was constructed.
    TTree tree;
    ScriptEngine engine;
    QStringList log;
    Host()
    {
        // The case tables count on this order: index 0 is a plain TNode named root, index 1 a
        // TLeaf named leaf1.
        tree.Add(QStringLiteral("root"));
        tree.Add(QStringLiteral("leaf1"));
        engine.addLibrary(fixtureLibrary());
        engine.OnLog = [this](const QString &line) { log << line; };
        // Compiling and running are two steps: the variable is declared when the program is
        // compiled, and the object is attached when it is executed. The second step spells the
        // name TREE to check that the lookup ignores case.
        engine.OnCompile = [](ScriptEngine &e) {
            e.AddRegisteredVariable(QStringLiteral("Tree"), QStringLiteral("TTree"));
        };
        engine.OnExecute = [this](ScriptEngine &e) { e.SetVarToInstance(QStringLiteral("TREE"), &tree); };
    }
};

struct HostCase {
    // Becomes the suffix of the test's name, so it must be unique within its table and consist of
    // ASCII letters, digits and underscores, as googletest requires.
    const char *name;
    const char *script;
    const char *expected; // output lines joined by "|", or "row:col text" of the error
};

// Some values traced. recordProperty: X is 5, Y is 5 + 1 and Origin.Y is 2, hence "562".
// indexedDefaultProperty: 'j' holds "vw", and 'k' adds "v". eventWithVarParameter: the first
// change sees 'root' and is accepted, so the name becomes 'locked'; the second sees 'locked' and
// is refused; with the handler set to nil, 'x' goes through. Error columns count from 1 and point
// at the member name, as in 2:11 for Size after "  Tree[0].", or at the bracket when a default
// property is missing.
const HostCase hostCases[] = {
    {"constructAndProperties",
     "var n: TNode; begin n := TNode.Create('a'); n.Name := 'b'; Writeln(n.Name + ' ' + n.Describe + ' ' + "
     "IntToStr(n.Size));"
     " n.Free; end.",
     "b node b 3"},
    {"virtualBindingAndClassName",
     "var l: TLeaf; n: TNode; begin l := TLeaf.Create('x'); n := l; Writeln(n.Describe); "
     "Writeln(n.ClassName);"
     " if n is TLeaf then Writeln(IntToStr(TLeaf(n).Weight)); n.Free; end.",
     "leaf x|TLeaf|7"},
    {"hostObjectsGetTheirOwnClass",
     "begin Writeln(Tree[1].ClassName + ' ' + Tree.Nodes[0].ClassName + ' ' + IntToStr(Tree.Count)); end.",
     "TLeaf TNode 2"},
    {"indexedDefaultProperty",
     "var n: TNode; begin n := Tree[0]; n['k'] := 'v'; n.Values['j'] := n['k'] + 'w'; Writeln(n['j'] + "
     "n.Values['k']); end.",
     "vwv"},
    {"recordProperty",
     "var p: TPoint; begin p := Tree[0].Pos; p.X := 5; p.Y := p.X + 1; Tree[0].Pos := p;"
     " Writeln(IntToStr(Tree[0].Pos.X) + IntToStr(Tree[0].Pos.Y) + IntToStr(Origin.Y)); end.",
     "562"},
    {"setProperty",
     "var n: TNode; begin n := Tree[0]; n.Shapes := [shCircle, shTriangle];"
     " if shTriangle in n.Shapes then Writeln('t'); if not (shSquare in n.Shapes) then Writeln('no square'); "
     "end.",
     "t|no square"},
    {"eventWithVarParameter",
     "procedure Guard(Sender: TNode; var Accept: Boolean); begin Accept := Sender.Name <> 'locked';"
     " Writeln('guard ' + Sender.Name); end;\n"
     "var n: TNode; begin n := Tree[0]; n.OnChange := Guard; Writeln(IntToStr(Ord(n.Change('locked'))));"
     " Writeln(IntToStr(Ord(Trigger(n, 'free')))); Writeln(n.Name); n.OnChange := nil; n.Change('x'); "
     "Writeln(n.Name); end.",
     "guard root|1|guard locked|0|locked|x"},
    {"constantsAndTypes", "var s: TShape; begin s := shSquare; Writeln(IntToStr(MaxNodes + Ord(s))); end.",
     "65"},
    {"undeclaredTypeIsOpaque",
     "var k: TKindUndeclared; begin k := Tree.Kind; if k = nil then Writeln('nil'); end.", "nil"},
    {"exceptionOfBinding", "begin try Tree[0].Fail('bad value'); except Writeln(ExceptionParam); end; end.",
     "bad value"},
    {"readOnlyPropertyIsCompileError", "begin\n  Tree[0].Size := 4;\nend.",
     "2:11 Property 'Size' is read-only"},
    {"unboundMemberIsLinkError", "begin\n  Writeln(IntToStr(Tree[0].Unbound));\nend.",
     "2:28 Cannot call 'TNode.Unbound': it has no run-time binding"},
    {"unboundFunctionIsLinkError", "begin\n  NotBound;\nend.",
     "2:3 Cannot call 'NotBound': it has no run-time binding"},
    {"abstractClassRefused", "var s: TShapeBase; begin\n s := TShapeBase.Create; end.",
     "2:18 Cannot create an instance of abstract class 'TShapeBase'"},
    {"constructorNeedsAClass", "begin\n Tree[0].Create('x'); end.",
     "2:10 Constructor 'Create' must be called on a class"},
    {"unknownMember", "begin\n Tree.Frob; end.", "2:7 Unknown identifier 'Frob' in class TTree"},
    {"noDefaultProperty", "var o: TObject; begin\n Writeln(o[1]); end.",
     "2:11 Class TObject has no default property"},
    {"classReferenceMakesItsClass",
     "var c: TNodeClass; n: TNode; begin c := TLeaf; n := c.Create('z'); Writeln(n.ClassName + ' ' + "
     "c.ClassName + ' ' + n.Describe);"
     " if c = TLeaf then Writeln('same'); if c <> TNode then Writeln('differs'); n.Free; end.",
     "TLeaf TLeaf leaf z|same|differs"},
    {"classReferenceToAndFromTheHost",
     "var k: TClass; begin Writeln(ClassInfoOf(TLeaf)); k := TStringList; Writeln(ClassInfoOf(k)); "
     "Writeln(ClassInfoOf(nil));"
     " Writeln(ClassOfNode(Tree[1]).ClassName + ' ' + NamedClass('tnode').ClassName); end.",
     "TLeaf bound node|TStringList|nil|TLeaf TNode"},
    {"objectMadeOnALiveOwner",
     "var n: TNode; b: TBranch; begin n := TNode.Create('a'); b := TBranch.Create(n); Writeln(b.OwnerName);"
     " b.Free; n.Free; b := TBranch.Create(nil); Writeln(b.OwnerName); b.Free; end.",
     "a|none"},
    {"classReferenceOfAnotherTree", "var c: TNodeClass; begin\n c := TTree; end.",
     "2:7 Type mismatch: TNodeClass expected, class of TTree found"},
    {"classReferenceCallsConstructorsOnly", "var c: TNodeClass; begin\n c := TNode; c.Describe; end.",
     "2:16 'Describe' is not a constructor: call it on an object"},
};

class HostTest : public testing::TestWithParam<HostCase>
{
};

// Each case gets a fresh Host, so nodes that one script renames, frees or gives handlers cannot
// affect the next case.
TEST_P(HostTest, runsAgainstTheFixture)
{
    const HostCase &c = GetParam();
    Host h;
    const ScriptRun r = runScript(QString::fromUtf8(c.script), &h.engine);
    const QString expected = QString::fromUtf8(c.expected);
    // A script that does not compile is judged by its error text alone, there being no output. A
    // case that expected output thus fails with the compile error shown as the actual value, which
    // tells what went wrong.
    if (!r.compiled) {
        EXPECT_EQ(r.compileError(), expected);
        return;
    }
    // Reported without stopping the test, so when a run breaks off midway the comparison below
    // still shows the lines written up to that point.
    EXPECT_TRUE(r.ok) << r.error.toStdString() << " at " << r.row << ":" << r.col;
    EXPECT_EQ(r.out.join(u'|'), expected);
}

INSTANTIATE_TEST_SUITE_P(Host, HostTest, testing::ValuesIn(hostCases),
                         [](const testing::TestParamInfo<HostCase> &i) { return std::string(i.param.name); });

// Run errors carry a code and a position besides the text, so they have their own table. The
// scripts put the failing statement on a line of its own, mostly row 2, to make the position
// telling.
struct RunErrorCase {
    const char *name;
    const char *script;
    TIFException code;
    const char *text;
    int row, col;
};

// Exceptions thrown by bindings, EConvertError and EListError alike, arrive as erException with
// their message kept. callbackErrorSurfacesAtTheNativeCall expects 1:59, the RaiseException inside
// the handler, and not row 3 where Trigger is called. abstractThroughClassReference has the same
// text as the compile error in the table above, but there the class is written out, while here it
// is a value known at run time. For a bad argument the column is that of the called function or
// the assigned property, not of the value.
const RunErrorCase runErrors[] = {
    {"freedHostObject", "var n: TNode; begin n := Tree[1]; Tree.Remove(1);\n Writeln(n.Name); end.",
     erNullPointerException, "The object of class TLeaf has been freed", 2, 12},
    {"freeOfHostObjectRefused", "begin\n  Tree[0].Free; end.", erCustomError,
     "Cannot free an object of class TNode that the host owns", 2, 11},
    {"useAfterFree", "var n: TNode; begin n := TNode.Create('a'); n.Free;\n n.Name := 'b'; end.",
     erNullPointerException, "The object of class TNode has been freed", 2, 4},
    {"nilObject", "var n: TNode; begin\n Writeln(n.Name); end.", erNullPointerException,
     "Null Pointer Exception", 2, 12},
    {"hostException", "begin\n Tree[0].Fail('no'); end.", erException, "no", 2, 10},
    {"indexOutOfRange", "begin\n Writeln(Tree[5].Name); end.", erException, "List index out of bounds (5)", 2,
     14},
    {"callbackErrorSurfacesAtTheNativeCall",
     "procedure Boom(Sender: TNode; var Accept: Boolean); begin RaiseException(erCustomError, 'in handler'); "
     "end;\n"
     "begin Tree[0].OnChange := Boom;\n Trigger(Tree[0], 'x'); end.",
     erCustomError, "in handler", 1, 59},
    {"abstractThroughClassReference",
     "var s: TShapeClass; o: TShapeBase; begin s := TShapeBase;\n o := s.Create; end.", erCustomError,
     "Cannot create an instance of abstract class 'TShapeBase'", 2, 9},
    {"hostClassThatDoesNotFit", "begin\n Writeln(NamedClass('TTree').ClassName); end.",
     erInterfaceNotSupported, "Class TTree is not a TNode", 2, 10},
    {"objectMadeOnAFreedOwner",
     "var n: TNode; b: TBranch; begin n := TNode.Create('a'); b := TBranch.Create(n); n.Free;\n"
     " Writeln(b.OwnerName); end.",
     erNullPointerException, "The object of class TBranch has been freed", 2, 12},
    {"enumerationValueAfterTheLast", "begin\n Writeln(ShapeName(TShape(7))); end.", ErOutOfRange,
     "7 is no value of TShape", 2, 10},
    {"enumerationValueBeforeTheFirst", "begin\n Writeln(ShapeName(TShape(-1))); end.", ErOutOfRange,
     "-1 is no value of TShape", 2, 10},
    {"setWithAValueAfterTheLast", "begin\n Tree[0].Shapes := [shCircle, TShape(9)]; end.", ErOutOfRange,
     "9 is no value of TShape", 2, 10},
};

class HostErrorTest : public testing::TestWithParam<RunErrorCase>
{
};

TEST_P(HostErrorTest, stopsWithCodeTextAndPosition)
{
    const RunErrorCase &c = GetParam();
    Host h;
    const ScriptRun r = runScript(QString::fromUtf8(c.script), &h.engine);
    // Stops here if the script does not compile, because the code and position checked below
    // belong to a run.
    ASSERT_TRUE(r.compiled) << r.compileError().toStdString();
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.error, QString::fromUtf8(c.text));
    EXPECT_EQ(r.row, c.row);
    EXPECT_EQ(r.col, c.col);
}

INSTANTIATE_TEST_SUITE_P(Host, HostErrorTest, testing::ValuesIn(runErrors),
                         [](const testing::TestParamInfo<RunErrorCase> &i) {
                             return std::string(i.param.name);
                         });

// An object a script made on an owner goes with it: at the script's Free of the owner, and
// from the event loop when the host frees the owner.
TEST(HostObjects, objectMadeOnAnOwner_isFreedWhenTheOwnerGoes)
{
    // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so these
    // are declared before the pointer that owns it and are destroyed after it.
    int argc = 1;
    char name[] = "test_pshost";
    char *argv[] = {name, nullptr};
    std::unique_ptr<QCoreApplication> app;
    // A process may have just one application object. One is needed here because the second half
    // of the test waits for work done from the event loop.
    if (!QCoreApplication::instance())
        app = std::make_unique<QCoreApplication>(argc, argv);
    Host h;
    const int before = TBranch::Alive;
    // The script frees the owner itself, and the branch must be gone by the end of the run: the
    // count is checked without any events being processed in between.
    ScriptRun r = runScript(
        QStringLiteral(
            "var n: TNode; b: TBranch; begin n := TNode.Create('a'); b := TBranch.Create(n); n.Free; end."),
        &h.engine);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(TBranch::Alive, before);
    // Here the host deletes the node, through the erase in Remove, while the branch belongs to the
    // script. Its release may come later, so the loop below processes events until the count is
    // back. The 30 second limit turns a branch that is never released into a failed check instead
    // of an endless wait.
    r = runScript(QStringLiteral("var b: TBranch; begin b := TBranch.Create(Tree[0]); Tree.Remove(0); end."),
                  &h.engine);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    QDeadlineTimer deadline(30000);
    while (TBranch::Alive != before && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(TBranch::Alive, before);
}

TEST(HostDeclarations, undeclaredTypeGivesOneLogLineAndResolvesOncePerSet)
{
    Host h;
    // An empty script is enough, as the line comes from the declarations and not from anything the
    // script uses: TTree.Kind names TKindUndeclared.
    ASSERT_TRUE(runScript(QStringLiteral("begin end."), &h.engine).ok);
    // Must stop the test on failure, since the next line reads the first entry. After the second
    // run the size must still be 1, so the unknown type is not reported again for the same set of
    // libraries.
    ASSERT_EQ(h.log.size(), 1);
    EXPECT_TRUE(h.log[0].contains(QLatin1String("TKindUndeclared")));
    runScript(QStringLiteral("begin end."), &h.engine);
    EXPECT_EQ(h.log.size(), 1);
}

TEST(HostDeclarations, badTextsAreRefusedWhenAdded)
{
    ScriptLibrary lib;
    ClassDecl c = lib.addClass(QStringLiteral("TThing"));
    // Refused for having no name; the type text below is refused for its missing closing bracket.
    // Errors show up while declaring, before any script is compiled.
    EXPECT_THROW(c.addMethod(QStringLiteral("procedure (A: Integer)")), Exception);
    EXPECT_THROW(lib.addType(QStringLiteral("TBad"), QStringLiteral("(a, b")), Exception);
    lib.addType(QStringLiteral("TGood"), QStringLiteral("(ga, gb)"));
    // The same name in another case counts as a duplicate. The line after it shows that constants
    // share one space of names with classes: TThing is already taken.
    EXPECT_THROW(lib.addType(QStringLiteral("tgood"), QStringLiteral("Integer")), Exception);
    EXPECT_THROW(lib.addConstant(QStringLiteral("TThing"), QStringLiteral("Integer"), 1), Exception);
    // the forms the plug-ins write: with and without keyword, directives, trailing ";"
    for (const char *decl :
         {"constructor Create(aOwner: TThing); virtual", "procedure Save; virtual; abstract;",
          "function GetObject(aDir: String): TThing; virtual", "destructor Destroy",
          "Upload(aLocaFileName : String);", "Refresh;", "Function CREATEDATABASE : BOOLEAN",
          "Procedure   Download(aLocalDir, aRemoteDir, aFileName : String);"})
        EXPECT_NO_THROW(c.addMethod(QString::fromLatin1(decl))) << decl;
    EXPECT_EQ(declaredName(QStringLiteral("constructor Create(aOwner: TThing); virtual")),
              QStringLiteral("Create"));
    EXPECT_EQ(declaredName(QStringLiteral("Refresh;")), QStringLiteral("Refresh"));
}

TEST(HostDeclarations, laterPluginMayDeclareTheParent)
{
    // as the Lite add-in does: a class names a parent that the next plug-in declares
    auto first = std::make_shared<ScriptLibrary>();
    // The parent is unknown at this point and has to be accepted as a bare name. It can be
    // resolved after the second library has been added.
    first->addClass(QStringLiteral("TKelDConItem"), QStringLiteral("TKelCdbConItem"));
    auto second = std::make_shared<ScriptLibrary>();
    second->addClass<TNode>(QStringLiteral("TKelCdbConItem"), QStringLiteral("TObject"))
        .field(QStringLiteral("Name"), QStringLiteral("String"), &TNode::Name);
    // a class declared twice: first with TObject (so others can name it), then with its parent
    second->addClass(QStringLiteral("TKelTblDefItem"));
    second->addClass(QStringLiteral("TKelTblDefItem"), QStringLiteral("TKelCdbConItem"));
    ScriptEngine e;
    e.addLibrary(first);
    e.addLibrary(second);
    // Both assignments compile only if the two classes ended up below TKelCdbConItem: the first
    // across libraries, the second through its repeated declaration. Comparing a with nil also
    // shows that object variables start out as nil.
    const ScriptRun r =
        runScript(QStringLiteral("var a: TKelDConItem; b: TKelCdbConItem; t: TKelTblDefItem;"
                                 " begin b := a; b := t; if a = nil then Writeln('ok'); end."),
                  &e);
    EXPECT_TRUE(r.ok) << r.compileError().toStdString();
    EXPECT_EQ(r.out, QStringList{QStringLiteral("ok")});
}

TEST(HostObjects, registeredVariableFollowsTheHostAndFreedObjectsStayErrors)
{
    Host h;
    auto other = std::make_unique<TTree>();
    other->Add(QStringLiteral("other"));
    // Removes the binding made by Host, which would otherwise put its own tree back into the
    // variable at each Execute and hide the one set by hand.
    h.engine.OnExecute = {};
    h.engine.SetScript(
        QStringLiteral("begin if Tree[0].Name <> 'other' then RaiseException(erCustomError, 'x'); end."));
    // Succeeds although nothing has called Compile or Execute since SetScript, and the binding
    // must last into the run that follows. An undeclared name gives false instead.
    ASSERT_TRUE(h.engine.SetVarToInstance(QStringLiteral("Tree"), other.get()));
    EXPECT_TRUE(h.engine.Execute()) << h.engine.GetExecErrorString().toStdString();
    EXPECT_FALSE(h.engine.SetVarToInstance(QStringLiteral("NoSuchVar"), other.get()));
    other.reset(); // the host frees the object the variable names
    // The variable still names the freed tree. Its destructor has notified, so the run must end
    // with a null pointer error and not read the old address.
    EXPECT_FALSE(h.engine.Execute());
    EXPECT_EQ(h.engine.GetExecErrorCode(), erNullPointerException);
}

TEST(HostObjects, registeredVariableBoundBeforeEveryRun_followsEachObjectBoundAgain)
{
    Host h;
    std::unique_ptr<TTree> bound;
    // Captures the owning pointer by reference, so each run binds whatever tree it holds at that
    // moment. Once it is empty the variable is bound to null.
    h.engine.OnExecute = [&](ScriptEngine &e) { e.SetVarToInstance(QStringLiteral("Tree"), bound.get()); };
    QStringList out;
    h.engine.addFunction(QStringLiteral("procedure Say(S: String)"),
                         [&](NativeCall &c) { out << c.toString(0); });
    h.engine.SetScript(QStringLiteral("begin Say(Tree[0].Name); end."));
    for (int object = 0; object < 3; ++object) {
        bound.reset(); // freed first: the next may take its place in memory
        bound = std::make_unique<TTree>();
        bound->Add(QStringLiteral("t%1").arg(object));
        for (int run = 0; run < 3; ++run) // the same object bound again before each run
            EXPECT_TRUE(h.engine.Execute()) << h.engine.GetExecErrorString().toStdString();
    }
    bound.reset();
    // Fails for another reason than in the test before: the variable is bound to null here, not
    // left on a freed object. Say is not reached, so the list below stays at nine entries.
    EXPECT_FALSE(h.engine.Execute());
    EXPECT_EQ(h.engine.GetExecErrorCode(), erNullPointerException);
    EXPECT_EQ(out, QStringList({"t0", "t0", "t0", "t1", "t1", "t1", "t2", "t2", "t2"}));
}

TEST(HostObjects, aMemberBoundAgainInASubclass_callsEachObjectsOwnBindingWhateverWasCalledBefore)
{
    // Kind is bound separately for each class, with no virtual function behind it, so the engine
    // itself must choose the binding by the object's class. In the fixture library Describe leaves
    // that choice to C++.
    auto lib = std::make_shared<ScriptLibrary>();
    lib->addClass<TLeaf, TNode>(QStringLiteral("TLeaf"), QStringLiteral("TNode"))
        .constructor(QStringLiteral("constructor Create(AName: String)"),
                     [](NativeCall &c) { return new TLeaf(c.get<QString>(0)); })
        .method(QStringLiteral("function Kind: String"),
                [](TLeaf &l, NativeCall &c) { c.setResult(QStringLiteral("leaf ") + l.Name); });
    lib->addClass<TNode>(QStringLiteral("TNode"), QStringLiteral("TObject"))
        .constructor(QStringLiteral("constructor Create(AName: String)"),
                     [](NativeCall &c) { return new TNode(c.get<QString>(0)); })
        .method(QStringLiteral("function Kind: String"),
                [](TNode &n, NativeCall &c) { c.setResult(QStringLiteral("node ") + n.Name); });
    ScriptEngine e;
    e.addLibrary(lib);
    // The call n.Kind in the loop meets a TNode, then a TLeaf, then both again. A binding
    // remembered from the previous object would print a wrong prefix in one of the six lines.
    const ScriptRun r = runScript(
        QStringLiteral("var n, a: TNode; l: TLeaf; i: Integer; begin a := TNode.Create('a'); "
                       "l := TLeaf.Create('b'); for i := 1 to 2 do begin n := a; Writeln(n.Kind); n := l; "
                       "Writeln(n.Kind); Writeln(l.Kind); end; a.Free; l.Free; end."),
        &e);
    EXPECT_TRUE(r.ok) << r.compileError().toStdString();
    EXPECT_EQ(r.out, QStringList({"node a", "leaf b", "leaf b", "node a", "leaf b", "leaf b"}));
}

TEST(HostObjects, registeredVariableBoundAgain_isTheBoundObjectInEveryRunWhateverTheLastRunDidToIt)
{
    Host h;
    QStringList out;
    h.engine.addFunction(QStringLiteral("procedure Say(S: String)"),
                         [&](NativeCall &c) { out << c.toString(0); });
    // The script clears its own variable at the end. The next run works only because OnExecute
    // binds the tree again, even though it is the same object as before.
    h.engine.SetScript(QStringLiteral("begin Say(Tree[0].Name); Tree := nil; end."));
    for (int run = 0; run < 3; ++run)
        EXPECT_TRUE(h.engine.Execute()) << h.engine.GetExecErrorString().toStdString();
    // compiled again, and bound to another object from then on
    h.engine.SetScript(QStringLiteral("begin Say(Tree[1].Name + ' ' + Tree.ClassName); end."));
    EXPECT_TRUE(h.engine.Execute()) << h.engine.GetExecErrorString().toStdString();
    TTree other;
    other.Add(QStringLiteral("o0"));
    other.Add(QStringLiteral("o1"));
    // Swaps the object without compiling again: the same program must now print "o1 TTree" where
    // it just printed "leaf1 TTree".
    h.engine.OnExecute = [&](ScriptEngine &e) { e.SetVarToInstance(QStringLiteral("TREE"), &other); };
    EXPECT_TRUE(h.engine.Execute()) << h.engine.GetExecErrorString().toStdString();
    EXPECT_EQ(out, QStringList({"root", "root", "root", "leaf1 TTree", "o1 TTree"}));
}

TEST(HostObjects, registeredVariablesBoundInAnyCaseAndOrder_eachNamesItsOwnObjectAcrossRecompiles)
{
    TTree trees[3];
    for (int n = 0; n < 3; ++n)
        trees[n].Add(QStringLiteral("t%1").arg(n));
    // The compile callback reads this list by reference, so a later change to it takes effect at
    // the next compilation and not before.
    QStringList declared{QStringLiteral("First"), QStringLiteral("Second"), QStringLiteral("Third")};
    ScriptEngine e;
    e.addLibrary(fixtureLibrary());
    e.OnCompile = [&](ScriptEngine &en) {
        for (const QString &name : declared)
            en.AddRegisteredVariable(name, QStringLiteral("TTree"));
    };
    QList<std::pair<QString, TTree *>> binds;
    // Applies the pairs in list order, so when a name occurs twice the later pair wins. Names left
    // out of a run keep the object they had.
    e.OnExecute = [&](ScriptEngine &en) {
        for (const auto &[name, tree] : binds)
            EXPECT_TRUE(en.SetVarToInstance(name, tree)) << name.toStdString();
    };
    QStringList out;
    e.addFunction(QStringLiteral("procedure Say(S: String)"), [&](NativeCall &c) { out << c.toString(0); });
    e.SetScript(QStringLiteral("begin Say(First[0].Name + Second[0].Name + Third[0].Name); end."));
    struct Run {
        QList<std::pair<QString, int>> binds; // spelling, tree
        bool recompile;
        const char *expected;
    };
    // Each expected text joins the nodes of First, Second and Third. After the second run they are
    // t1, t2, t0; binding just SECOND to tree 0 gives "t1t0t0". After the recompile all three are
    // bound anew to t2, t0, t1, and then second alone moves to tree 2, giving "t2t2t1".
    const Run runs[] = {
        {{{"FIRST", 0}, {"second", 1}, {"ThIrD", 2}}, false, "t0t1t2"},
        {{{"third", 0}, {"Second", 2}, {"first", 1}}, false, "t1t2t0"}, // another order
        {{{"SECOND", 0}}, false, "t1t0t0"},                             // the others stay bound
        {{{"first", 2}, {"FIRST", 0}}, false, "t0t0t0"},                // bound twice: the last counts
        // declared in another order after other variables: every slot moves
        {{{"Third", 1}, {"First", 2}, {"Second", 0}}, true, "t2t0t1"},
        {{{"second", 2}}, false, "t2t2t1"},
    };
    for (const Run &run : runs) {
        if (run.recompile) {
            // The new order must be in place before the program is compiled again. Extra takes the
            // first place and the other three are reversed, so a position remembered from the old
            // program would reach the wrong variable. Extra itself stays unbound and is merely
            // copied.
            declared = QStringList{QStringLiteral("Extra"), QStringLiteral("Third"), QStringLiteral("Second"),
                                   QStringLiteral("First")};
            e.SetScript(QStringLiteral("var x: TTree; begin x := Extra; "
                                       "Say(First[0].Name + Second[0].Name + Third[0].Name); end."));
        }
        binds.clear();
        for (const auto &[name, tree] : run.binds)
            binds.append({name, &trees[tree]});
        EXPECT_TRUE(e.Execute()) << e.GetExecErrorString().toStdString();
    }
    QStringList expected;
    for (const Run &run : runs)
        expected << QString::fromLatin1(run.expected);
    EXPECT_EQ(out, expected);
    // a name the program does not declare, in any spelling, and one that only matches in upper case
    EXPECT_FALSE(e.SetVarToInstance(QStringLiteral("Fourth"), &trees[0]));
    EXPECT_FALSE(e.SetVarToInstance(QStringLiteral("firsT2"), &trees[0]));
    EXPECT_TRUE(e.SetVarToInstance(QStringLiteral("eXtRa"), &trees[0]));
    // a name whose upper case is longer than itself
    declared = QStringList{QStringLiteral("STRASSE")};
    e.SetScript(QStringLiteral("begin end."));
    // Compiles explicitly so that the shortened list is in force before the names are tried.
    ASSERT_TRUE(e.Compile());
    // "Straße" has six letters and its upper case "STRASSE" seven, so a match that compared
    // lengths before folding the case would miss it. "Strase" folds to six letters and must not
    // match.
    EXPECT_TRUE(e.SetVarToInstance(QStringLiteral("Straße"), &trees[0]));
    EXPECT_TRUE(e.SetVarToInstance(QStringLiteral("strasse"), &trees[1]));
    EXPECT_FALSE(e.SetVarToInstance(QStringLiteral("Strase"), &trees[1]));
}

TEST(HostEvents, handlerRunsAfterTheRunAndIsDisarmedWithTheEngine)
{
    // The tree and the output list are declared outside the inner block, so that the node can
    // still be changed after the engine has been destroyed.
    TTree tree;
    TNode *node = tree.Add(QStringLiteral("n"));
    QStringList out;
    {
        ScriptEngine e;
        e.addLibrary(fixtureLibrary());
        e.addFunction(QStringLiteral("procedure Say(S: String)"),
                      [&](NativeCall &c) { out << c.toString(0); });
        e.OnCompile = [](ScriptEngine &en) {
            en.AddRegisteredVariable(QStringLiteral("Node"), QStringLiteral("TNode"));
        };
        e.OnExecute = [node](ScriptEngine &en) { en.SetVarToInstance(QStringLiteral("Node"), node); };
        // Calls is a global of the script and has to survive the end of the run. The first change
        // counts 1, prints "n1" and is accepted, so the name becomes "a"; the second counts 2,
        // prints "a2" and is refused because 2 < 2 is false.
        e.SetScript(QStringLiteral(
            "var Calls: Integer;\n"
            "procedure Count(Sender: TNode; var Accept: Boolean);"
            " begin Inc(Calls); Say(Sender.Name + IntToStr(Calls)); Accept := Calls < 2; end;\n"
            "begin Node.OnChange := Count; end."));
        ASSERT_TRUE(e.Execute()) << e.GetExecErrorString().toStdString();
        // the form stays, the script has ended: the handler still runs, with the run's globals
        EXPECT_TRUE(node->Change(QStringLiteral("a")));
        EXPECT_FALSE(node->Change(QStringLiteral("b")));
        EXPECT_EQ(out, QStringList({QStringLiteral("n1"), QStringLiteral("a2")}));
        // a native handler read from the property can be written back
        e.SetScript(QStringLiteral(
            "var h: TChangeEvent; begin h := Node.OnChange; Node.OnChange := nil; Node.OnChange := h; end."));
        // Set directly on the C++ member, so the engine has no script procedure for it. The script
        // must carry it in a variable, clear the property and put it back, after which it still
        // refuses the change and logs "native".
        node->OnChange = [&](TNode *, bool &accept) {
            out << QStringLiteral("native");
            accept = false;
        };
        ASSERT_TRUE(e.Execute()) << e.GetExecErrorString().toStdString();
        EXPECT_FALSE(node->Change(QStringLiteral("c")));
        EXPECT_EQ(out.last(), QStringLiteral("native"));
        e.SetScript(
            QStringLiteral("procedure P(Sender: TNode; var Accept: Boolean); begin Say('script'); end;\n"
                           "begin Node.OnChange := P; end."));
        ASSERT_TRUE(e.Execute());
    }
    // the engine is gone: the handler it installed does nothing
    EXPECT_TRUE(node->Change(QStringLiteral("d")));
    EXPECT_EQ(out.last(), QStringLiteral("native"));
    EXPECT_EQ(node->Name, QStringLiteral("d"));
}

TEST(HostEvents, handlerFiredWhileTheHostBindsItsVariables_seesThoseBoundBeforeIt)
{
    TNode node(QStringLiteral("n"));
    QStringList out;
    bool fire = false;
    ScriptEngine e;
    e.addLibrary(fixtureLibrary());
    e.addFunction(QStringLiteral("procedure Say(S: String)"), [&](NativeCall &c) { out << c.toString(0); });
    e.OnCompile = [](ScriptEngine &en) {
        en.AddRegisteredVariable(QStringLiteral("Node"), QStringLiteral("TNode"));
    };
    // The order matters: Node is bound first, so the handler fired next can already use it. The
    // flag is off in the first run, when no handler exists yet and Change would simply rename the
    // node before the script prints 'run n'.
    e.OnExecute = [&](ScriptEngine &en) {
        en.SetVarToInstance(QStringLiteral("Node"), &node);
        if (fire) // the handler the last run installed, called before this run's script starts
            node.Change(QStringLiteral("m"));
    };
    e.SetScript(
        QStringLiteral("procedure P(Sender: TNode; var Accept: Boolean); begin Say('was ' + Node.Name); "
                       "end; begin Say('run ' + Node.Name); Node.OnChange := P; end."));
    ASSERT_TRUE(e.Execute()) << e.GetExecErrorString().toStdString();
    fire = true;
    ASSERT_TRUE(e.Execute()) << e.GetExecErrorString().toStdString();
    // In the second run the handler sees the node before its name is assigned, hence "was n"; the
    // script body then starts with the new name, hence "run m".
    EXPECT_EQ(out, QStringList({"run n", "was n", "run m"}));
}

TEST(HostEvents, recompilingDisarmsTheOldProgramsHandlers)
{
    TNode node(QStringLiteral("n"));
    int calls = 0;
    ScriptEngine e;
    e.addLibrary(fixtureLibrary());
    e.addFunction(QStringLiteral("procedure Hit"), [&](NativeCall &) { ++calls; });
    e.OnCompile = [](ScriptEngine &en) {
        en.AddRegisteredVariable(QStringLiteral("Node"), QStringLiteral("TNode"));
    };
    e.OnExecute = [&node](ScriptEngine &en) { en.SetVarToInstance(QStringLiteral("Node"), &node); };
    e.SetScript(QStringLiteral(
        "procedure P(Sender: TNode; var Accept: Boolean); begin Hit; end; begin Node.OnChange := P; end."));
    ASSERT_TRUE(e.Execute());
    node.Change(QStringLiteral("a"));
    // Compiling the same text again makes a new program, so the handler of the old one must go
    // quiet even though the node still holds it. The next change succeeds and the count stays at
    // 1.
    ASSERT_TRUE(e.Compile());
    node.Change(QStringLiteral("b"));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(node.Name, QStringLiteral("b"));
}

TEST(HostObjects, scriptOwnershipCanPassToTheHost)
{
    TTree tree;
    std::unique_ptr<TNode> taken;
    ScriptEngine e;
    e.addLibrary(fixtureLibrary());
    e.addFunction(QStringLiteral("procedure Take(N: TNode)"), [&](NativeCall &c) {
        // Passes ownership of argument 0 from the script to the host before the smart pointer
        // takes it, so that the node has a single owner. From then on the script's own Free must
        // be refused, as for any object the host owns.
        c.adopt(0);
        taken.reset(c.get<TNode *>(0));
    });
    const ScriptRun r = runScript(
        QStringLiteral("var n: TNode; begin n := TNode.Create('mine'); Take(n);\n n.Free; end."), &e);
    EXPECT_EQ(r.code, erCustomError);
    EXPECT_EQ(r.row, 2);
    // Guards the dereference below. Reading the name shows that the refused Free left the node
    // alive.
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->Name, QStringLiteral("mine"));
}

TEST(HostObjects, typedMarshallingOfMemberFunctions)
{
    // Member functions are bound here without lambdas, so argument and result conversion must
    // follow from their C++ signatures. Together they cover a 64-bit integer, reference parameters
    // for var, a double, a boolean and an enumeration. Not is exposed as Not_ because not is an
    // operator in the script language.
    struct TCalc {
        virtual ~TCalc() = default;
        qint64 Add(int a, qint64 b) const { return a + b; }
        void Split(const QString &s, QString &head, int &rest) const
        {
            head = s.left(1);
            rest = int(s.size()) - 1;
        }
        double Half(double d) { return d / 2; }
        bool Not(bool b) { return !b; }
        TShape Next(TShape s) { return TShape((int(s) + 1) % 3); }
    };
    auto lib = std::make_shared<ScriptLibrary>();
    lib->addType(QStringLiteral("TShape"), QStringLiteral("(shCircle, shSquare, shTriangle)"));
    lib->addClass<TCalc>(QStringLiteral("TCalc"), QStringLiteral("TObject"))
        .constructor(QStringLiteral("constructor Create"), [](NativeCall &) { return new TCalc; })
        .method(QStringLiteral("function Add(A: Integer; B: Int64): Int64"), &TCalc::Add)
        .method(QStringLiteral("procedure Split(S: String; var Head: String; var Rest: Integer)"),
                &TCalc::Split)
        .method(QStringLiteral("function Half(D: Double): Double"), &TCalc::Half)
        .method(QStringLiteral("function Not_(B: Boolean): Boolean"), &TCalc::Not)
        .method(QStringLiteral("function Next(S: TShape): TShape"), &TCalc::Next);
    ScriptEngine e(lib);
    const ScriptRun r = runScript(
        QStringLiteral(
            "var c: TCalc; h: String; n: Integer; begin c := TCalc.Create;"
            " c.Split('hello', h, n); Writeln(h + IntToStr(n) + IntToStr(c.Add(2, 3000000000))"
            " + FloatToStr(c.Half(3)));"
            " if c.Not_(False) and (c.Next(shTriangle) = shCircle) then Writeln('ok'); c.Free; end."),
        &e);
    ASSERT_TRUE(r.ok) << r.compileError().toStdString() << r.error.toStdString();
    // The first line joins "h" and 4 from Split('hello'), 3000000002 from Add, which does not fit
    // in 32 bits, and "1,5" from Half(3), written with a decimal comma. The second needs Next to
    // wrap from shTriangle to shCircle: (2 + 1) % 3 is 0.
    EXPECT_EQ(r.out, QStringList({QStringLiteral("h430000000021,5"), QStringLiteral("ok")}));
}

// Casts of objects: base links registered in any order, pointer adjustments of multiple
// bases, a pair with no path, and a link registered after a pair was asked for.
struct TCastA {
    virtual ~TCastA() = default;
    int a = 1;
};
struct TCastPad {
    virtual ~TCastPad() = default;
    double pad[3] = {};
};
// The padding base comes first, so with the usual object layout the TCastA part does not start at
// the address of the whole object. A cast that passed the address on unchanged would be caught.
// TCastC repeats this one level up.
struct TCastB : TCastPad, TCastA {
    int b = 2;
};
struct TCastPad2 {
    virtual ~TCastPad2() = default;
    char pad[40] = {};
};
struct TCastC : TCastPad2, TCastB {
    int c = 3;
};
struct TCastLater : TCastC {
};

TEST(ObjectCasts, upCastsFollowTheRegisteredLinks_andSeeLinksAddedLater)
{
    // Each call records a single step from a class to a direct base. Reaching TCastA from TCastC
    // must chain two of them, adjusting the pointer at each.
    detail::registerBase<TCastB, TCastA>();
    detail::registerBase<TCastC, TCastB>();
    TCastC c;
    for (int round = 0; round < 2; ++round) { // the second round takes the remembered paths
        EXPECT_EQ(castObject(&c, typeid(TCastC), typeid(TCastA)), static_cast<TCastA *>(&c));
        EXPECT_EQ(castObject(&c, typeid(TCastC), typeid(TCastB)), static_cast<TCastB *>(&c));
        EXPECT_EQ(castObject(&c, typeid(TCastC), typeid(TCastC)), &c);
        // TCastPad2 is a real base of TCastC, but the answer depends on registered links and not
        // on the C++ declaration.
        EXPECT_EQ(castObject(&c, typeid(TCastC), typeid(TCastPad2)), nullptr); // no such link
        EXPECT_EQ(castObject(nullptr, typeid(TCastC), typeid(TCastA)), nullptr);
    }
    TCastLater later;
    // Has to be asked before the link exists, so that a remembered "no path" answer would be
    // exposed once the link is registered. Afterwards the path runs over three steps, through
    // TCastC and TCastB.
    EXPECT_EQ(castObject(&later, typeid(TCastLater), typeid(TCastA)), nullptr);
    detail::registerBase<TCastLater, TCastC>();
    EXPECT_EQ(castObject(&later, typeid(TCastLater), typeid(TCastA)), static_cast<TCastA *>(&later));
    // Adds a second base to a class that already has one. The pair that gave null in both rounds
    // above must now resolve.
    detail::registerBase<TCastC, TCastPad2>();
    EXPECT_EQ(castObject(&c, typeid(TCastC), typeid(TCastPad2)), static_cast<TCastPad2 *>(&c));
}

} // namespace
