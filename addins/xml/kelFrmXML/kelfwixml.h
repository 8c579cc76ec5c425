// The page of one XML file (type 952): its path, a browse button that changes where the next
// save writes, and the document's header lines.
#pragma once

#include "kelfviewitem.h"
#include "keludllreg.h"

class QAction;
class QPlainTextEdit;
class QPushButton;
class TTbEdit;

class TKelFrmXMLItem : public TKelFItemViewer
{
    Q_OBJECT
public:
    explicit TKelFrmXMLItem(QWidget *aOwner = nullptr);

    QWidget *pClient = nullptr;
    TTbEdit *eName = nullptr;        // "name"
    QPlainTextEdit *eHead = nullptr; // the document's header lines
    QAction *actBrowse = nullptr;    // "Browse"
    QPushButton *bBrowse = nullptr;

    // The item viewer's SetData; eName is bound and eHead shows a copy of the header lines.
    void SetData(TKelObject *aObject) override;
    // The header lines typed become the document's; the file is marked modified.
    void eHeadChange();
    // Asks for a path; "name" takes it. The document is not read again.
    void actBrowseExecute();

protected:
    void resizeEvent(QResizeEvent *aEvent) override;

private:
    bool m_filling = false;
};

class TKelVFrmXMLItem : public TKelView
{
public:
    TKelVFrmXMLItem();
    TKelFViewer *CreateView(QWidget *aOwner, TKelObject *aObject) override;
};
