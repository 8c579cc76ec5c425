// The add-in manager over the registry, with the registry tests' fixture plug-ins: rows, order
// changes written back, unloading, the factory lists and loading a plug-in of another directory.
#include <QAction>
#include <QDir>
#include <QLayout>
#include <QScrollBar>

#include "codes.h"
#include "inifile.h"
#include "kelfaddinlist.h"
#include "kelfcomponents.h"
#include "kelservicetest.h"
#include "keludllreg.h"
#include "ovusgrid.h"

namespace
{

// The hooks take the place of modal windows, message boxes and the file dialog, so no test waits
// for a user, and what would have been shown is recorded for the checks.
class AddinManager : public KelServiceTest
{
protected:
    void SetUp() override
    {
        KelServiceTest::SetUp();
        ensureApplication();
        // Ends the registry in place, so that each test starts with an empty one.
        DoneLibrary();
        LibraryList = new TKelLibraryList(); // owned by the global until DoneLibrary
        start();
        LibraryList->Directory = regfixDir();
        KelShowModalHook = [this](QWidget *aForm) { shown.append(aForm->objectName()); };
        KelShowMessageHook = [this](const QString &aText) { messages.append(aText); };
        // The answer is whatever the test has put into chosen; an empty text stands for a
        // cancelled dialog.
        SetFileDialogHook([this](const TFileDialogRequest &aRequest) {
            requests.push_back(aRequest);
            return chosen;
        });
    }
    void TearDown() override
    {
        // The manager window is a global kept between showings. Deleting it gives the next test a
        // new one, and it has to go before the registry whose libraries it lists. If no test
        // opened it, deleting null does nothing.
        delete FrmAddinList;
        KelShowModalHook = nullptr;
        KelShowMessageHook = nullptr;
        SetFileDialogHook(nullptr);
        DoneLibrary();
        KelServiceTest::TearDown();
    }
    // The three fixture libraries, in this order.
    static void loadThree()
    {
        // A failing ASSERT leaves only this helper; the calling test goes on, so its later checks
        // fail as well.
        for (const char *name : {"kelFixBase.so", "kelFixOther.so", "kelFixNoReg.so"})
            ASSERT_TRUE(LibraryList->AddLibrary(QLatin1String(name))) << name;
    }
    static TFrmAddinList *manager()
    {
        // The modal hook returns at once, so the window can be used after this call as if it were
        // open.
        ShowAddinModules();
        return FrmAddinList;
    }
    // The texts a grid shows in one column, row by row.
    static QStringList column(TTbEventGrid *aGrid, const QString &aField)
    {
        QStringList result;
        TTbGrdHdr *header = aGrid->Header()->GetHeaderByName(aField);
        // A missing column gives a telling entry that fails the comparison, instead of a crash on
        // a null header.
        if (!header)
            return {QStringLiteral("no column ") + aField};
        const int col = aGrid->Header()->IndexOf(header);
        // Data rows count from 1 up to and including RowLimit.
        for (int row = 1; row <= aGrid->RowLimit(); ++row) {
            // GetCellData leaves the text in the header's Value, so it has to be read before the
            // next row overwrites it. The cast relies on the column having a text header.
            aGrid->GetCellData(col, row, header);
            result.append(static_cast<TTbGrdStrHdr *>(header)->Value);
        }
        return result;
    }
    static QStringList column(const QString &aField) { return column(FrmAddinList->GrdAdding, aField); }
    // The order of the registry itself, to compare with what the grid shows.
    static QStringList names()
    {
        QStringList result;
        for (int i = 0; i < LibraryList->Count(); ++i)
            result.append(LibraryList->GetLibrary(i)->Name);
        return result;
    }

    QStringList shown;
    QStringList messages;
    std::vector<TFileDialogRequest> requests;
    QString chosen;
};

} // namespace

