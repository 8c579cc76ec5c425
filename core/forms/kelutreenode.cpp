// Object tree nodes: the node holds a watched pointer.
#include "kelutreenode.h"

// Creates tree items that all carry NodeType, the mark by which ObjectOf recognises them before
// reading their watched object.
TKelTreeNode::TKelTreeNode(const QString &aCaption, TKelObject *aObject)
    : QTreeWidgetItem(QStringList{aCaption}, NodeType), m_object(aObject)
{
}

TKelTreeNode::TKelTreeNode(QTreeWidgetItem *aParent, const QString &aCaption, TKelObject *aObject)
    : QTreeWidgetItem(aParent, QStringList{aCaption}, NodeType), m_object(aObject)
{
}

TKelTreeNode::TKelTreeNode(QTreeWidget *aTree, const QString &aCaption, TKelObject *aObject)
    : QTreeWidgetItem(aTree, QStringList{aCaption}, NodeType), m_object(aObject)
{
}

TKelObject *TKelTreeNode::ObjectOf(const QTreeWidgetItem *aNode)
{
    // The type test must precede the cast, because a plain QTreeWidgetItem has no m_object to
    // read.
    return aNode && aNode->type() == NodeType ? static_cast<const TKelTreeNode *>(aNode)->Object() : nullptr;
}
