// Unit kelfmain: TFrmMain, the program's main window and the owner of the start-up and shutdown
// sequences. It creates the core's global services, docks the log window, loads and initialises
// the plug-ins and opens their project windows; closing it stores the state, closes every window,
// saves the settings, empties the temporary directory and frees the add-in registry.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "kelflangform.h"
#include "keluerror.h"

class QAction;
class QCloseEvent;
class QMainWindow;
class QMenu;
class QMenuBar;
class QSplitter;
class QTabWidget;
class TFrm1Object;
class TIniFile;
class TKelListObject;
class TKelWinManag;

// How the main window makes a project window and hands it its root list: the program's project
// window is TFrmTreeList (SetTreeCtrl); tests put windows of their own here. The window is owned
// by aOwner; it owns the list it is given.
extern std::function<TFrm1Object *(QWidget *aOwner)> NewProjectWindowHook;
extern std::function<void(TFrm1Object *aWindow, TKelListObject *aList)> SetProjectTreeHook;

// Asks a Yes/No question; True for Yes. Tests replace it.
extern std::function<bool(const QString &aText)> ConfirmHook;

// The monolithic build: registers the add-ins linked into the program, in their load order. Set by
// the program block; the main window then initialises them in place of loading plug-in files.
extern std::function<void()> RegisterLinkedPackagesHook;

// The application object: no exception crosses the event loop. An abort stays silent; any other
// exception is reported through ErrRaise (module "Kelbase", key "Default").
class TKelApplication : public QApplication
{
    Q_OBJECT
public:
    TKelApplication(int &argc, char **argv);
    bool notify(QObject *aReceiver, QEvent *aEvent) override;
};

// The temporary directory that shutdown may empty: the setting's directory with a trailing
// separator, or the empty text when it must not be touched (no directory, the file-system root,
// the home directory, or no directory there).
QString TemporaryDirectoryToEmpty(const QString &aSetting);

class TFrmMain : public TFrmLanguage
{
    Q_OBJECT
public:
    // The start-up sequence: window list, settings, configuration, form, error object, placement,
    // log window, plug-in directory, blank image, callbacks, plug-ins loaded and initialised once,
    // splash closed, "-exit" honoured, the last active page restored.
    explicit TFrmMain(QWidget *aOwner = nullptr);
    // Frees the project windows and the log window first (they log through the settings), then
    // the error object and the settings. After "-exit" the registry is freed without writing the
    // configuration.
    ~TFrmMain() override;

    QMenuBar *MainMenu1 = nullptr;
    QMenu *mSystem = nullptr;
    QMenu *mDbTools = nullptr;
    QMenu *mHelp = nullptr;
    QSplitter *Splitter1 = nullptr;
    QTabWidget *PC = nullptr;    // one page per project window; tabs on the left
    QMainWindow *pLog = nullptr; // bottom panel in which the log window docks

    QAction *actSettings = nullptr;
    QAction *actAddin = nullptr;
    QAction *actLibSetting = nullptr;
    QAction *actExit = nullptr;
    QAction *actBDE = nullptr;
    QAction *actODBC = nullptr;
    QAction *actControlPanel = nullptr;
    QAction *actHelp = nullptr;
    QAction *actTopics = nullptr;
    QAction *actAbout = nullptr;
    QAction *actThanks = nullptr;
    QAction *actURLHome = nullptr;
    QAction *actURLNews = nullptr;
    QAction *actNew = nullptr;

    // The registry's project callback: a project window on the root, docked as a page of PC. The
    // first one also makes ObjRaise the error object's display.
    void CreateWin(TKelListObject *aList, const QString &aCaption);
    // The error object's display: the error window (made when needed) and the log.
    void ObjRaise(const QString &aMessage, TSetKelRaiseType aKelRaise);
    // The shutdown sequence; runs once. Closing the window runs it, except after "-exit", once
    // every listed window agreed to close (Wins->CloseAll): a refusal keeps the program running.
    void FormClose();
    bool ShutdownDone() const { return m_shutdownDone; }
    // True when "-exit" asked the application to end after start-up.
    bool ExitRequested() const { return m_exitRequested; }

    // Only a dockable window of the shell docks into PC or pLog.
    static bool PCDockOver(const QObject *aSource);
    static bool pLogDockOver(const QObject *aSource) { return PCDockOver(aSource); }
    // Docks a window as a new page of PC, showing it.
    void DockIntoPC(TFrm1Object *aWindow, const QString &aCaption);

    void actSettingsExecute();
    void actAddinExecute();
    void actLibSettingExecute();
    // BDE aliases are ODBC data sources here: both open the user's data-source file (made empty
    // when missing) with the desktop's opener.
    void actBDEExecute();
    void actODBCExecute();
    // The desktop's settings program, the first one installed; nothing without one. A program
    // that does not start is not reported.
    void actControlPanelExecute();
    void actHelpExecute();
    void actTopicsExecute();
    void actAboutExecute();
    void actThanksExecute();
    void actURLHomeExecute();
    void actURLNewsExecute();
    void actNewExecute();

    static const char *HomePageUrl;
    static const char *NewsPageUrl;

protected:
    void closeEvent(QCloseEvent *aEvent) override;

private:
    void buildForm();
    void loadPlacement(TIniFile &aIni);
    void storePlacement();
    void emptyTemporaryDirectory();
    // Frees the project windows (every window of PC and of the window list but the log).
    void freeProjectWindows();
    void openHelpPage(const QString &aFile);

    std::unique_ptr<TKelWinManag> m_wins;
    std::unique_ptr<TKelErrorObject> m_error;
    bool m_shutdownDone = false;
    bool m_exitRequested = false;
    int m_connectionsPage = -1; // the page of the connections project
};

extern QPointer<TFrmMain> FrmMain;
// The list of open windows: the log window and every project window; nil without a main window.
extern TKelWinManag *Wins;