TEST_F(AddinManager, showsOneRowPerLibraryInRegistryOrder_withCountsOrderStatusAndVersion)
{
    loadThree();
    TFrmAddinList *form = manager();
    ASSERT_TRUE(form);
    EXPECT_EQ(shown, QStringList{"FrmAddinList"});
    QStringList captions;
    for (int i = 0; i < form->hdrAddin->Count(); ++i)
        captions.append(form->hdrAddin->GetHeader(i)->Caption());
    EXPECT_EQ(captions, (QStringList{"Package", "Status", "Components", "Views", "Ord", "Version"}));
    EXPECT_EQ(form->GrdAdding->RowLimit(), 3);
    EXPECT_EQ(column("name"), (QStringList{"kelFixBase.so", "kelFixOther.so", "kelFixNoReg.so"}));
    // One entry per row: the base plug-in brings a component and a viewer, the second only a
    // component and the third neither.
    EXPECT_EQ(column("components"), (QStringList{"1", "1", "0"}));
    EXPECT_EQ(column("views"), (QStringList{"1", "0", "0"}));
    EXPECT_EQ(column("order"), (QStringList{"1", "2", "3"}));
    // The status text contains the library's handle, which differs from run to run, so the
    // expected text is built from the registry.
    EXPECT_EQ(column("status")[1],
              QString("Loaded (%1)").arg(qulonglong(LibraryList->GetLibrary(1)->Handle)));
    EXPECT_EQ(column("version")[0], LibraryList->GetLibrary(0)->GetVersion());
    EXPECT_FALSE(column("version")[0].isEmpty());

    // The first row starts active; the factory lists are hidden commands.
    EXPECT_EQ(form->GrdAdding->ActiveRow(), 1);
    EXPECT_TRUE(form->actUnload->isEnabled());
    // Hidden is not disabled: other tests still trigger both commands.
    EXPECT_FALSE(form->actComponents->isVisible());
    EXPECT_FALSE(form->actViews->isVisible());

    // The manager is kept and shows the registry as it is at each showing.
    LibraryList->AddLibrary("kelFixFrm.so");
    // The second showing returns the same window, now with the library that was added in between.
    EXPECT_EQ(manager(), form);
    EXPECT_EQ(form->GrdAdding->RowLimit(), 4);

    // With every add-in of the program loaded, every row and column is in view.
    for (int i = 0; i < 8; ++i)
        LibraryList->AddExeLibrary(QStringLiteral("kelMany%1.so").arg(i));
    // Three fixture plug-ins, one added later and eight made here give twelve rows.
    manager();
    form->show();
    // The layout is settled at once, since the scroll bars are read without waiting for events. A
    // maximum of 0 means that there is nothing to scroll.
    form->layout()->activate();
    EXPECT_EQ(form->GrdAdding->verticalScrollBar()->maximum(), 0) << form->height();
    EXPECT_EQ(form->GrdAdding->horizontalScrollBar()->maximum(), 0) << form->width();
    form->hide();
}

TEST_F(AddinManager, upAndDown_exchangeLibrariesAndOrders_andTheNextSaveListWritesTheNewOrder)
{
    loadThree();
    TFrmAddinList *form = manager();
    // Looked up by name before the moves and kept as pointers, because positions in the registry
    // change while the objects stay the same.
    TKelLibrary *base = LibraryList->GetLibByName("kelFixBase.so");
    TKelLibrary *other = LibraryList->GetLibByName("kelFixOther.so");
    form->GrdAdding->SetActiveRow(1);
    form->actUp->trigger(); // nothing above the first row
    EXPECT_EQ(names(), (QStringList{"kelFixBase.so", "kelFixOther.so", "kelFixNoReg.so"}));

    form->actDown->trigger();
    EXPECT_EQ(names(), (QStringList{"kelFixOther.so", "kelFixBase.so", "kelFixNoReg.so"}));
    EXPECT_EQ(column("name"), names());
    // The two libraries exchange their Order values as well as their places, so Order stays equal
    // to the row number.
    EXPECT_EQ(other->Order, 1);
    EXPECT_EQ(base->Order, 2);
    EXPECT_EQ(form->GrdAdding->ActiveRow(), 2); // the row follows the library
    TIniFile ini(Properties->GetConfigFile());
    LibraryList->SaveList(ini);
    // SaveList numbers its keys by the current order, so the library moved to the top is now
    // App-01.
    EXPECT_EQ(ini.ReadSectionValues("Library"),
              (QStringList{"App-01=kelFixOther.so", "App-02=kelFixBase.so", "App-03=kelFixNoReg.so"}));

    form->GrdAdding->SetActiveRow(3);
    form->actDown->trigger(); // nothing below the last row
    EXPECT_EQ(names(), (QStringList{"kelFixOther.so", "kelFixBase.so", "kelFixNoReg.so"}));
    // The active row is still 3 after the refused move, so this exchanges the third library with
    // the base plug-in above it, which ends with Order 3.
    form->actUp->trigger();
    EXPECT_EQ(names(), (QStringList{"kelFixOther.so", "kelFixNoReg.so", "kelFixBase.so"}));
    EXPECT_EQ(base->Order, 3);
}

