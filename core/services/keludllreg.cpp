// The add-in registry of Kelbase and the loading of plug-in files.
#include "keludllreg.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <dlfcn.h>
#include <link.h>

#include "codes.h"
#include "inifile.h"
#include "kelflangform.h"
#include "keluerror.h"
#include "kelufilescript.h"
#include "keluglobal.h"
#include "kelulibsetting.h"
#include "keluparameters.h"
#include "rtl.h"
#include "rtlexceptions.h"
#include "rtlsavefile.h"

#ifndef KELBASE_VERSION_MAJOR
// These three apply only when the build does not define the numbers itself;
// TKelLibrary::GetVersion joins them into one text, with these values "1.0 build 0" in the English
// wording.
#define KELBASE_VERSION_MAJOR 1
#endif
#ifndef KELBASE_VERSION_MINOR
#define KELBASE_VERSION_MINOR 0
#endif
#ifndef KELBASE_BUILD_NUMBER
#define KELBASE_BUILD_NUMBER 0
#endif

// The null is set before dynamic initialisers run, so the one below can test it. The Register
// functions need it non-null; DoneLibrary frees the list and sets it back to null.
TKelLibraryList *LibraryList = nullptr;

namespace
{

const QString librarySection = QStringLiteral("Library");

// The registry exists as soon as keladdin is loaded; the global owns it until DoneLibrary.
const bool libraryListCreated = [] {
    if (!LibraryList)
        LibraryList = new TKelLibraryList();
    return true;
}();

// A language text, or the system's English text while no language file has it.
QString text(const char *key, const char *english)
{
    // Works before Properties exists too: the key is then not looked up and the English text
    // serves. A text the language file holds as empty counts as absent.
    const QString value = Properties ? Properties->Language->GetText(QString::fromLatin1(key)) : QString();
    return value.isEmpty() ? QString::fromLatin1(english) : value;
}

void log(const QString &line)
{
    // Lines logged while Properties is null are dropped, so the registry can log at any stage of
    // start or shutdown.
    if (Properties)
        Properties->WriteToLog(line);
}

// A first start (no actions directory yet) gets the directory with the empty library file that
// the macro maker adds new top-level macros to, as an installation brings it. An existing
// directory is left as it is: a library file the user removed is not made again.
void provideActionsDirectory(const QString &aDirectory)
{
    const QString directory = ToLocalPath(aDirectory);
    // Anything that exists under this path, even a plain file, ends the routine.
    if (directory.isEmpty() || QFileInfo::exists(directory))
        return;
    const QString library = IncludeTrailingPathDelimiter(directory) + QStringLiteral("default-actions.xml");
    if (!QDir().mkpath(directory)) {
        log(Format(QStringLiteral("Actions directory %s not made"), {directory}));
        return;
    }
    // A file that cannot be written is only logged: the start goes on with the directory that was
    // just made.
    try {
        SaveFileBytes(library, "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Actions></Actions>\n");
    } catch (const EInOutError &e) {
        log(Format(QStringLiteral("Actions directory %s not made: %s"), {directory, e.Message()}));
    }
}

// Register functions handed over by plug-in modules as they load, in the order they loaded
// (a plug-in's own libraries load, and hand theirs over, before it). Never forgotten, so that a
// library can be registered again after UnLoad.
struct Registration {
    QString Name;
    TKelRegisterProc Proc;
    QString Module; // canonical path of the module that holds the function
};

// The list is a local static, made on the first call, so a module whose static initialiser calls
// KelPackageRegistrar finds it ready whatever the order of initialisation between source files.
std::vector<Registration> &registrations()
{
    static std::vector<Registration> list;
    return list;
}

// Asks the dynamic linker which file holds the function's address. The path is made canonical
// because registerModule compares it with the canonical path AddLibrary passes; a symbolic link in
// either would otherwise make them differ. Empty when the linker does not know the address.
QString moduleOf(TKelRegisterProc proc)
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void *>(proc), &info) || !info.dli_fname)
        return QString();
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).canonicalFilePath();
}

TKelHandle handleOf(const QString &module)
{
    // The module is loaded; this only looks its handle up (and it is never unloaded).
    void *handle = dlopen(QFile::encodeName(module).constData(), RTLD_NOW | RTLD_NOLOAD);
    return reinterpret_cast<TKelHandle>(handle);
}

