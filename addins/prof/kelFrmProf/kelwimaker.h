// The macro maker: a page of every project window that shows, as a tree, the macros of the macro
// library registered for the shown object's type, edits their script files in tabs with a
// completion list, and compiles, runs and single-steps them with breakpoints.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "kelfview.h"
#include "keludllreg.h"
#include "keluprocesor.h"

class QAction;
class QMenu;
class QPushButton;
class QSplitter;
class QTabBar;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class QsciScintilla;
class TKelActionStock;
class TKelCompletionPopup;
class TKelEditorItem;
class TKelListObject;
class TKelObjectScriptItem;
class TKelScriptReferenceList;

// One open tab: the macro it shows and whether its text was edited since the last save.
class TKelEditorItem
{
public:
    // aOwned: a macro opened from a file, freed with the tab.
    TKelEditorItem(TKelScriptMaker *aMacro, std::unique_ptr<TKelScriptMaker> aOwned = nullptr);
    ~TKelEditorItem();

    TKelScriptMaker *macro = nullptr;
    bool modified = false;
    std::function<void(TKelEditorItem *aSender)> OnChange;

    // The editor's whole text becomes the macro's source lines; marks the tab modified.
    void hndlChange(const QString &aText);
    // Writes the source lines to the macro's script file (TKelScriptMaker::SaveSource); EInOutError
    // when it cannot. The tab stays modified when the user kept the edit unsaved.
    TKelScriptMaker::TSourceSave Save();
    // The file macro freed with the tab, handed over (a running script is freed when it ends).
    std::unique_ptr<TKelScriptMaker> TakeOwned() { return std::move(m_owned); }

private:
    std::unique_ptr<TKelScriptMaker> m_owned;
};

// The tabs in tab order (owned): item i belongs to tab i.
class TKelEditorList
{
public:
    TKelEditorItem *FindMacro(const TKelScriptMaker *aMacro) const;
    // The tab whose macro's script file (placeholders expanded) is exactly this name.
    TKelEditorItem *FindMacroByFile(const QString &aFileName) const;
    int IndexMacro(const TKelScriptMaker *aMacro) const;
    TKelEditorItem *GetEditor(int i) const; // nil for a bad index
    int Count() const { return int(m_items.size()); }
    TKelEditorItem *Add(std::unique_ptr<TKelEditorItem> aItem);
    std::unique_ptr<TKelEditorItem> Take(int i);

private:
    std::vector<std::unique_ptr<TKelEditorItem>> m_items;
};

class TKelMakerItem : public TKelFViewer
{
    Q_OBJECT
public:
    explicit TKelMakerItem(QWidget *aOwner = nullptr);
    // Stops a script paused here and lets go of the macros' events.
    ~TKelMakerItem() override;

    QWidget *pMenu = nullptr;
    QPushButton *bAction = nullptr;
    QPushButton *bFile = nullptr;
    QPushButton *bMacro = nullptr;
    QSplitter *Splitter1 = nullptr;
    QTreeWidget *tvAction = nullptr;
    // The editor: nil until it is made (EnsureEditor).
    QToolBar *ToolBar1 = nullptr;
    QTabBar *Tabs = nullptr;
    QsciScintilla *eSource = nullptr;
    TKelCompletionPopup *scpDemo = nullptr;
    QMenu *pmActions = nullptr;
    QMenu *pmFile = nullptr;
    QMenu *pmMacro = nullptr;
    QAction *actAddFolder = nullptr;
    QAction *actAddScript = nullptr;
    QAction *actAddChildFolder = nullptr;
    QAction *actAddChildScript = nullptr;
    QAction *actEditMacro = nullptr;
    QAction *actDelete = nullptr;
    QAction *actEditor = nullptr;
    QAction *actSave = nullptr;
    QAction *actOpen = nullptr;
    QAction *actExecute = nullptr;
    QAction *actCompile = nullptr;
    QAction *actBreakPoint = nullptr;
    QAction *actStepOver = nullptr;
    QAction *actStepInto = nullptr;
    QAction *actReset = nullptr;
    QAction *actClose = nullptr;
    QAction *actSaveAll = nullptr;

