// Unit kelfmain: the main window, its start-up and its shutdown.
#include "kelfmain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QSplitter>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QThread>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "codes.h"
#include "inifile.h"
#include "kelcoretypes.h"
#include "kelfabout.h"
#include "kelfaddinlist.h"
#include "kelflibsettings.h"
#include "kelflog.h"
#include "kelfsetting.h"
#include "kelfthanks.h"
#include "kelftreelist.h"
#include "kelfview.h"
#include "keludllreg.h"
#include "keluglobal.h"
#include "kelulibsetting.h"
#include "keluservices.h"
#include "keluwinmanag.h"
#include "rtl.h"
#include "rtluser.h"
#include "tbmodal.h"
#include "uscreen.h"

QPointer<TFrmMain> FrmMain;
TKelWinManag *Wins = nullptr;

// The project window of the shell.
std::function<TFrm1Object *(QWidget *)> NewProjectWindowHook = [](QWidget *aOwner) -> TFrm1Object * {
    FrmTreeList = new TFrmTreeList(aOwner); // owned by the main window
    return FrmTreeList;
};
std::function<void(TFrm1Object *, TKelListObject *)> SetProjectTreeHook = [](TFrm1Object *aWindow,
                                                                             TKelListObject *aList) {
    if (auto *tree = qobject_cast<TFrmTreeList *>(aWindow))
        tree->SetTreeCtrl(aList);
    else
        delete aList; // no window took it
};
std::function<void()> RegisterLinkedPackagesHook;

const char *TFrmMain::HomePageUrl = "https://www.kelbase.cz/";
const char *TFrmMain::NewsPageUrl = "https://www.kelbase.cz/news";

namespace
{

// The text of a language key, or the form's own text while no language file has it.
QString textOr(const QString &aKey, const QString &aDefault)
{
    const QString text = Properties && Properties->Language ? Properties->Language->GetText(aKey) : QString();
    return text.isEmpty() ? aDefault : text;
}

// The busy cursor shows on the application's screen once the main window exists (set then, not
// when the library loads: the cursor is another library's global, made in an order of its own).
void showBusyCursorOnScreen()
{
    if (!TbCursor.Screen)
        TbCursor.Screen = [](Qt::CursorShape aShape) {
            if (!QGuiApplication::instance())
                return;
            if (aShape == Qt::ArrowCursor) {
                while (QGuiApplication::overrideCursor())
                    QGuiApplication::restoreOverrideCursor();
            } else if (QGuiApplication::overrideCursor()) {
                QGuiApplication::changeOverrideCursor(QCursor(aShape));
            } else {
                QGuiApplication::setOverrideCursor(QCursor(aShape));
            }
        };
}

// Ends the message loop once it runs: events handled before it (the first pages being made
// when the main window is shown) pass the request on to it.
void exitOnceTheLoopRuns()
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            if (QThread::currentThread()->loopLevel() == 0)
                exitOnceTheLoopRuns();
            else
                QCoreApplication::exit(0);
        },
        Qt::QueuedConnection);
}

} // namespace

std::function<bool(const QString &)> ConfirmHook = [](const QString &aText) {
    return QMessageBox::question(TbDialogOwner(), QStringLiteral("Kelbase"), aText,
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
};

// TKelApplication ---------------------------------------------------------------------------------

TKelApplication::TKelApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool TKelApplication::notify(QObject *aReceiver, QEvent *aEvent)
{
    try {
        return QApplication::notify(aReceiver, aEvent);
    } catch (const EAbort &) {
    } catch (const Exception &e) {
        // What escaped a handler ended its command: an error, as the window's title says.
        ErrRaise(0, QStringLiteral("Kelbase"), QStringLiteral("Default"), e.Message(), {ttError});
    } catch (const std::exception &e) {
        ErrRaise(0, QStringLiteral("Kelbase"), QStringLiteral("Default"), QString::fromLocal8Bit(e.what()),
                 {ttError});
    }
    return false;
}

// The temporary directory ------------------------------------------------------------------------

QString TemporaryDirectoryToEmpty(const QString &aSetting)
{
    const QString local = ToLocalPath(aSetting.trimmed());
    if (local.isEmpty())
        return QString();
    const QFileInfo info(local);
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty() || !info.isDir())
        return QString();
    if (QDir(canonical).isRoot() || canonical == QFileInfo(QDir::homePath()).canonicalFilePath())
        return QString();
    return IncludeTrailingPathDelimiter(canonical);
}

