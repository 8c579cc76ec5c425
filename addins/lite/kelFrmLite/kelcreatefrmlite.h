// The registration of kelFrmLite, the Lite add-in's viewer plug-in. Each unit hands its
// registration routine over under an order number, and the plug-in's register function runs them
// in that order, so the pages of one object type come out in the same order whatever the link
// order. Numbers in use:
//   100 kelflogin (login prompt)          200 kelfwlconnect, 210 kelfwiconnect, 220 kelfwlconnectdir
//   300 kelfwltable, 310 kelfwitable, 320 kelfwlfield, 330 kelfwlindex, 340 kelfwifield,
//   350 kelfwiindex, 360 kelfwstable      400 kelfwldata
//   500 kelaconnect, 510 kelatable, 520 kelasql
//   50 kelc_stdfrm (script dialogs)       530 keladialect      600 kelfwldialect, 610 kelfwidialect,
//   620 kelfwldialectitems, 630 kelfwlwords, 640 kelfwiwords, 650 kelfwlddl, 660 kelfwiddl,
//   670 kelfwidatatype                    700 kelwslitedialect, 710 kelwsliteconnect
#pragma once

#include <QString>

#include "keludllreg.h"

using TKelFrmLiteUnitProc = void (*)(TKelHandle aHandle, const QString &aName);

struct TKelFrmLiteUnit {
    TKelFrmLiteUnit(int aOrder, TKelFrmLiteUnitProc aProc);
};

// In a unit's .cpp: KEL_FRMLITE_UNIT(300, KelRegisterTableList);
#define KEL_FRMLITE_UNIT(order, proc) static const TKelFrmLiteUnit kelFrmLiteUnit_(order, proc)

// "kelFrmLite.so": the file name this plug-in's factories are registered under.
QString KelFrmLiteName();

// The plug-in's register function (monolithic builds call it through KelRegisterPackage).
extern "C" void RegisterKelFrmLite(TKelHandle aHandle);