// The libraries a loaded module names as needed (DT_NEEDED), in the order the dynamic linker
// loads them.
QStringList neededOf(void *handle)
{
    struct link_map *map = nullptr;
    if (!handle || dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_ld)
        return {};
    ElfW(Addr) strtab = 0;
    // A first pass finds the string table, because the names of the needed libraries are stored as
    // offsets into it and the entry for the table may come after those that use it.
    for (const ElfW(Dyn) *d = map->l_ld; d->d_tag != DT_NULL; ++d) {
        if (d->d_tag == DT_STRTAB)
            strtab = d->d_un.d_ptr;
    }
    if (!strtab)
        return {};
    // An address below the module's load base can only be an offset from that base. For example
    // 0x4a0 in a module loaded at 0x7f0000000000 becomes 0x7f00000004a0; an address the loader has
    // already adjusted lies above the base and stays as it is.
    if (strtab < map->l_addr) // not relocated by the loader on this platform
        strtab += map->l_addr;
    QStringList names;
    for (const ElfW(Dyn) *d = map->l_ld; d->d_tag != DT_NULL; ++d) {
        if (d->d_tag == DT_NEEDED)
            names.append(QString::fromLocal8Bit(reinterpret_cast<const char *>(strtab + d->d_un.d_val)));
    }
    return names;
}

// The path of a plug-in file: a full path as it stands, else a file of the add-in directory.
QString pluginPath(const QString &directory, const QString &fileName)
{
    const QString local = ToLocalPath(fileName);
    // The two parts are joined without a separator, so the directory has to end in one: "/addins/"
    // and "x.so" give "/addins/x.so".
    return QDir::isAbsolutePath(local) ? local : ToLocalPath(directory + fileName);
}

// An existing plug-in file: the exact name, else one that differs in case.
QString findPluginFile(const QString &directory, const QString &fileName)
{
    const QString path = pluginPath(directory, fileName);
    // A directory of that name does not count, here or for the name found without case; the answer
    // is then empty, which callers take as not found.
    if (QFileInfo(path).isFile())
        return path;
    const QString other = FindPathNoCase(path);
    return QFileInfo(other).isFile() ? other : QString();
}

// Shared bounds check of the indexed getters. The index is tested as a signed int before the cast,
// since -1 would turn into a huge size_t. With three items 0 to 2 pass, while -1 and 3 raise
// EListError. The pointer returned stays owned by the list.
template <class List> auto *itemAt(const List &list, int i)
{
    if (i < 0 || i >= int(list.size()))
        throw EListError(Format(QStringLiteral("List index out of bounds (%d)"), {i}));
    return list[size_t(i)].get();
}

} // namespace

// --- factories ---

TKelView::TKelView() = default;
TKelView::~TKelView() = default;

// Takes the place of an abstract method: a view class that registers itself must override it, or
// CreateViewer ends in this Abort when it picks the view.
TKelFViewer *TKelView::CreateView(QWidget *, TKelObject *)
{
    Abort(QStringLiteral("TKelView.CreateView"));
}

// The default rule is an equal type number; a null object gets False, so callers need not test for
// it first.
bool TKelView::CanCreateTo(TKelObject *aObject)
{
    return aObject && aObject->TypeObject == TypeObject;
}

TKelTempAction::TKelTempAction() = default;
TKelTempAction::~TKelTempAction() = default;

void TKelTempAction::CreateActions(TKelActionStock *)
{
    Abort(QStringLiteral("TKelTempAction.CreateActions"));
}

bool TKelTempAction::CanCreateTo(TKelObject *aObject)
{
    return aObject && aObject->TypeObject == TypeObject;
}

// --- TKelLibrary ---

TKelLibrary::TKelLibrary(TKelLibraryList *aList) : Owner(aList) {}

// Freeing a library also saves its settings, through Clear. DeleteLib, UnLoad and the clearing of
// the list therefore write settings too.
TKelLibrary::~TKelLibrary()
{
    log(Format(text("keludllreg.destroy_library__s", "Destroy Library %s..."), {Name}));
    Clear();
}

