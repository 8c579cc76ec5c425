// The add-in registry of Kelbase: every loaded add-in library with the factories it registered
// (behaviour objects, viewers, action lists), the published project roots, the macro library,
// and the loading of plug-in files "kel*.so" at start-up.
//
// A plug-in hands one register function to keladdin through a static registrar
// (KEL_REGISTER_PACKAGE); loading the file runs that function, which registers the plug-in's
// factories in order with RegisterMethodClass, RegisterViewClass and RegisterActionClass and may
// store the add-in's initialisation routine in its library record (OnInit). The monolithic build
// calls the same functions through KelRegisterPackage.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "keluobject.h"

class QWidget;
class TIniFile;
class TKelActionStock;
class TKelFViewer;
class TKelFileScriptList;
class TKelLibSettingItem;
class TKelLibrary;
class TKelLibraryList;
class TMavField;

// The identifier of a loaded plug-in module (its dlopen handle; 0 for factories of the program).
using TKelHandle = quintptr;

// A viewer factory: makes the viewer forms of one type number.
class TKelView
{
public:
    TKelView();
    virtual ~TKelView();
    TKelView(const TKelView &) = delete;
    TKelView &operator=(const TKelView &) = delete;

    QString Name; // never filled: SetName stores nothing
    quint16 TypeObject = 0;
    std::unique_ptr<QPixmap> Bitmap; // optional; goes to the registry's Images on registration
    QIcon Icon;                      // optional, in place of Bitmap: an image read when it is first drawn
    int ImageIndex = -1;

    void SetName(const QString &) {}
    // The viewer form for the object, owned by aOwner; it has been handed the object (SetData).
    // The base has no form to make and aborts.
    virtual TKelFViewer *CreateView(QWidget *aOwner, TKelObject *aObject);
    // Base: the object's type number is this factory's.
    virtual bool CanCreateTo(TKelObject *aObject);
};

// An action-list factory: makes the action list of one type number into an action stock.
class TKelTempAction
{
public:
    TKelTempAction();
    virtual ~TKelTempAction();
    TKelTempAction(const TKelTempAction &) = delete;
    TKelTempAction &operator=(const TKelTempAction &) = delete;

    quint16 TypeObject = 0;

    // The base has no list to make and aborts.
    virtual void CreateActions(TKelActionStock *aStock);
    virtual bool CanCreateTo(TKelObject *aObject);
};

// Class references: a factory class is the function that makes one of it.
using TKelMethodClass = std::function<std::unique_ptr<TKelMethod>()>;
using TKelViewClass = std::function<std::unique_ptr<TKelView>()>;
using TKelActionClass = std::function<std::unique_ptr<TKelTempAction>()>;

using TKelNotifyEvent = std::function<void(void *aSender)>;
using TKelLoadBplEvent = std::function<void(const QString &aPackage, TKelLibrary *aLib)>;
using TKelCreateTreeList = std::function<void(TKelListObject *aListObject, const QString &aCaption)>;

// One loaded add-in: its factories, in registration order, and its setting items; owns them all.
class TKelLibrary
{
public:
    explicit TKelLibrary(TKelLibraryList *aList);
    // Saves the setting items, then frees everything (logs "Destroy Library").
    virtual ~TKelLibrary();
    TKelLibrary(const TKelLibrary &) = delete;
    TKelLibrary &operator=(const TKelLibrary &) = delete;

    TKelLibraryList *Owner = nullptr;
    QString Name;     // file name without directory ("kelLite.so")
    QString FileName; // the plug-in file it was loaded from; empty for the program's own
    TKelHandle Handle = 0;
    int Order = 0;            // load position, for sorting
    TKelNotifyEvent OnInit;   // the add-in's initialisation routine (sender = this library)
    QString Version;          // cached by GetVersion
    bool Initialized = false; // OnInit has run

    virtual void Clear();
    virtual void AddMethod(std::unique_ptr<TKelMethod> aMethod);
    virtual void AddViewer(std::unique_ptr<TKelView> aView);
    virtual void AddAction(std::unique_ptr<TKelTempAction> aAction);