// TFrmMain ---------------------------------------------------------------------------------------

TFrmMain::TFrmMain(QWidget *aOwner) : TFrmLanguage(aOwner, Qt::Window)
{
    FrmMain = this;
    showBusyCursorOnScreen();
    m_wins = std::make_unique<TKelWinManag>();
    Wins = m_wins.get();
    GetProperties();
    Properties->Application = QCoreApplication::instance();
    auto ini = std::make_unique<TIniFile>(Properties->GetConfigFile());

    buildForm();
    TranslateForm();

    m_error = std::make_unique<TKelErrorObject>();
    kelError = m_error.get();
    kelError->SetFileName(Properties->AppDir + QLatin1String("Kelbase.err"));
    loadPlacement(*ini);

    FrmLog = new TFrmLog(this);
    Wins->Add(FrmLog);
    const QString logFile = ToLocalPath(Properties->GetSetting(QStringLiteral("log_filename")));
    if (!logFile.isEmpty() && QFileInfo::exists(logFile))
        FrmLog->LoadLogFile(logFile);
    KelDockBeside(pLog, FrmLog, alBottom, nullptr);
    // A closed log leaves no empty band, and the System menu brings it back.
    if (auto *dock = qobject_cast<QDockWidget *>(FrmLog->parentWidget())) {
        dock->setObjectName(QStringLiteral("FrmLogDock"));
        QAction *show = dock->toggleViewAction();
        show->setObjectName(QStringLiteral("actShowLog"));
        mSystem->insertAction(actExit, show);
        // The band, not the window: the dock is hidden too while the window closes and is freed.
        const QPointer<QWidget> band(pLog);
        connect(show, &QAction::toggled, dock, [band, dock](bool aShown) {
            if (!band || !band->window()->isVisible())
                return;
            // told before the dock itself shows or hides
            const QList<QDockWidget *> docks = band->findChildren<QDockWidget *>();
            band->setVisible(aShown ||
                             std::any_of(docks.begin(), docks.end(), [dock](const QDockWidget *aDock) {
                                 return aDock != dock && !aDock->isHidden();
                             }));
        });
    }
    Properties->OnAddToLog = [](const QString &aText) {
        if (FrmLog)
            FrmLog->AddToLog(aText);
    };

    // A closed window leaves the window list; it is freed with the main window.
    RemoveFromWinsHook = [](QWidget *aForm) {
        if (Wins)
            Wins->Remove(aForm);
    };

    const QString packages =
        ToLocalPath(Properties->GetSetting(QStringLiteral("package_directory")).trimmed());
    LibraryList->Directory = IncludeTrailingPathDelimiter(packages.isEmpty() ? Properties->AppDir : packages);
    QPixmap blank(16, 16);
    blank.fill(Qt::transparent);
    LibraryList->Images.append(blank);

    if (FrmAbout)
        LibraryList->OnLoadLibrary = [](const QString &aPackage, TKelLibrary *aLib) {
            if (FrmAbout)
                FrmAbout->evntLoading(aPackage, aLib);
        };
    LibraryList->OnAddProject = [this](TKelListObject *aList, const QString &aCaption) {
        CreateWin(aList, aCaption);
        // The add-in publishes a project just before its window: the connections are the one
        // a first start shows.
        const TKelProjectList &projects = LibraryList->Projects;
        if (projects.Count() > 0 && projects.Item(projects.Count() - 1)->Name == QLatin1String("connections"))
            m_connectionsPage = PC->count() - 1;
    };

    if (RegisterLinkedPackagesHook) {
        // The add-ins are part of the program: nothing is loaded, section "Library" is not read.
        RegisterLinkedPackagesHook();
        LibraryList->OnLoadLibrary = nullptr;
        LibraryList->InitPackages();
    } else {
        const QString first =
            ini->ReadString(QStringLiteral("Library"), QStringLiteral("App-01"), QString()).trimmed();
        if (!first.isEmpty())
            LibraryList->LoadPackages();
        LibraryList->OnLoadLibrary = nullptr;
        if (first.isEmpty())
            LibraryList->LoadAll(QStringLiteral("kel*.so"));
    }

    if (FrmAbout) {
        FrmAbout->close(); // frees itself
        FrmAbout = nullptr;
    }
    // The first start (no page stored yet) shows the connections; later ones the page left.
    const bool pageStored = ini->ValueExists(QStringLiteral("SETTINGS"), QStringLiteral("lstpage"));
    ini.reset();

    if (Properties->HasExit) {
        m_exitRequested = true;
        // exit, not quit: quit would close every window, and closing runs no shutdown here.
        exitOnceTheLoopRuns();
    }

    const int page = pageStored || m_connectionsPage < 0
                         ? Properties->GetSettingInt(QStringLiteral("lstpage"))
                         : m_connectionsPage;
    if (page >= 0 && page < PC->count())
        PC->setCurrentIndex(page);
}