void TKelLibrary::Clear()
{
    // Also runs while the library is freed: a setting that cannot be written is logged.
    for (auto it = m_settings.rbegin(); it != m_settings.rend(); ++it) {
        try {
            (*it)->Save();
        } catch (const Exception &e) {
            log(Format(QStringLiteral("Settings of library %s not saved: %s"), {Name, e.Message()}));
        }
    }
    // The saving above is finished before the first object is freed, so a setting's Save still
    // finds the methods, views and actions of its library. Popping from the back then frees each
    // group in reverse order of adding, with the settings, which the methods created, last.
    while (!m_methods.empty())
        m_methods.pop_back();
    while (!m_views.empty())
        m_views.pop_back();
    while (!m_actions.empty())
        m_actions.pop_back();
    while (!m_settings.empty())
        m_settings.pop_back();
}

void TKelLibrary::AddMethod(std::unique_ptr<TKelMethod> aMethod)
{
    // The method keeps a plain pointer back to its library; it stays valid because the library
    // owns the method and frees it in Clear.
    aMethod->Library = this;
    m_methods.push_back(std::move(aMethod));
}

void TKelLibrary::AddViewer(std::unique_ptr<TKelView> aView)
{
    m_views.push_back(std::move(aView));
}

void TKelLibrary::AddAction(std::unique_ptr<TKelTempAction> aAction)
{
    m_actions.push_back(std::move(aAction));
}

// Like the three getters below, raises EListError for a bad index and answers a pointer the
// library still owns; it is dead once Clear has run.
TKelMethod *TKelLibrary::GetMethod(int i) const
{
    return itemAt(m_methods, i);
}

TKelView *TKelLibrary::GetView(int i) const
{
    return itemAt(m_views, i);
}

TKelTempAction *TKelLibrary::GetAction(int i) const
{
    return itemAt(m_actions, i);
}

TKelLibSettingItem *TKelLibrary::GetSetting(int i) const
{
    return itemAt(m_settings, i);
}

void TKelLibrary::AddSetting(std::unique_ptr<TKelLibSettingItem> aItem)
{
    m_settings.push_back(std::move(aItem));
}

// Works the version out once and keeps it. AddLibrary empties Version to have it worked out again
// after it has set the file name and handle.
QString TKelLibrary::GetVersion()
{
    if (!Version.isEmpty())
        return Version;
    // A library with a handle must have its file on disk, looked up by FileName or, without one,
    // by Name. When it is gone the answer is empty and is not kept, so a later call looks again.
    // Linked add-ins have handle 0 and skip this test.
    const QString directory = Owner ? Owner->Directory : QString();
    // Plug-ins carry the version of the build they belong to; so do add-ins linked into the program.
    if (Handle != 0 && findPluginFile(directory, FileName.isEmpty() ? Name : FileName).isEmpty())
        return QString();
    Version = Format(text("keludllreg._d_d_build__d", "%d.%d build %d"),
                     {KELBASE_VERSION_MAJOR, KELBASE_VERSION_MINOR, KELBASE_BUILD_NUMBER});
    return Version;
}

// --- TKelProjectList ---

TKelProject *TKelProjectList::AddProject(TKelListObject *aProject, const QString &aName)
{
    auto project = std::make_unique<TKelProject>();
    project->Name = aName;
    project->Obj = aProject;
    // The entry is held by pointer, so the address returned here survives the growth of the list.
    // Names are not checked for duplicates; GetProject finds the first.
    m_items.push_back(std::move(project));
    return m_items.back().get();
}

// The name must match in case as well; null when no project has it.
TKelListObject *TKelProjectList::GetProject(const QString &aName) const
{
    for (const auto &p : m_items) {
        if (p->Name == aName)
            return p->Obj;
    }
    return nullptr;
}

// Looks the whole name up in the program's settings, whereas TKelLibraryList::GetSetting splits it
// into library and field.
TMavField *TKelProjectList::GetSetting(const QString &aName) const
{
    return Properties ? Properties->GetFBN(aName) : nullptr;
}

// --- TKelLibraryList ---

TKelLibraryList::TKelLibraryList() : Scripts(std::make_unique<TKelFileScriptList>(nullptr)) {}

TKelLibraryList::~TKelLibraryList()
{
    // Projects and images go first, then the libraries, whose destructors save settings; the
    // scripts are released last, so they still exist while the libraries are being freed.
    Projects.Clear();
    Images.clear();
    Clear();
    Scripts.reset();
}

void TKelLibraryList::Clear()
{
    // Frees one library at a time from the back, so those later in the list, which may build on
    // earlier ones, go first.
    while (!m_items.empty())
        m_items.pop_back();
}