TEST_F(AddinManager, unload_removesTheRowAndTheLibrarysFactories)
{
    loadThree();
    TFrmAddinList *form = manager();
    // The factory must be there before unloading, or its absence afterwards would prove nothing.
    ASSERT_NE(LibraryList->LibraryByMethodName("fixconnect"), nullptr);
    form->GrdAdding->SetActiveRow(1);
    form->actComponentsExecute(); // the kept list shows the library about to go
    ASSERT_TRUE(FrmComponents);
    EXPECT_EQ(FrmComponents->Lib, LibraryList->GetLibrary(0));

    form->actUnload->trigger();
    EXPECT_EQ(column("name"), (QStringList{"kelFixOther.so", "kelFixNoReg.so"}));
    EXPECT_EQ(LibraryList->LibraryByMethodName("fixconnect"), nullptr);
    // Type 900 had its viewer factory only in the unloaded library, so making such a viewer now
    // aborts.
    EXPECT_THROW(LibraryList->CreateViewer(nullptr, 900, nullptr), EAbort);
    // The list window outlives the library it was showing, so its pointer has to be cleared or it
    // would refer to a freed object.
    EXPECT_EQ(FrmComponents->Lib, nullptr);

    // Unloading the last row leaves the new last row active.
    form->GrdAdding->SetActiveRow(2);
    form->actUnload->trigger();
    EXPECT_EQ(column("name"), QStringList{"kelFixOther.so"});
    // Row 2 of two was removed, so the active row moves back to 1 and the next unload has a row to
    // work on.
    EXPECT_EQ(form->GrdAdding->ActiveRow(), 1);
    form->actUnload->trigger();
    EXPECT_EQ(form->GrdAdding->RowLimit(), 0);
    // With no rows left there is no library to act on, so the command is switched off.
    EXPECT_FALSE(form->actUnload->isEnabled());
}

TEST_F(AddinManager, factoryLists_showNameAndTypeOfTheActiveLibrarysFactories_andNoneForALibraryWithout)
{
    loadThree();
    TFrmAddinList *form = manager();
    form->GrdAdding->SetActiveRow(1);
    form->actComponents->trigger();
    form->actViews->trigger();
    // The modal hook records the windows in the order of opening; the two factory lists are
    // separate windows.
    EXPECT_EQ(shown, (QStringList{"FrmAddinList", "FrmComponents", "FrmViews"}));
    ASSERT_TRUE(FrmComponents && FrmViews);
    EXPECT_EQ(FrmComponents->windowTitle(), "Components");
    EXPECT_EQ(FrmViews->windowTitle(), "Views");
    EXPECT_EQ(column(FrmComponents->GrdComponets, "name"), QStringList{"fixconnect"});
    EXPECT_EQ(column(FrmComponents->GrdComponets, "type"), QStringList{"900"});
    EXPECT_EQ(column(FrmViews->GrdComponets, "name"), QStringList{""}); // viewer factories have no name
    EXPECT_EQ(column(FrmViews->GrdComponets, "type"), QStringList{"900"});

    TFrmComponents *kept = FrmComponents;
    // Row 3 is the plug-in without factories. The window opened for row 1 is used again and must
    // drop its old rows, not keep showing them.
    form->GrdAdding->SetActiveRow(3);
    form->actComponents->trigger();
    EXPECT_EQ(FrmComponents, kept);
    EXPECT_EQ(FrmComponents->GrdComponets->RowLimit(), 0);
    EXPECT_EQ(column(FrmComponents->GrdComponets, "name"), QStringList{});
}