    std::unique_ptr<TKelEditorList> EditorList;
    std::unique_ptr<TKelActionStock> Stock; // the Stock of the scripts run here

    // The tab marks, as tab data: bit 0 modified (Save image), bit 1 running (Run image).
    static constexpr int markModified = 1, markRunning = 2;

    // Makes the editor (tool bar, tabs, source and its completion list) when it is not made yet:
    // the page is made for every object a project window shows, mostly behind another tab.
    void EnsureEditor();
    void SetData(TKelObject *aObject) override;
    // With modified tabs asks "Save the changed macros?" with Yes, No and Cancel: Yes saves them
    // all and answers True only when every one was written; No answers True (the edits go when
    // the page is closed); Cancel or Esc answers False.
    bool HasClose() override;
    // Saves or drops modified tabs as HasClose was answered (asks Yes/No when it was not asked),
    // stops a paused script, detaches.
    void MyCloseForm() override;

    void FillTree();
    TKelScriptReferenceList *GetMacros();
    // The macro of the selected node; nil without a selection.
    TKelObjectScriptItem *SelectedMacro() const;
    // A new folder in the list (name "Folder No.N"), in edit; nil without a list.
    TKelObjectScriptItem *AddMacro(TKelListObject *aList);
    // The properties dialog of the macro, modal; then the tree anew. True after OK.
    bool MacroProperties(TKelObjectScriptItem *aMacro);
    // Activates the macro's tab, or opens one; nil when its script file is missing.
    TKelEditorItem *OpenMacro(TKelScriptMaker *aMacro);
    void OpenFileMacro(const QString &aFileName, TKelObject *aObject);
    void AssignTab(TKelScriptMaker *aMacro);
    TKelEditorItem *GetActiveMacro() const;
    void RefreshActions();
    void RefreshTabs();
    void RepaintSource();
    // Runs a "Code explorer" macro on the active tab's text.
    void RunEditorTool(TKelObjectScriptItem *aTool);

    void hndlGetError(TKelScriptMaker *aMacro, int aX, int aY, const QString &aMessage);
    void hndlLineInfo();
    void hndlMacroPrepare(TKelScriptMaker *aMacro);

    void actAddFolderExecute();
    void actAddScriptExecute();
    void actAddChildFolderExecute();
    void actAddChildScriptExecute();
    void actEditMacroExecute();
    void actEditorExecute();
    void actSaveExecute();
    void actOpenExecute();
    void actExecuteExecute();
    void actCompileExecute();
    void actBreakPointExecute();
    void actStepOverExecute();
    void actStepIntoExecute();
    void actResetExecute();
    void actCloseExecute();
    void actSaveAllExecute();
    void tvActionDblClick(QTreeWidgetItem *aNode);
    // Opens the macro in an editor, or runs an editor tool on the active one.
    void runMacro(TKelObjectScriptItem *macro);
    void ToggleBreakPoint(int aLine);

protected:
    bool eventFilter(QObject *aWatched, QEvent *aEvent) override;
    // The editor not made yet is made now.
    void showEvent(QShowEvent *aEvent) override;

private:
    void add(bool aScript, bool aChild);
    void step(bool aInto);
    void release(TKelScriptMaker *aMacro);
    // Saves every modified tab; false when a file could not be written (reported) or an edit was
    // kept unsaved.
    bool saveAll();
    // Saves one tab; a tab read again shows the file as it is now.
    TKelScriptMaker::TSourceSave saveItem(TKelEditorItem *aItem);
    bool anyModified() const;
    QWidget *m_right = nullptr;        // holds the editor
    bool m_dropAnswered = false;       // HasClose was answered No: the edits go with the page
    bool m_loading = false;            // the editor's text is being set, not edited
    TKelScriptMaker *m_tool = nullptr; // the temporary macro of an editor tool while it runs
};

// "MakerItem": the macro maker page of every object.
class TKelVMakerItem : public TKelView
{
public:
    TKelVMakerItem();
    bool CanCreateTo(TKelObject *) override { return true; }
    TKelFViewer *CreateView(QWidget *aOwner, TKelObject *aObject) override;
};

void KelRegisterMakerItem(TKelHandle aHandle, const QString &aName);