// The handle plays no part in the search: the name alone identifies a library.
TKelLibrary *TKelLibraryList::FindLibrary(TKelHandle, const QString &aName)
{
    return GetLibByName(aName);
}

// Finds or makes the library, so several Register calls with one name gather in the same object. A
// new one gets its place counted from 1 as Order: the third library added gets 3.
TKelLibrary *TKelLibraryList::libraryFor(TKelHandle aHandle, const QString &aName)
{
    if (TKelLibrary *lib = FindLibrary(aHandle, aName))
        return lib;
    auto lib = std::make_unique<TKelLibrary>(this);
    lib->Handle = aHandle;
    lib->Name = aName;
    m_items.push_back(std::move(lib));
    m_items.back()->Order = Count();
    return m_items.back().get();
}

TKelLibrary *TKelLibraryList::RunRegistration(const QString &aName, TKelRegisterProc aProc,
                                              TKelHandle aHandle)
{
    if (TKelLibrary *lib = GetLibByName(aName))
        return lib; // registered once per name
    aProc(aHandle);
    // The function itself creates the library, through RegisterMethodClass and its companions. One
    // that registers nothing under this name leaves null here, and the callers then make an empty
    // library.
    return GetLibByName(aName);
}

// Asks each method for a setting item and takes ownership of it; null means the method has none. A
// second call for the same library would add the items again.
void TKelLibraryList::collectSettings(TKelLibrary *aLib)
{
    for (int i = 0; i < aLib->MethodCount(); ++i) {
        if (TKelLibSettingItem *item = aLib->GetMethod(i)->CreateSettingItems())
            aLib->AddSetting(std::unique_ptr<TKelLibSettingItem>(item));
    }
}

TKelLibrary *TKelLibraryList::registerModule(const QString &aModule, void *aHandle)
{
    // The plug-ins it links register first, as their modules loaded first.
    for (const QString &needed : neededOf(aHandle)) {
        // Matches a needed name such as "a.so" with the file name of a module that handed over a
        // register function, and recurses into it. If b.so needs a.so, the libraries of a.so thus
        // enter the list before those of b.so. Needed libraries without a register function match
        // nothing and are passed over, as is a module already listed under its registered name.
        for (const Registration &r : registrations()) {
            if (r.Module != aModule && QFileInfo(r.Module).fileName() == needed && !GetLibByName(r.Name))
                registerModule(r.Module, reinterpret_cast<void *>(handleOf(r.Module)));
        }
    }
    TKelLibrary *own = nullptr;
    // A module may have handed over several functions; each is run and the last one's library is
    // the result. Null when the module has none.
    for (const Registration &r : registrations()) {
        if (r.Module == aModule)
            own = RunRegistration(r.Name, r.Proc, reinterpret_cast<TKelHandle>(aHandle));
    }
    return own;
}

