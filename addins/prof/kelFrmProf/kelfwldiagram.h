// The pages of database diagrams: the list of diagrams (type 150) and a diagram's properties
// (type 151). No object of these types is made in this program; the pages serve any that exists.
#pragma once

#include "kelfviewitem.h"
#include "kelfwladvviewer.h"
#include "kelproftypes.h"
#include "keludllreg.h"

class QLabel;
class TTbEdit;
class TTbSynMemoEdit;

class TFrmDiagramList : public TKelFListAvdViewer
{
    Q_OBJECT
public:
    explicit TFrmDiagramList(QWidget *aOwner = nullptr);
    // Name and description of each diagram.
    void CreateHeader() override;
};

class TFrmDiagramItem : public TKelFItemViewer
{
    Q_OBJECT
public:
    explicit TFrmDiagramItem(QWidget *aOwner = nullptr);
    TTbEdit *ediname = nullptr;        // "diname"
    TTbSynMemoEdit *edescpt = nullptr; // "descpt"
    QLabel *lSelfTable = nullptr;      // the heading "Self Table"
    void SetData(TKelObject *aObject) override;

protected:
    void resizeEvent(QResizeEvent *aEvent) override;

private:
    QWidget *m_client = nullptr;
};

class TKelVDiagramList : public TKelView
{
public:
    TKelVDiagramList() { TypeObject = KelProfType::DiagramList; }
    TKelFViewer *CreateView(QWidget *aOwner, TKelObject *aObject) override;
};

class TKelVDiagramItem : public TKelView
{
public:
    TKelVDiagramItem() { TypeObject = KelProfType::Diagram; }
    TKelFViewer *CreateView(QWidget *aOwner, TKelObject *aObject) override;
};
