// The action lists of kelProf: the edit commands of the reports list, the print and export
// commands and the script-running commands offered on every object.
#pragma once

#include "kelproftypes.h"
#include "keluaction_adv.h"
#include "keludllreg.h"

class TKelAReportList : public TKelOpenEditActionList
{
public:
    explicit TKelAReportList(TKelActionStock *aStock) : TKelOpenEditActionList(aStock) {}
    // Shows the chosen report itself (its pages), as choosing it in the tree does; its bands
    // are one of those pages.
    void actOpen(QObject *Sender) override;
    // Asks before deleting the chosen reports.
    void actDelete(QObject *Sender) override;
};

class TKelAPrint : public TKelActionList
{
public:
    explicit TKelAPrint(TKelActionStock *aStock);
    // The print dialog (viewer of type 141) on the chosen objects.
    virtual void actPrintDlg(QObject *Sender);
    // The list of the active object to a CSV file chosen in a save dialog.
    virtual void actSaveCSVDlg(QObject *Sender);
    // The chosen objects to the clipboard, tab-separated.
    virtual void actCopyToClipboard(QObject *Sender);
};

class TKelAExecuteScript : public TKelActionList
{
public:
    explicit TKelAExecuteScript(TKelActionStock *aStock);
    // A script file of AppDir "Scripts/" run on the stock's object.
    virtual void actExecuteDlg(QObject *Sender);
    // The same from "Wizards/".
    virtual void actExecuteWizardDlg(QObject *Sender);

private:
    void execute(const QString &aFolder);
};

class TKelTAReportList : public TKelTempAction
{
public:
    TKelTAReportList() { TypeObject = KelProfType::ReportList; }
    void CreateActions(TKelActionStock *aStock) override;
};

class TKelTAPrint : public TKelTempAction
{
public:
    TKelTAPrint() { TypeObject = KelProfType::Print; }
    void CreateActions(TKelActionStock *aStock) override;
    bool CanCreateTo(TKelObject *) override { return true; }
};

class TKelTAExecuteScript : public TKelTempAction
{
public:
    TKelTAExecuteScript() { TypeObject = 0; }
    void CreateActions(TKelActionStock *aStock) override;
    bool CanCreateTo(TKelObject *) override { return true; }
};

// The three factories in the order report list, print, scripts.
void KelRegisterReportActions(TKelHandle aHandle);
