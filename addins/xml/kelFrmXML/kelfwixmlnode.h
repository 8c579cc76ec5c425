// The page of one element (type 954): its name, its text value as the document stores it, and
// the values of its attributes, one at a time; "&Add" adds an empty attribute by name.
#pragma once

#include "kelfviewitem.h"
#include "keludllreg.h"

class QAction;
class QComboBox;
class QLineEdit;
class QPushButton;
class TTbEdit;
class TTbMemoEdit;

class TKelFrmXMLNodeItem : public TKelFItemViewer
{
    Q_OBJECT
public:
    explicit TKelFrmXMLNodeItem(QWidget *aOwner = nullptr);

    QWidget *pClient = nullptr;
    TTbEdit *eName = nullptr;      // "name"
    TTbMemoEdit *eValue = nullptr; // "value"
    QComboBox *eParams = nullptr;  // the attribute names
    QLineEdit *eParval = nullptr;  // the chosen attribute's value
    QAction *actAddParam = nullptr;
    QAction *actDelParam = nullptr; // no command: stays disabled
    QPushButton *bAddParam = nullptr;
    QPushButton *bDelParam = nullptr;

    // The item viewer's SetData; the edits are bound and the combo lists the attribute names.
    void SetData(TKelObject *aObject) override;
    void eParamsChange(int aIndex);
    // The typed text becomes the chosen attribute's value at once (the document takes it when the
    // element is applied).
    void eParvalChange(const QString &aText);
    // Asks for a name and adds an empty attribute of that name; a name that is no XML name is
    // reported and nothing is added.
    void actAddParamExecute();

protected:
    void resizeEvent(QResizeEvent *aEvent) override;

private:
    void fillParams(int aIndex);
    bool m_filling = false;
};

class TKelVXMLNodeItem : public TKelView
{
public:
    TKelVXMLNodeItem();
    TKelFViewer *CreateView(QWidget *aOwner, TKelObject *aObject) override;
};
