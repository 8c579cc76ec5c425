// Unit kelfthanks: the credits dialog.
#include "kelfthanks.h"

#include "keluservices.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

// Builds a fixed, application-modal list of credit lines in a scroll area, above two buttons that
// both just close the window. All the work is done in the constructor, where addLabel makes each
// line and three of the labels are kept in members. Nothing is edited here, so OK and Cancel need
// no different handling.
QPointer<TFrmThanks> FrmThanks;

namespace
{

const char *const supportWeb = "https://www.kelbase.cz";
const char *const supportEmail = "podpora@kelbase.cz";

// aParent owns the label, so a caller may ignore the result, as the script and editor lines do.
// Word wrap lets a long text break instead of widening the panel.
QLabel *addLabel(QVBoxLayout *aLayout, QWidget *aParent, const QString &aName, const QString &aText)
{
    auto *label = new QLabel(aText, aParent);
    label->setObjectName(aName);
    label->setWordWrap(true);
    aLayout->addWidget(label);
    return label;
}

} // namespace

TFrmThanks::TFrmThanks(QWidget *aOwner) : TFrmLanguage(aOwner, Qt::Dialog)
{
    setObjectName(QStringLiteral("FrmThanks"));
    setWindowTitle(QStringLiteral("Thanks"));
    setWindowModality(Qt::ApplicationModal);
    resize(360, 300);

    auto *layout = new QVBoxLayout(this);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("ScrollBox1"));
    // Lets the panel follow the width of the viewport, so the labels wrap at the window's edge.
    scroll->setWidgetResizable(true);
    auto *panel = new QWidget;
    auto *lines = new QVBoxLayout(panel);
    lPartner =
        addLabel(lines, panel, QStringLiteral("lPartner"),
                 KelTextOr(QStringLiteral("FrmThanks.lPartner.text"), QStringLiteral("Partner vývoje")));
    lPartner->setStyleSheet(QStringLiteral("font-weight: bold"));
    lWeb = addLabel(lines, panel, QStringLiteral("lWeb"), QString::fromLatin1(supportWeb));
    lEmail = addLabel(lines, panel, QStringLiteral("lEmail"), QString::fromLatin1(supportEmail));
    addLabel(lines, panel, QStringLiteral("lScript"),
             QStringLiteral("Pascal scripts: Kelbase script engine"));
    addLabel(lines, panel, QStringLiteral("lEditor"),
             QStringLiteral("Editor: QScintilla, Riverbank Computing"));
    // Takes the spare height, so the lines stay together at the top.
    lines->addStretch();
    // The scroll area takes ownership of the panel, which was made without a parent.
    scroll->setWidget(panel);
    layout->addWidget(scroll);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    OkButton = new QPushButton(QStringLiteral("OK"), this);
    OkButton->setObjectName(QStringLiteral("OkButton"));
    OkButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    connect(OkButton, &QPushButton::clicked, this, &QWidget::close);
    connect(CancelButton, &QPushButton::clicked, this, &QWidget::close);
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    layout->addLayout(buttons);
    // Comes last, once all the named controls exist.
    TranslateForm();
}