    int MethodCount() const { return int(m_methods.size()); }
    int ViewCount() const { return int(m_views.size()); }
    int ActionCount() const { return int(m_actions.size()); }
    int SettingCount() const { return int(m_settings.size()); }
    TKelMethod *GetMethod(int i) const;
    TKelView *GetView(int i) const;
    TKelTempAction *GetAction(int i) const;
    TKelLibSettingItem *GetSetting(int i) const;
    void AddSetting(std::unique_ptr<TKelLibSettingItem> aItem);
    // "%d.%d build %d" of the build the plug-in belongs to; empty when its file does not exist.
    QString GetVersion();

private:
    std::vector<std::unique_ptr<TKelMethod>> m_methods;
    std::vector<std::unique_ptr<TKelView>> m_views;
    std::vector<std::unique_ptr<TKelTempAction>> m_actions;
    std::vector<std::unique_ptr<TKelLibSettingItem>> m_settings;
};

// A root object that an add-in published under a caption; the root is not owned.
class TKelProject
{
public:
    QString Name;
    TKelListObject *Obj = nullptr;
    // A root a script made and handed over: the project frees it when it goes.
    std::unique_ptr<TKelListObject> OwnedObj;
};

class TKelProjectList
{
public:
    TKelProject *AddProject(TKelListObject *aProject, const QString &aName);
    // The root published under exactly that caption; nil when none.
    TKelListObject *GetProject(const QString &aName) const;
    // The field of that name of the settings object.
    TMavField *GetSetting(const QString &aName) const;
    int Count() const { return int(m_items.size()); }
    TKelProject *Item(int i) const { return m_items[size_t(i)].get(); }
    void Clear() { m_items.clear(); }

private:
    std::vector<std::unique_ptr<TKelProject>> m_items;
};

class TKelLibraryList
{
public:
    TKelLibraryList();
    virtual ~TKelLibraryList();
    TKelLibraryList(const TKelLibraryList &) = delete;
    TKelLibraryList &operator=(const TKelLibraryList &) = delete;

    QString Directory = QStringLiteral("not initialize"); // add-in directory, ends with "/"
    TKelLoadBplEvent OnLoadLibrary;
    QList<QIcon> Images; // images of the viewer factories; the host adds a blank one first
    TKelCreateTreeList OnAddProject;
    TKelProjectList Projects;
    TKelNotifyEvent OnBeforeInit;
    std::unique_ptr<TKelFileScriptList> Scripts;

    virtual void Clear();
    // The library registered under that name (the handle is not compared: the monolithic build
    // has one module for all add-ins).
    virtual TKelLibrary *FindLibrary(TKelHandle aHandle, const QString &aName);
    // Loads a plug-in file of Directory (or the file at aFileName when that is a full path) and
    // registers what it declares; nil when the file is missing, is not a plug-in, or cannot be
    // loaded (each logged).
    virtual TKelLibrary *AddLibrary(const QString &aFileName);
    // Loads every file of Directory matching the mask (keladdin excluded), by name, then
    // initialises.
    virtual void LoadAll(const QString &aMask);
    // Forgets a library (its module stays loaded).
    virtual void UnLoad(const QString &aFileName);
    virtual std::unique_ptr<TKelCommon> CreateCommon(const QString &aName, TKelObject *aObject);
    // The viewer of the first view factory of the type; EAbort "Can't find viewer" when none.
    virtual TKelFViewer *CreateViewer(QWidget *aOwner, quint16 aType, TKelObject *aObject);

