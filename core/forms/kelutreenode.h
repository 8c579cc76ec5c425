// Object tree nodes of Kelbase: a node of a tree of objects (the project window's tree, the macro
// tree, the type picker) holds its object through a pointer that answers nil once the object is
// gone, so a node left over from a list that was refreshed or freed never reaches freed memory.
#pragma once

#include <QString>
#include <QTreeWidgetItem>

#include "keluobject.h"
#include "utbfields.h"

class TKelTreeNode : public QTreeWidgetItem
{
public:
    static constexpr int NodeType = QTreeWidgetItem::UserType + 1;

    // A node without a parent (inserted later), below a node, or at the top of a tree.
    TKelTreeNode(const QString &aCaption, TKelObject *aObject);
    TKelTreeNode(QTreeWidgetItem *aParent, const QString &aCaption, TKelObject *aObject);
    TKelTreeNode(QTreeWidget *aTree, const QString &aCaption, TKelObject *aObject);

    // Nil once the object is destroyed.
    TKelObject *Object() const { return m_object.get(); }
    void SetObject(TKelObject *aObject) { m_object.reset(aObject); }
    // The object of a node of this kind; nil for any other node and when the object is gone.
    static TKelObject *ObjectOf(const QTreeWidgetItem *aNode);

private:
    TWatchedPtr<TKelObject> m_object;
};