// Loads one plug-in and answers its library; the one already listed when the file name is known,
// null when the file is missing or cannot be loaded. Initialising is left to InitPackages.
TKelLibrary *TKelLibraryList::AddLibrary(const QString &aFileName)
{
    const QString path = findPluginFile(Directory, aFileName);
    if (path.isEmpty()) {
        log(Format(text("keludllreg.library_not_found__s", "Library %s not found"),
                   {pluginPath(Directory, aFileName)}));
        return nullptr;
    }
    // The log names the directory before the file as given, which may be a full path.
    const QString shownDirectory = QDir::isAbsolutePath(ToLocalPath(aFileName)) ? QString() : Directory;
    // Only the file name identifies a plug-in, so the same name in another directory counts as
    // already loaded.
    const QString fileName = ExtractFileName(ToLocalPath(aFileName));
    log(Format(text("keludllreg.loading_library__s", "Loading library %s..."), {aFileName}));
    if (TKelLibrary *loaded = GetLibByName(fileName))
        return loaded; // a plug-in is loaded and initialised once

    // RTLD_NOW makes a missing symbol fail here, where it can be logged, and not at a later call.
    // RTLD_GLOBAL offers the plug-in's symbols to modules loaded after it. Its static initialisers
    // run inside this call, so its register functions are in registrations() when registerModule
    // reads them.
    void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_GLOBAL);
    if (!handle) {
        log(Format(text("keludllreg.library_not_loaded__s__s", "Library %s cannot be loaded: %s"),
                   {path, QString::fromLocal8Bit(dlerror())}));
        return nullptr;
    }
    // Counted before the registration, so the loop below also reaches the libraries of linked
    // plug-ins that it brings in.
    const int countBefore = Count();
    TKelLibrary *own = registerModule(QFileInfo(path).canonicalFilePath(), handle);
    if (!own) {
        log(Format(text("keludllreg.library_registers_nothing__s", "Library %s has no register function"),
                   {path}));
        // A plug-in without a register function still gets an entry, and so keeps its place in the
        // list SaveList writes.
        own = libraryFor(reinterpret_cast<TKelHandle>(handle), fileName);
    }
    // The register function used a name of its own; from here on the library goes by its file
    // name, which is what the check for an already loaded plug-in and UnLoad look for.
    own->Name = fileName;
    own->FileName = path;
    own->Handle = reinterpret_cast<TKelHandle>(handle);
    own->Order = Count();
    // Version may have been filled before FileName and Handle were set, so it is emptied and
    // worked out afresh.
    own->Version.clear();
    own->GetVersion();
    if (OnLoadLibrary)
        OnLoadLibrary(aFileName, own);
    // Setting items of the library and of the add-ins its loading registered.
    for (int i = countBefore; i < Count(); ++i)
        collectSettings(m_items[size_t(i)].get());
    const QDateTime modified = QFileInfo(path).lastModified();
    log(Format(text("keludllreg._s_s_is_version__s__date__s", "%s%s is version %s, date %s"),
               {shownDirectory, aFileName, own->Version, DateToStr(QDateToDateTime(modified.date()))}));
    return own;
}

void TKelLibraryList::LoadPackages()
{
    TStringList keys;
    {
        TIniFile ini(Properties ? Properties->GetConfigFile() : QString());
        // Kept as read, so that SaveList can tell whether the list has changed at all.
        m_storedNames = ini.ReadSectionValues(librarySection);
        keys.fromQStringList(ini.ReadSection(librarySection));
        // The keys are sorted as text. The two digits SaveList writes make that the numeric order
        // up to 99: "App-02" comes before "App-10".
        keys.Sort();
        bool named = false;
        m_missing.clear();
        for (int i = 0; i < keys.Count(); ++i) {
            const QString value = ini.ReadString(librarySection, keys[i], QString()).trimmed();
            if (value.isEmpty())
                continue;
            named = true;
            // The key's place decides the order, overriding the one AddLibrary gave. A name that
            // fails to load is remembered, so SaveList does not drop a plug-in that is absent just
            // for now.
            if (TKelLibrary *lib = AddLibrary(value))
                lib->Order = i + 1;
            else if (!m_missing.contains(value, Qt::CaseInsensitive))
                m_missing.append(value);
        }
        // Equal orders must keep their loading order. If the first key of an empty registry names
        // b.so, which links a.so, then a.so has Order 1 from its registration and b.so is set to 0
        // + 1 = 1; the stable sort leaves a.so in front, and InitPackages starts it first.
        std::stable_sort(m_items.begin(), m_items.end(),
                         [](const auto &a, const auto &b) { return a->Order < b->Order; });
        // Without a single named plug-in nothing is initialised here. Otherwise the block ends
        // first, which destroys the ini object before add-in code runs.
        if (!named)
            return;
    }
    InitPackages();
}

void TKelLibraryList::LoadAll(const QString &aMask)
{
    const QDir dir(ToLocalPath(Directory));
    const QStringList files = dir.entryList({aMask}, QDir::Files, QDir::Name);
    for (const QString &file : files) {
        // keladdin holds this registry itself and is not a plug-in, so a mask that matches it must
        // not load it as one.
        if (file.toLower() != QLatin1String("keladdin.so"))
            AddLibrary(file);
    }
    InitPackages();
}

// Removes and frees the library, which saves its settings. The module stays in memory and its
// register functions stay in registrations(), so AddLibrary can bring it back. An unknown name
// changes nothing.
void TKelLibraryList::UnLoad(const QString &aFileName)
{
    const QString name = ExtractFileName(ToLocalPath(aFileName));
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i]->Name == name) {
            DeleteLib(int(i));
            return;
        }
    }
}

