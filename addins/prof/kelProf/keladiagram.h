// The command list of a list of database diagrams (type 150): open and edit, nothing of its own.
#pragma once

#include "kelproftypes.h"
#include "keluaction_adv.h"
#include "keludllreg.h"

constexpr quint16 kelDiagramListType = KelProfType::DiagramList;
constexpr quint16 kelDiagramType = KelProfType::Diagram;

class TKelADiagram : public TKelOpenEditActionList
{
public:
    explicit TKelADiagram(TKelActionStock *aStock) : TKelOpenEditActionList(aStock) {}
};

class TKelTADiagram : public TKelTempAction
{
public:
    TKelTADiagram() { TypeObject = kelDiagramListType; }
    void CreateActions(TKelActionStock *aStock) override;
};

void KelRegisterDiagramActions(TKelHandle aHandle);