TFrmMain::~TFrmMain()
{
    // The project windows log through the settings and keep objects of the add-ins: they go
    // first, while both still exist.
    freeProjectWindows();
    if (LibraryList && !m_shutdownDone) {
        // "-exit" (or a main window freed without closing): the configuration stays as it was.
        if (Properties)
            Properties->CanSave = false;
        try {
            DoneLibrary();
        } catch (const Exception &) {
        }
        LibraryList = new TKelLibraryList(); // the registry exists as long as keladdin does
    }
    if (Properties)
        Properties->OnAddToLog = nullptr;
    RemoveFromWinsHook = nullptr;
    delete FrmLog.data();
    delete FrmError;
    if (kelError == m_error.get())
        kelError = nullptr;
    m_error.reset();
    Wins = nullptr;
    m_wins.reset();
    DoneProperties();
    if (FrmMain == this)
        FrmMain = nullptr;
}

void TFrmMain::buildForm()
{
    setObjectName(QStringLiteral("FrmMain"));
    setWindowTitle(QStringLiteral("Kelbasedesk"));
    resize(696, 480);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    layout->setMenuBar(MainMenu1);

    Splitter1 = new QSplitter(Qt::Vertical, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(5);
    Splitter1->setChildrenCollapsible(false);
    layout->addWidget(Splitter1);

    PC = new QTabWidget(Splitter1);
    PC->setObjectName(QStringLiteral("PC"));
    PC->setTabPosition(QTabWidget::West);
    PC->setDocumentMode(true);
    QFont bold = PC->font();
    bold.setBold(true);
    PC->tabBar()->setFont(bold);

    pLog = new QMainWindow(Splitter1);
    pLog->setWindowFlags(Qt::Widget); // a panel, not a window of its own
    pLog->setObjectName(QStringLiteral("pLog"));
    pLog->setDockNestingEnabled(true);
    Splitter1->addWidget(PC);
    Splitter1->addWidget(pLog);
    pLog->show();
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setSizes({480 - 82, 82});

    auto action = [this](QAction *&aAction, const char *aName, const QString &aCaption,
                         void (TFrmMain::*aSlot)()) {
        aAction = new QAction(aCaption, this);
        aAction->setObjectName(QLatin1String(aName));
        connect(aAction, &QAction::triggered, this, aSlot);
    };
    action(actSettings, "actSettings", QStringLiteral("Properties..."), &TFrmMain::actSettingsExecute);
    action(actAddin, "actAddin", QStringLiteral("Addin Packages..."), &TFrmMain::actAddinExecute);
    action(actLibSetting, "actLibSetting", QStringLiteral("Library Settings..."),
           &TFrmMain::actLibSettingExecute);
    actExit = new QAction(QStringLiteral("Exit"), this);
    actExit->setObjectName(QStringLiteral("actExit"));
    connect(actExit, &QAction::triggered, this, &QWidget::close);
    action(actBDE, "actBDE", QStringLiteral("BDE Administrator"), &TFrmMain::actBDEExecute);
    action(actODBC, "actODBC", QStringLiteral("ODBC"), &TFrmMain::actODBCExecute);
    action(actControlPanel, "actControlPanel", QStringLiteral("Control Panel"),
           &TFrmMain::actControlPanelExecute);
    action(actHelp, "actHelp", KelTextOr(QStringLiteral("FrmMain.actHelp.text"), QStringLiteral("Nápověda")),
           &TFrmMain::actHelpExecute);
    action(actTopics, "actTopics",
           KelTextOr(QStringLiteral("FrmMain.actTopics.text"), QStringLiteral("Rejstřík")),
           &TFrmMain::actTopicsExecute);
    action(actAbout, "actAbout", QStringLiteral("About..."), &TFrmMain::actAboutExecute);
    action(actThanks, "actThanks",
           KelTextOr(QStringLiteral("FrmMain.actThanks.text"), QStringLiteral("Poděkování...")),
           &TFrmMain::actThanksExecute);
    action(actURLHome, "actURLHome", QStringLiteral("Home Page"), &TFrmMain::actURLHomeExecute);
    action(actURLNews, "actURLNews", QStringLiteral("What is news"), &TFrmMain::actURLNewsExecute);
    action(actNew, "actNew", QStringLiteral("New window"), &TFrmMain::actNewExecute);
    actNew->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    actNew->setShortcutContext(Qt::WindowShortcut);
    addAction(actNew); // no menu entry: the shortcut alone

    mSystem = MainMenu1->addMenu(QStringLiteral("System"));
    mSystem->setObjectName(QStringLiteral("mSystem"));
    mSystem->addAction(actSettings);
    mSystem->addAction(actAddin);
    mSystem->addAction(actLibSetting);
    mSystem->addSeparator();
    mSystem->addAction(actExit);
    mDbTools = MainMenu1->addMenu(QStringLiteral("dbTools"));
    mDbTools->setObjectName(QStringLiteral("mDbTools"));
    mDbTools->addAction(actBDE);
    mDbTools->addAction(actODBC);
    mDbTools->addSeparator();
    mDbTools->addAction(actControlPanel);
    mHelp = MainMenu1->addMenu(QStringLiteral("Help"));
    mHelp->setObjectName(QStringLiteral("mHelp"));
    mHelp->addAction(actHelp);
    mHelp->addAction(actTopics);
    mHelp->addSeparator();
    mHelp->addAction(actAbout);
    mHelp->addAction(actThanks);
    mHelp->addSeparator();
    mHelp->addAction(actURLHome);
    mHelp->addAction(actURLNews);
}

void TFrmMain::loadPlacement(TIniFile &aIni)
{
    const QString section = QStringLiteral("MAIN");
    if (!aIni.ValueExists(section, QStringLiteral("Width")))
        return;
    QRect rect(aIni.ReadInteger(section, QStringLiteral("Left"), x()),
               aIni.ReadInteger(section, QStringLiteral("Top"), y()),
               aIni.ReadInteger(section, QStringLiteral("Width"), width()),
               aIni.ReadInteger(section, QStringLiteral("Height"), height()));
    if (rect.width() < 100 || rect.height() < 100)
        return;
    // A placement from another screen layout is pulled back onto the screen.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect avail = screen->availableGeometry();
        if (!avail.intersects(rect))
            rect.moveTopLeft(avail.topLeft());
    }
    // The stored rectangle is the window's inside, without the frame, as storePlacement takes
    // it: placed the same way, the window comes back where it was (move() would place the
    // frame there and shift the window down by its title bar at every start).
    setGeometry(rect);
    if (aIni.ReadInteger(section, QStringLiteral("State"), 0) == 2)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void TFrmMain::storePlacement()
{
    TIniFile ini(Properties->GetConfigFile());
    const QString section = QStringLiteral("MAIN");
    // The inside of the window, without the frame, as loadPlacement places it.
    const QRect rect = isMaximized() ? normalGeometry() : geometry();
    ini.BeginUpdate();
    ini.WriteInteger(section, QStringLiteral("Left"), rect.x());
    ini.WriteInteger(section, QStringLiteral("Top"), rect.y());
    ini.WriteInteger(section, QStringLiteral("Width"), rect.width());
    ini.WriteInteger(section, QStringLiteral("Height"), rect.height());
    ini.WriteInteger(section, QStringLiteral("State"), isMaximized() ? 2 : 0);
    ini.EndUpdate();
}

bool TFrmMain::PCDockOver(const QObject *aSource)
{
    return TFrm1Object::CanDock(aSource);
}

void TFrmMain::DockIntoPC(TFrm1Object *aWindow, const QString &aCaption)
{
    aWindow->setWindowTitle(aCaption);
    const int index = PC->addTab(aWindow, aCaption);
    connect(aWindow, &QWidget::windowTitleChanged, PC,
            [this, window = QPointer<TFrm1Object>(aWindow)](const QString &aTitle) {
                if (window)
                    PC->setTabText(PC->indexOf(window), aTitle);
            });
    aWindow->show();
    PC->setCurrentIndex(index);
}

void TFrmMain::CreateWin(TKelListObject *aList, const QString &aCaption)
{
    if (!NewProjectWindowHook) {
        KelLogLine(Format(QStringLiteral("No project window for %s"), {aCaption}));
        return;
    }
    TFrm1Object *window = NewProjectWindowHook(this);
    Wins->Add(window);
    kelError->OnError = [this](const QString &aMessage, TSetKelRaiseType aKelRaise) {
        ObjRaise(aMessage, aKelRaise);
    };
    DockIntoPC(window, aCaption);
    if (SetProjectTreeHook)
        SetProjectTreeHook(window, aList);
}

void TFrmMain::ObjRaise(const QString &aMessage, TSetKelRaiseType aKelRaise)
{
    if (!FrmError)
        FrmError = new TFrmError(this);
    // In front of a modal dialog that is open, so that it can be read and closed.
    TbShowInFront(FrmError, this);
    FrmError->AddError(aMessage, aKelRaise);
    Properties->WriteToLog(aMessage);
}

void TFrmMain::closeEvent(QCloseEvent *aEvent)
{
    if (!m_exitRequested && !m_shutdownDone) {
        // What is still being typed (a description left for the menu, which keeps the edit
        // open) goes to its field first, as leaving the editor does: the questions below, and
        // the saves they lead to, know of it. The leave is told to the editor itself: the
        // window may not be the active one now, and then no focus moves.
        QPointer<QWidget> typing = QApplication::focusWidget();
        if (!typing)
            typing = focusWidget();
        if (typing) {
            QFocusEvent leave(QEvent::FocusOut, Qt::OtherFocusReason);
            QCoreApplication::sendEvent(typing, &leave);
        }
        // Every window is asked before anything closes: a Cancel (or a failed save) stops the
        // exit and leaves every window as it was.
        if (!Wins->CloseAll()) {
            if (typing) {
                QFocusEvent back(QEvent::FocusIn, Qt::OtherFocusReason);
                QCoreApplication::sendEvent(typing, &back);
            }
            aEvent->ignore();
            return;
        }
        for (int i = 0; i < Wins->Count(); ++i)
            if (auto *window = qobject_cast<TFrm1Object *>(Wins->GetForm(i)))
                window->CloseAgreed = true;
        FormClose();
    }
    TFrmLanguage::closeEvent(aEvent);
}

void TFrmMain::FormClose()
{
    if (m_shutdownDone)
        return;
    m_shutdownDone = true;
    Properties->SetSetting(QStringLiteral("lstpage"), QString::number(PC->currentIndex()));
    storePlacement();
    // A window behind another tab is not brought up (its pages made) only to be closed.
    PC->hide();
    Wins->FreeAll();
    ErrTry();
    Properties->Save();
    // The error window closes with the program: a settings file not written is told in a box.
    if (ErrExcept() && kelError)
        KelShowMessage(kelError->GetError());
    emptyTemporaryDirectory();
    // The project windows hold objects of the add-ins: they go before the registry does.
    freeProjectWindows();
    try {
        DoneLibrary();
    } catch (const Exception &e) {
        ErrRaise(0, QStringLiteral("Kelbase"), QStringLiteral("Default"), e.Message(), {});
    } catch (const std::exception &e) {
        ErrRaise(0, QStringLiteral("Kelbase"), QStringLiteral("Default"), QString::fromLocal8Bit(e.what()),
                 {});
    }
    LibraryList = new TKelLibraryList(); // the registry exists as long as keladdin does
}

void TFrmMain::emptyTemporaryDirectory()
{
    const QString setting = Properties->GetSetting(QStringLiteral("temporaly_directory"));
    if (Properties->GetSettingInt(QStringLiteral("temporaly_delete_on_exit")) != 1)
        return;
    const QString dir = TemporaryDirectoryToEmpty(setting);
    if (dir.isEmpty()) {
        if (!setting.trimmed().isEmpty() && QFileInfo(ToLocalPath(setting.trimmed())).isDir())
            Properties->WriteToLog(
                Format(QStringLiteral("Temporary directory %s is not emptied"), {setting}));
        return;
    }
    const QStringList entries =
        QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (entries.isEmpty())
        return;
    if (Properties->GetSettingInt(QStringLiteral("temporaly_confirm_delete")) == 1 &&
        !(ConfirmHook && ConfirmHook(textOr(QStringLiteral("kelfmain.delete_temporaly_directory_"),
                                            QStringLiteral("Delete temporaly directory?")))))
        return;
    try {
        // "*.*" meant every file on the platform the setting comes from.
        EmptyDirectory(dir, QStringLiteral("*"));
    } catch (const Exception &e) {
        Properties->WriteToLog(e.Message());
    }
}

void TFrmMain::freeProjectWindows()
{
    // The page control would show the next window (and make its pages) as each one goes.
    PC->hide();
    QList<QPointer<QWidget>> windows;
    for (int i = 0; i < PC->count(); ++i)
        windows.append(PC->widget(i));
    if (m_wins)
        for (int i = 0; i < m_wins->Count(); ++i)
            if (QWidget *form = m_wins->GetForm(i); form && form != FrmLog)
                windows.append(form);
    for (const QPointer<QWidget> &window : windows) {
        if (!window)
            continue;
        if (m_wins)
            m_wins->Remove(window);
        delete window.data();
    }
}

void TFrmMain::actSettingsExecute()
{
    FrmSetting = new TFrmSetting(this);
    FrmSetting->SetControler(Properties);
    QPointer<TFrmSetting> form = FrmSetting.data();
    TModalResult result = mrNone;
    KelShowModal(form, result);
    delete form.data();
}

void TFrmMain::actAddinExecute()
{
    ShowAddinModules();
}

void TFrmMain::actLibSettingExecute()
{
    // The hourglass stays while the dialog is open.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    TKelLibSettingList list(nullptr);
    std::vector<TKelLibSettingItem *> items;
    for (int l = 0; l < LibraryList->Count(); ++l) {
        TKelLibrary *lib = LibraryList->GetLibrary(l);
        for (int i = 0; i < lib->SettingCount(); ++i) {
            TKelLibSettingItem *item = lib->GetSetting(i);
            item->BeginEdit();
            list.AddReference(item);
            items.push_back(item);
        }
    }
    QPointer<TFrmLibrarySettings> dialog = new TFrmLibrarySettings(this);
    dialog->SetSettingList(&list);
    const TModalResult result = dialog->ShowModal();
    // The pages leave their items before the items are applied or reverted.
    delete dialog.data();
    for (TKelLibSettingItem *item : items) {
        if (result == mrOk)
            item->ApplyEdit();
        else
            item->RevertEdit();
    }
    QGuiApplication::restoreOverrideCursor();
}

void TFrmMain::openHelpPage(const QString &aFile)
{
    const QString page = ProgramDir() + QLatin1String("Help/") + aFile;
    // A page the program was installed without is said, not passed to a browser that fails quietly.
    if (!QFileInfo(page).isFile()) {
        KelShowMessage(Format(KelTextOr(QStringLiteral("kelfmain.help_page_missing"),
                                        QStringLiteral("The help page %s is not installed.")),
                              {page}));
        return;
    }
    if (OpenUrlHook)
        OpenUrlHook(QUrl::fromLocalFile(page));
}

void TFrmMain::actBDEExecute()
{
    actODBCExecute();
}

void TFrmMain::actODBCExecute()
{
    const QString file = QDir::homePath() + QLatin1String("/.odbc.ini");
    QFile odbc(file);
    // A new one is the user's alone: a data source may hold a password.
    if (!odbc.exists() && odbc.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        odbc.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    odbc.close();
    if (OpenUrlHook)
        OpenUrlHook(QUrl::fromLocalFile(file));
}

void TFrmMain::actControlPanelExecute()
{
    for (const char *name : {"gnome-control-center", "systemsettings", "xfce4-settings-manager"}) {
        const QString program = QStandardPaths::findExecutable(QLatin1String(name));
        if (!program.isEmpty()) {
            QProcess::startDetached(program, {});
            return;
        }
    }
}

void TFrmMain::actHelpExecute()
{
    openHelpPage(QStringLiteral("index.html"));
}

void TFrmMain::actTopicsExecute()
{
    openHelpPage(QStringLiteral("topics.html"));
}

void TFrmMain::actAboutExecute()
{
    QPointer<TFrmAbout> about = new TFrmAbout(nullptr);
    FrmAbout = about;
    about->OpenedFromMenu = true;
    TModalResult result = mrNone;
    KelShowModal(about, result);
    delete about.data();
    FrmAbout = nullptr;
}

void TFrmMain::actThanksExecute()
{
    QPointer<TFrmThanks> thanks = new TFrmThanks(nullptr);
    FrmThanks = thanks;
    TModalResult result = mrNone;
    KelShowModal(thanks, result);
    delete thanks.data();
    FrmThanks = nullptr;
}

void TFrmMain::actURLHomeExecute()
{
    if (OpenUrlHook)
        OpenUrlHook(QUrl(QLatin1String(HomePageUrl)));
}

void TFrmMain::actURLNewsExecute()
{
    if (OpenUrlHook)
        OpenUrlHook(QUrl(QLatin1String(NewsPageUrl)));
}

void TFrmMain::actNewExecute()
{
    if (!NewProjectWindowHook)
        return;
    TFrm1Object *window = NewProjectWindowHook(this);
    Wins->Add(window);
    DockIntoPC(window, textOr(QStringLiteral("Projects.Caption"), QStringLiteral("Projects")));
    auto list = std::make_unique<TKelListObject>(nullptr);
    list->ID = 2;
    list->TypeObject = KelCoreType::ConnectList;
    try {
        list->Load();
    } catch (const Exception &e) {
        // Without the Lite add-in nothing can load the connections: the window stays empty.
        ErrRaise(0, QStringLiteral("Kelbase"), QStringLiteral("Default"), e.Message(), {ttError});
    }
    if (SetProjectTreeHook)
        SetProjectTreeHook(window, list.release()); // the window owns its root
}