TEST_F(AddinManager, load_ofAPluginFromAnotherDirectory_doesNotInitialiseIt_andTheNextStartLoadsItFromThere)
{
    const QString addins = app + "addins/";
    // The add-in directory exists but is empty, so the plug-in can only come from the chosen path.
    QDir().mkpath(addins);
    LibraryList->Directory = addins;
    chosen = regfixDir() + QStringLiteral("kelFixBase.so");
    TFrmAddinList *form = manager();
    form->actLoad->trigger();
    // The size is asserted first because the request is then read by index.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, TFileDialogRequest::OpenFile);
    EXPECT_EQ(requests[0].filter, "Package (kel*.so)|kel*.so");
    EXPECT_EQ(requests[0].fileName, "kel*.so");
    EXPECT_EQ(requests[0].initialDir, addins);
    EXPECT_EQ(column("name"), QStringList{"kelFixBase.so"});
    // A library loaded by hand is listed, but it registers nothing in Projects until the next
    // start.
    EXPECT_EQ(LibraryList->Projects.Count(), 0); // not initialised
    // Choosing a file elsewhere must not move the add-in directory.
    EXPECT_EQ(LibraryList->Directory, addins);
    EXPECT_TRUE(messages.isEmpty());

    {
        TIniFile ini(Properties->GetConfigFile());
        LibraryList->SaveList(ini);
        // The full path is written, because the bare name would be looked for in the add-in
        // directory at the next start. Plug-ins of that directory are saved by name alone.
        EXPECT_EQ(ini.ReadString("Library", "App-01", ""), regfixDir() + QStringLiteral("kelFixBase.so"));
    }

    // The next start: a new registry on the same add-in directory and configuration.
    delete FrmAddinList;
    DoneLibrary();
    LibraryList = new TKelLibraryList(); // owned by the global until DoneLibrary
    LibraryList->Directory = addins;
    // This start reads the path from the configuration and initialises the plug-in, so Projects
    // now has one entry, under the file name without its directory.
    LibraryList->LoadPackages();
    EXPECT_EQ(names(), QStringList{"kelFixBase.so"});
    ASSERT_EQ(LibraryList->Projects.Count(), 1);
    EXPECT_EQ(LibraryList->Projects.Item(0)->Name, "kelFixBase.so");
    EXPECT_FALSE(LibraryList->GetLibrary(0)->GetVersion().isEmpty());
}

TEST_F(AddinManager, load_cancelledOrOfAFileThatIsNoPlugin_leavesTheListAsItWas)
{
    loadThree();
    TFrmAddinList *form = manager();
    // An empty answer means cancelled, which must give neither a row nor a message.
    chosen.clear();
    form->actLoad->trigger();
    EXPECT_TRUE(messages.isEmpty());

    chosen = app + "elsewhere/kelBad.so";
    // The file exists and its name fits the filter, so the failure comes from loading it, not from
    // finding it.
    writeFile(chosen, "this is not a shared library\n");
    form->actLoad->trigger();
    ASSERT_EQ(messages.size(), 1);
    // The user's message names the file, and the log records the same failure.
    EXPECT_TRUE(messages[0].contains("kelBad.so")) << messages[0].toStdString();
    EXPECT_EQ(column("name"), (QStringList{"kelFixBase.so", "kelFixOther.so", "kelFixNoReg.so"}));
    EXPECT_TRUE(logText().contains("kelBad.so cannot be loaded")) << logText().toStdString();
}