std::unique_ptr<TKelCommon> TKelLibraryList::CreateCommon(const QString &aName, TKelObject *aObject)
{
    // Only the requested name is put in lower case, so a method must carry a lower-case Name to be
    // found. The first match in list order creates the object.
    const QString name = aName.toLower();
    for (const auto &lib : m_items) {
        for (int i = 0; i < lib->MethodCount(); ++i) {
            if (lib->GetMethod(i)->Name == name)
                return lib->GetMethod(i)->CreateCommon(aObject);
        }
    }
    return nullptr;
}

// The first view registered for the type number wins; CanCreateTo is not asked. Without a match it
// ends in Abort, not in a null result.
TKelFViewer *TKelLibraryList::CreateViewer(QWidget *aOwner, quint16 aType, TKelObject *aObject)
{
    for (const auto &lib : m_items) {
        for (int i = 0; i < lib->ViewCount(); ++i) {
            if (lib->GetView(i)->TypeObject == aType)
                return lib->GetView(i)->CreateView(aOwner, aObject);
        }
    }
    Abort(text("keludllreg.can_not_find_viewer", "Can't find viewer"));
}

// May be called repeatedly: scripts are loaded once, as soon as Properties exists, and each
// library is started once, while OnBeforeInit is called on every pass.
void TKelLibraryList::InitPackages()
{
    if (!m_scriptsLoaded && Properties) {
        m_scriptsLoaded = true;
        const QString actions =
            Properties->kelbDirectory(Properties->GetSetting(QStringLiteral("actions_directory")));
        provideActionsDirectory(actions);
        Scripts->LoadDir(actions);
    }
    BeforeInit();
    // Goes by index, with the size read anew each time, because a library's OnInit may add further
    // libraries; the growth would break an iterator, and the newcomers are started in this same
    // pass.
    for (size_t i = 0; i < m_items.size(); ++i) {
        TKelLibrary *lib = m_items[i].get();
        if (lib->Initialized)
            continue;
        // Set before OnInit runs, so a nested InitPackages does not start the library again and
        // one that failed is not tried a second time.
        lib->Initialized = true;
        log(Format(text("keludllreg.initializing_library__s", "Initializing Library %s..."), {lib->Name}));
        if (!lib->OnInit)
            continue;
        // One add-in that cannot start must not end the program or keep the others from starting.
        try {
            lib->OnInit(lib);
        } catch (const std::exception &e) {
            const QString message = QString::fromUtf8(e.what());
            log(lib->Name + QStringLiteral(": ") + message);
            // An exception without a text is logged but not shown to the user.
            if (!message.isEmpty())
                ErrRaise(0, lib->Name, QStringLiteral("cannot_initialize_library"), message, {ttError});
        }
    }
    AfterInit();
}

void TKelLibraryList::BeforeInit()
{
    log(text("keludllreg.before_initializing_libraries", "Before initializing libraries..."));
    if (OnBeforeInit)
        OnBeforeInit(this);
}

void TKelLibraryList::AfterInit()
{
    // The late switches act once per start ("-open" would open its file twice).
    if (m_afterInitDone)
        return;
    // Set before the switches are handled, so one that leads back to InitPackages does not run
    // them again.
    m_afterInitDone = true;
    GoParameters();
}

QStringList TKelLibraryList::listedNames() const
{
    // A plug-in of another directory keeps its path: the next start looks in Directory only.
    const QString home = QFileInfo(ToLocalPath(Directory)).canonicalFilePath();
    QStringList names;
    QStringList loaded;
    for (const auto &lib : m_items) {
        // Both directories are compared in canonical form, so a plug-in reached through a symbolic
        // link to the add-in directory is still listed by its plain name.
        const QString from = lib->FileName.isEmpty() ? QString() : QFileInfo(lib->FileName).canonicalPath();
        names.append(from.isEmpty() || from == home ? lib->Name
                                                    : QFileInfo(lib->FileName).absoluteFilePath());
        loaded.append(lib->Name);
    }
    // A missing entry is kept unless the same file name has been loaded from elsewhere:
    // "/old/x.so" is dropped once "x.so" is loaded, and otherwise goes to the end.
    for (const QString &missing : m_missing) {
        if (!names.contains(missing, Qt::CaseInsensitive) &&
            !loaded.contains(ExtractFileName(ToLocalPath(missing)), Qt::CaseInsensitive))
            names.append(missing);
    }
    return names;
}

