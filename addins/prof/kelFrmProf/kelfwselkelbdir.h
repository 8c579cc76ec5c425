// The type picker: the projects' trees without their leaves; choosing a node chooses the type of
// the list it stands for (the root "Kelbase" chooses 0).
#pragma once

#include "kelflangform.h"
#include "kelfview.h"

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TKelObject;

class TFrmKelbaseDirectory : public TFrmLanguage
{
    Q_OBJECT
public:
    explicit TFrmKelbaseDirectory(QWidget *aOwner = nullptr);

    QTreeWidget *eTree = nullptr;
    QPushButton *bSelect = nullptr; // OK
    QPushButton *bCancel = nullptr; // Cancel, also Esc
    TModalResult ModalResult = mrNone;
    quint16 TypeObject = 0; // the chosen type

    // Builds the tree, shows the form modally; aType := the chosen type after "Select".
    bool GetKelbTypeObject(quint16 &aType);
    // A node's children rebuilt from its list: one per item, standing for the item's child list.
    // An error (a connection that cannot open) is shown; the node stays without children.
    void eTreeExpanding(QTreeWidgetItem *aNode);
    void eTreeChange(QTreeWidgetItem *aNode);
    static TKelObject *NodeObject(const QTreeWidgetItem *aNode);
};

// The picker made for one call; answers whether "Select" closed it and leaves the type in aType.
bool GetKelbTypeObject(quint16 &aType);
