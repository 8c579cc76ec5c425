// Unit fviewmemo of tb_visual: the memo view form.
#include "fviewmemo.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

// A QPointer drops to null by itself when the form it holds is destroyed, which matters for a form
// that deletes itself on close.
QPointer<TFrmMemoView> FrmMemoView;

namespace
{

const QString memoFilter = QStringLiteral("All Files (*.*)|*.*|Txt Files (*.txt)|*.txt");

} // namespace

TFrmMemoView::TFrmMemoView(QWidget *AOwner) : QWidget(AOwner, Qt::Window)
{
    setObjectName(QStringLiteral("FrmMemoView"));
    setWindowTitle(QStringLiteral("View Memo"));
    // The delete is deferred to the event loop, so a handler that calls close() can still finish
    // on a live object.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(523, 350);

    eMemo = new QPlainTextEdit(this);
    eMemo->setObjectName(QStringLiteral("eMemo"));
    QFont mono(QStringLiteral("Courier"));
    mono.setStyleHint(QFont::TypeWriter);
    mono.setFixedPitch(true);
    mono.setPointSize(8);
    eMemo->setFont(mono);
    eMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    eMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    eMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(27);

    actLoad = new QAction(QStringLiteral("Load..."), this);
    actLoad->setObjectName(QStringLiteral("actLoad"));
    actLoad->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    actLoad->setShortcutContext(Qt::WindowShortcut);
    connect(actLoad, &QAction::triggered, this, [this] { actLoadExecute(); });
    // A shortcut works only for an action added to a widget; with the window context the key then
    // acts whichever control of the form has the focus.
    addAction(actLoad);
    actSave = new QAction(QStringLiteral("Save..."), this);
    actSave->setObjectName(QStringLiteral("actSave"));
    actSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    actSave->setShortcutContext(Qt::WindowShortcut);
    connect(actSave, &QAction::triggered, this, [this] { actSaveExecute(); });
    addAction(actSave);

    Button1 = new QPushButton(actLoad->text(), Panel1);
    Button1->setObjectName(QStringLiteral("Button1"));
    // The button triggers the action, so a click and the shortcut run the same code.
    connect(Button1, &QPushButton::clicked, actLoad, &QAction::trigger);
    Button2 = new QPushButton(actSave->text(), Panel1);
    Button2->setObjectName(QStringLiteral("Button2"));
    connect(Button2, &QPushButton::clicked, actSave, &QAction::trigger);
    eww = new QCheckBox(QStringLiteral("WordWrap"), Panel1);
    eww->setObjectName(QStringLiteral("eww"));
    // A hidden widget takes no room in the layout, and the memo keeps the NoWrap mode set above
    // unless ewwClick changes it.
    eww->setVisible(false);
    connect(eww, &QCheckBox::clicked, this, [this] { ewwClick(); });
    BtnOK = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("&Close"),
                            Panel1);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    connect(BtnOK, &QPushButton::clicked, this, [this] {
        BtnOKClick();
        close();
    });

    auto *buttons = new QHBoxLayout(Panel1);
    buttons->setContentsMargins(2, 1, 2, 1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    buttons->addWidget(eww);
    buttons->addStretch();
    buttons->addWidget(BtnOK);
    auto *form = new QVBoxLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(0);
    form->addWidget(eMemo);
    form->addWidget(Panel1);

    OpenDialog1.kind = TFileDialogRequest::OpenFile;
    OpenDialog1.filter = memoFilter;
    SaveDialog1.kind = TFileDialogRequest::SaveFile;
    SaveDialog1.filter = memoFilter;
    SaveDialog1.defaultExt = QStringLiteral("txt");
    SaveDialog1.promptOverwrite = true;
}

TFrmMemoView::~TFrmMemoView() = default;

void TFrmMemoView::SetReadOnly(bool Value)
{
    FReadOnly = Value;
    eMemo->setReadOnly(Value);
}

void TFrmMemoView::SetRichText(bool) {}

QString TFrmMemoView::runOwnDialog(const TFileDialogRequest &Request)
{
    // A count rather than a flag: with nested dialogs FormDeactivate stays blocked until the last
    // of them has ended.
    ++FOwnDialogs;
    // The destructor lowers the count on a normal return and on an exception alike; a count left
    // above zero would stop the form from ever closing on deactivation.
    struct Leave {
        int &Count;
        ~Leave() { --Count; }
    } leave{FOwnDialogs};
    return RunFileDialog(Request);
}

void TFrmMemoView::actLoadExecute()
{
    const QString fileName = runOwnDialog(OpenDialog1);
    if (fileName.isEmpty())
        return;
    TTextEncoding encoding = TTextEncoding::Utf8;
    QString text = LoadTextFile(fileName, &encoding);
    // Stored only after the load returned, so a file that cannot be read leaves the encoding of
    // the earlier one in force.
    FEncoding = encoding;
    // CR LF is tested first because it contains both other line ends. A text with no line end at
    // all keeps the FLineEnd from before.
    if (text.contains(QLatin1String("\r\n")))
        FLineEnd = QStringLiteral("\r\n");
    else if (text.contains(QLatin1Char('\n')))
        FLineEnd = QStringLiteral("\n");
    else if (text.contains(QLatin1Char('\r')))
        FLineEnd = QStringLiteral("\r");
    // The pair must go before the single CR, otherwise each CR LF would turn into two line ends. A
    // file "a CR LF b CR LF" reaches the memo as the two lines a and b.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // A final line end closes the last line; it adds no empty line.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    eMemo->setPlainText(text);
}

void TFrmMemoView::actSaveExecute()
{
    const QString fileName = runOwnDialog(SaveDialog1);
    if (fileName.isEmpty())
        return;
    const QString text = eMemo->toPlainText();
    QString out;
    // An empty memo gives an empty file, not a file with one lone line end.
    if (!text.isEmpty()) {
        out = text;
        // Reverses the load: the lines a and b with a CR LF line end are written as "a CR LF b CR
        // LF", with the final line end that the load cut off put back.
        out.replace(QLatin1Char('\n'), FLineEnd);
        out += FLineEnd;
    }
    SaveTextFile(fileName, out, FEncoding);
}

void TFrmMemoView::ewwClick()
{
    eMemo->setLineWrapMode(eww->isChecked() ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

void TFrmMemoView::FormDeactivate()
{
    // While one of the form's own dialogs runs, the count is above zero and the lost activation is
    // ignored.
    if (FOwnDialogs == 0)
        close();
}

void TFrmMemoView::FormClose()
{
    if (OnCloseView)
        OnCloseView(this);
}

void TFrmMemoView::closeEvent(QCloseEvent *E)
{
    QWidget::closeEvent(E);
    // An event that was not accepted leaves the form open, so nothing is reported; FClosed keeps a
    // repeated close event from raising OnCloseView twice.
    if (E->isAccepted() && !FClosed) {
        FClosed = true;
        FormClose();
    }
}

void TFrmMemoView::changeEvent(QEvent *E)
{
    QWidget::changeEvent(E);
    // ActivationChange comes for gaining and for losing the activation, so isActiveWindow picks
    // out the loss; a form already hidden is not closed again.
    if (E->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow())
        FormDeactivate();
}