void TKelLibraryList::SaveList(TIniFile &aIni)
{
    const QStringList names = listedNames();
    QStringList lines;
    for (int i = 0; i < names.size(); ++i)
        lines.append(QStringLiteral("App-") + LeadingZero(i + 1, 2) + u'=' + names[i]);
    // The lines are built in the "key=value" form the section was read in, such as "App-01=x.so",
    // so an unchanged list leaves the file untouched.
    if (m_storedNames && *m_storedNames == lines)
        return;
    try {
        // The old keys are removed first: when three names shrink to two, "App-03" would otherwise
        // stay and be loaded at the next start. A key that cannot be deleted does not stop the
        // others.
        for (const QString &key : aIni.ReadSection(librarySection)) {
            try {
                aIni.DeleteKey(librarySection, key);
            } catch (...) {
            }
        }
    } catch (...) {
    }
    for (int i = 0; i < names.size(); ++i) {
        try {
            aIni.WriteString(QStringLiteral("LIBRARY"), QStringLiteral("App-") + LeadingZero(i + 1, 2),
                             names[i]);
        } catch (...) {
        }
    }
    m_storedNames = lines;
}

void TKelLibraryList::AddProject(TKelListObject *aList, const QString &aCaption)
{
    log(Format(text("keludllreg.add_project_library__s", "Add Project Library %s..."), {aCaption}));
    Projects.AddProject(aList, aCaption);
}

TMavField *TKelLibraryList::GetSetting(const QString &aName)
{
    // Splits at the first dot and cuts the library's name the same way, both without regard to
    // case: "Demo.Path" finds field "path" of the library "demo.so".
    const int dot = aName.indexOf(u'.');
    const QString libPart = (dot >= 0 ? aName.left(dot) : aName).toLower();
    const QString fieldPart = (dot >= 0 ? aName.mid(dot + 1, 255) : QString()).toLower();
    for (const auto &lib : m_items) {
        const int libDot = lib->Name.indexOf(u'.');
        if ((libDot >= 0 ? lib->Name.left(libDot) : lib->Name).toLower() != libPart)
            continue;
        // The first library of that name decides, even when it has no settings; a later one is not
        // tried. The field is looked up in its first setting item only.
        if (lib->SettingCount() == 0)
            return nullptr;
        return lib->GetSetting(0)->GetFBN(fieldPart);
    }
    return nullptr;
}

TKelLibrary *TKelLibraryList::GetLibrary(int i) const
{
    return itemAt(m_items, i);
}

void TKelLibraryList::SetLibrary(int i, TKelLibrary *aLib)
{
    // Called for its bounds check alone; a bad index raises EListError before the list is touched.
    itemAt(m_items, i);
    auto it = std::find_if(m_items.begin(), m_items.end(), [&](const auto &p) { return p.get() == aLib; });
    if (it == m_items.end())
        return;
    std::unique_ptr<TKelLibrary> owned = std::move(*it);
    m_items.erase(it);
    // Moves a library to place i, counted after it has been taken out: in A, B, C, moving A to 2
    // leaves B, C and gives B, C, A. A library that is not in the list is ignored above.
    m_items.insert(m_items.begin() + std::min<size_t>(size_t(i), m_items.size()), std::move(owned));
}

void TKelLibraryList::DeleteLib(int i)
{
    itemAt(m_items, i);
    m_items.erase(m_items.begin() + i);
}

// Matches case exactly, unlike AddExeLibrary, which treats names that differ only in case as one
// library.
TKelLibrary *TKelLibraryList::GetLibByName(const QString &aName) const
{
    for (const auto &lib : m_items) {
        if (lib->Name == aName)
            return lib.get();
    }
    return nullptr;
}

int TKelLibraryList::GetViewImageIndex(quint16 aType) const
{
    for (const auto &lib : m_items) {
        for (int i = 0; i < lib->ViewCount(); ++i) {
            if (lib->GetView(i)->TypeObject == aType)
                return lib->GetView(i)->ImageIndex;
        }
    }
    return -1;
}

// Compares the name as given, without the lower-casing CreateCommon does, so callers pass it as
// the method spells it.
TKelLibrary *TKelLibraryList::LibraryByMethodName(const QString &aName) const
{
    for (const auto &lib : m_items) {
        for (int i = 0; i < lib->MethodCount(); ++i) {
            if (lib->GetMethod(i)->Name == aName)
                return lib.get();
        }
    }
    return nullptr;
}