    // Loads the plug-ins named in the configuration's section "Library" (keys by name), sorts the
    // libraries by their position there, and initialises them when any was named.
    void LoadPackages();
    // Loads the macro library, then runs the initialisation routine of every library not yet
    // initialised, in order, then the late command-line switches. Each runs once per library.
    void InitPackages();
    void BeforeInit();
    void AfterInit();
    // Rewrites section "Library" when the list changed since this copy read or wrote it: App-01,
    // App-02... with the libraries in order, followed by the configured plug-ins that could not
    // be loaded this time. A plug-in loaded from outside Directory is written with its full
    // path, so the next start finds it.
    void SaveList(TIniFile &aIni);
    void AddProject(TKelListObject *aList, const QString &aCaption);
    // "library.field": the field of the first setting item of the library whose name up to its
    // first "." matches (without case); nil when none.
    TMavField *GetSetting(const QString &aName);
    int Count() const { return int(m_items.size()); }
    TKelLibrary *GetLibrary(int i) const;
    void SetLibrary(int i, TKelLibrary *aLib); // moves aLib (one of this list's) to position i
    void DeleteLib(int i);
    TKelLibrary *GetLibByName(const QString &aName) const;
    int GetViewImageIndex(quint16 aType) const;
    TKelLibrary *LibraryByMethodName(const QString &aName) const;
    // A library for factories compiled into the program.
    TKelLibrary *AddExeLibrary(const QString &aName);

    // Registration (RegisterMethodClass & co.): the library of that name, made when missing.
    TKelLibrary *libraryFor(TKelHandle aHandle, const QString &aName);
    // Runs a plug-in's register function once per name; answers its library.
    TKelLibrary *RunRegistration(const QString &aName, void (*aProc)(TKelHandle), TKelHandle aHandle);

private:
    void collectSettings(TKelLibrary *aLib);
    // Registers what a loaded module and the plug-ins it links declare; answers its library.
    TKelLibrary *registerModule(const QString &aModule, void *aHandle);
    std::vector<std::unique_ptr<TKelLibrary>> m_items;
    QStringList listedNames() const;
    QStringList m_missing; // configured plug-ins that could not be loaded
    // The list ("App-01=name" lines) as the configuration file last held it for this copy:
    // written again only when it differs, so that another copy's change of the list stays.
    std::optional<QStringList> m_storedNames;
    QStringList m_registered; // names whose register function has run
    bool m_scriptsLoaded = false;
    bool m_afterInitDone = false;
};

// The registry; created when keladdin loads, freed by DoneLibrary.
extern TKelLibraryList *LibraryList;
void DoneLibrary();

void RegisterMethodClass(const TKelMethodClass &aClass, TKelHandle aHandle, const QString &aName);
void RegisterViewClass(const TKelViewClass &aClass, TKelHandle aHandle, const QString &aName);
void RegisterActionClass(const TKelActionClass &aClass, TKelHandle aHandle, const QString &aName);

template <class T> void RegisterMethodClass(TKelHandle aHandle, const QString &aName)
{
    RegisterMethodClass([] { return std::unique_ptr<TKelMethod>(std::make_unique<T>()); }, aHandle, aName);
}
template <class T> void RegisterViewClass(TKelHandle aHandle, const QString &aName)
{
    RegisterViewClass([] { return std::unique_ptr<TKelView>(std::make_unique<T>()); }, aHandle, aName);
}
template <class T> void RegisterActionClass(TKelHandle aHandle, const QString &aName)
{
    RegisterActionClass([] { return std::unique_ptr<TKelTempAction>(std::make_unique<T>()); }, aHandle,
                        aName);
}

// A plug-in's register function: registers its factories, in order, under its file name.
using TKelRegisterProc = void (*)(TKelHandle aHandle);

// Called by a plug-in's static registrar while its module loads: keeps the function until the
// loading AddLibrary runs it. Touches nothing else.
void KelPackageRegistrar(const char *aName, TKelRegisterProc aProc);
// The monolithic build: runs an add-in's register function under its plug-in file name.
TKelLibrary *KelRegisterPackage(const QString &aName, TKelRegisterProc aProc);
// The monolithic build: registers the add-in of that plug-in file name whose static registrar is
// linked into the program (KelRegisterPackage with its register function); nil when none is.
TKelLibrary *KelRegisterLinkedPackage(const QString &aName);

struct TKelPackageRegistrar {
    TKelPackageRegistrar(const char *aName, TKelRegisterProc aProc) { KelPackageRegistrar(aName, aProc); }
};

// In one source file of a plug-in: KEL_REGISTER_PACKAGE("kelLite.so", RegisterKelLite);
#define KEL_REGISTER_PACKAGE(name, proc) static const TKelPackageRegistrar kelPackageRegistrar_(name, proc)
