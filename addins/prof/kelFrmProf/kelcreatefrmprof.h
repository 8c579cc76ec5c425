// The registration of kelFrmProf, the Professional add-in's viewer plug-in. Each unit hands its
// registration routine over under an order number, and the plug-in's register function runs them
// in that order (the order of the viewer factories), whatever the link order. Numbers:
//   100 report viewers (report list, setting, report, band list, cell, template), 200 print
//   dialog, 210 report wizard, 220 memo setting, 300 SQL list, 400 macro forms, 500 master
//   tables, 600 diagrams, 700 table SQL, 800 object dialogs, 850 import wizard action, 900 shell.
#pragma once

#include <QString>

#include "keludllreg.h"

using TKelFrmProfUnitProc = void (*)(TKelHandle aHandle, const QString &aName);

struct TKelFrmProfUnit {
    TKelFrmProfUnit(int aOrder, TKelFrmProfUnitProc aProc);
};

// In a unit's .cpp: KEL_FRMPROF_UNIT(100, KelRegisterReportViewers);
#define KEL_FRMPROF_UNIT(order, proc) static const TKelFrmProfUnit kelFrmProfUnit_(order, proc)

// "kelFrmProf.so": the file name this plug-in's factories are registered under.
QString KelFrmProfName();

// The plug-in's register function (monolithic builds call it through KelRegisterPackage).
extern "C" void RegisterKelFrmProf(TKelHandle aHandle);