TKelLibrary *TKelLibraryList::AddExeLibrary(const QString &aName)
{
    for (const auto &lib : m_items) {
        if (lib->Name.toLower() == aName.toLower())
            return lib.get();
    }
    // Handle 0 marks a library linked into the program, so GetVersion does not look for a file.
    // OnLoadLibrary is called before the settings are collected, so methods it adds get their
    // setting items too.
    TKelLibrary *lib = libraryFor(0, ExtractFileName(ToLocalPath(aName)));
    if (OnLoadLibrary)
        OnLoadLibrary(aName, lib);
    collectSettings(lib);
    lib->GetVersion();
    return lib;
}

// --- registration ---

void DoneLibrary()
{
    // The global is null before the list is freed at the end of the scope, so code run by the
    // destructors no longer finds the registry through it. A second call does nothing.
    std::unique_ptr<TKelLibraryList> owned(LibraryList);
    LibraryList = nullptr;
}

void RegisterMethodClass(const TKelMethodClass &aClass, TKelHandle aHandle, const QString &aName)
{
    TKelLibrary *lib = LibraryList->libraryFor(aHandle, aName);
    std::unique_ptr<TKelMethod> method = aClass();
    // Set already here, before AddMethod sets it again, so the method knows its library from the
    // moment it is made.
    method->Library = lib;
    lib->AddMethod(std::move(method));
}

void RegisterViewClass(const TKelViewClass &aClass, TKelHandle aHandle, const QString &aName)
{
    TKelLibrary *lib = LibraryList->libraryFor(aHandle, aName);
    std::unique_ptr<TKelView> view = aClass();
    // A bitmap that holds a picture is preferred to the icon. The view remembers the place of its
    // image in the shared list: the fourth image gets index 3. A view without either leaves its
    // ImageIndex alone.
    const QIcon image = view->Bitmap && !view->Bitmap->isNull() ? QIcon(*view->Bitmap) : view->Icon;
    if (!image.isNull()) {
        LibraryList->Images.append(image);
        view->ImageIndex = int(LibraryList->Images.size()) - 1;
    }
    lib->AddViewer(std::move(view));
}

void RegisterActionClass(const TKelActionClass &aClass, TKelHandle aHandle, const QString &aName)
{
    LibraryList->libraryFor(aHandle, aName)->AddAction(aClass());
}

// Only notes the function and its module; nothing is registered until RunRegistration calls it, so
// a module can do this while it is still loading.
void KelPackageRegistrar(const char *aName, TKelRegisterProc aProc)
{
    registrations().push_back({QString::fromUtf8(aName), aProc, moduleOf(aProc)});
}

// Registers an add-in linked into the program, with handle 0. A second call answers the library
// already there. A function that registers nothing under the name still yields a library, made by
// AddExeLibrary.
TKelLibrary *KelRegisterPackage(const QString &aName, TKelRegisterProc aProc)
{
    if (TKelLibrary *lib = LibraryList->GetLibByName(aName))
        return lib;
    const int countBefore = LibraryList->Count();
    TKelLibrary *lib = LibraryList->RunRegistration(aName, aProc, 0);
    if (!lib)
        return LibraryList->AddExeLibrary(aName);
    lib->Order = LibraryList->Count();
    if (LibraryList->OnLoadLibrary)
        LibraryList->OnLoadLibrary(aName, lib);
    // Covers each library the register function added, not just the one named, as AddLibrary does
    // for plug-ins.
    for (int i = countBefore; i < LibraryList->Count(); ++i) {
        TKelLibrary *added = LibraryList->GetLibrary(i);
        for (int m = 0; m < added->MethodCount(); ++m) {
            if (TKelLibSettingItem *item = added->GetMethod(m)->CreateSettingItems())
                added->AddSetting(std::unique_ptr<TKelLibSettingItem>(item));
        }
    }
    lib->GetVersion();
    return lib;
}

// Finds the function a linked module handed over under exactly this name; null when none did.
TKelLibrary *KelRegisterLinkedPackage(const QString &aName)
{
    for (const Registration &r : registrations()) {
        if (r.Name == aName)
            return KelRegisterPackage(r.Name, r.Proc);
    }
    return nullptr;
}
