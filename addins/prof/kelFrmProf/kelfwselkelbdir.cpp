// The type picker.
#include "kelfwselkelbdir.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <memory>

#include "keludllreg.h"
#include "keluerror.h"
#include "keluobject.h"
#include "kelutreenode.h"

namespace
{

// Shows a modal tree of the library's projects and answers with the type number of the node the
// user picked. A call refills the top level and waits in KelShowModal; expanding a node loads its
// children from the list object behind it, and a change of the current node stores a type in
// TypeObject, which goes to the caller when the form ends with mrOk. The role below marks the root
// "Kelbase", which has no list object, so that expanding and choosing treat it apart.
constexpr int rootRole = Qt::UserRole + 1;

void addNode(QTreeWidgetItem *aParent, const QString &aCaption, TKelObject *aObject)
{
    auto *node = new TKelTreeNode(aParent, aCaption, aObject);
    // Children are loaded on expanding, so a node with an object shows its arrow while still
    // empty; without an object there is nothing to load.
    node->setChildIndicatorPolicy(aObject ? QTreeWidgetItem::ShowIndicator
                                          : QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

} // namespace

TFrmKelbaseDirectory::TFrmKelbaseDirectory(QWidget *aOwner) : TFrmLanguage(aOwner, Qt::Dialog)
{
    setObjectName(QStringLiteral("FrmKelbaseDirectory"));
    setWindowTitle(QStringLiteral("Select Kelbase Directory"));
    resize(320, 400);
    eTree = new QTreeWidget(this);
    eTree->setObjectName(QStringLiteral("eTree"));
    eTree->setHeaderHidden(true);
    bSelect = new QPushButton(QStringLiteral("Select"), this);
    bSelect->setObjectName(QStringLiteral("bSelect"));
    bSelect->setDefault(true);
    bCancel = new QPushButton(QStringLiteral("Cancel"), this);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bSelect);
    buttons->addWidget(bCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(eTree);
    layout->addLayout(buttons);
    connect(bSelect, &QPushButton::clicked, this, [this] {
        ModalResult = mrOk;
        hide();
    });
    connect(bCancel, &QPushButton::clicked, this, [this] {
        ModalResult = mrCancel;
        hide();
    });
    connect(eTree, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem *aNode) { eTreeExpanding(aNode); });
    connect(eTree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *aNode) { eTreeChange(aNode); });
    TranslateForm();
}

TKelObject *TFrmKelbaseDirectory::NodeObject(const QTreeWidgetItem *aNode)
{
    return TKelTreeNode::ObjectOf(aNode);
}

bool TFrmKelbaseDirectory::GetKelbTypeObject(quint16 &aType)
{
    eTree->clear();
    auto *root = new QTreeWidgetItem(eTree, {QStringLiteral("Kelbase")});
    // The mark must be set before the root is expanded below: otherwise eTreeExpanding would take
    // the root for a list node and delete the project nodes just added.
    root->setData(0, rootRole, true);
    for (int i = 0; LibraryList && i < LibraryList->Projects.Count(); ++i) {
        const TKelProject *project = LibraryList->Projects.Item(i);
        addNode(root, project->Name, project->Obj);
    }
    root->setExpanded(true);
    eTree->setCurrentItem(root);
    // Reset after the tree is built, so that a second call on the same form does not start with
    // the last call's type or result.
    TypeObject = 0;
    ModalResult = mrNone;
    if (KelShowModal(this, ModalResult) != mrOk)
        return false;
    aType = TypeObject;
    return true;
}

void TFrmKelbaseDirectory::eTreeExpanding(QTreeWidgetItem *aNode)
{
    if (!aNode || aNode->data(0, rootRole).toBool())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // A list that cannot load reports through the error object (the host shows it) and stays
    // empty; no earlier error is taken for its own.
    ErrTry();
    // The old children go first, so expanding a node again shows its list anew instead of adding
    // every item twice.
    qDeleteAll(aNode->takeChildren());
    try {
        if (auto *list = dynamic_cast<TKelListObject *>(NodeObject(aNode))) {
            for (int i = 0; i < list->Count(); ++i) {
                TKelItemObject *item = list->GetItem(i);
                addNode(aNode, item->GetCaption(), item->GetChild());
            }
        }
    } catch (const std::exception &e) {
        // Override cursors stack up, so both ways out undo the one set above; here it goes before
        // the message, which would otherwise show under the wait cursor.
        QApplication::restoreOverrideCursor();
        KelShowMessage(QString::fromUtf8(e.what()));
        return;
    }
    QApplication::restoreOverrideCursor();
}

void TFrmKelbaseDirectory::eTreeChange(QTreeWidgetItem *aNode)
{
    const TKelObject *object = aNode && !aNode->data(0, rootRole).toBool() ? NodeObject(aNode) : nullptr;
    TypeObject = object ? object->TypeObject : 0;
}

bool GetKelbTypeObject(quint16 &aType)
{
    auto form = std::make_unique<TFrmKelbaseDirectory>();
    return form->GetKelbTypeObject(aType);
}
