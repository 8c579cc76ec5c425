// Unit TbGrdEdits of tb_visual: the in-cell editors of the event grid.
#include "tbgrdedits.h"

#include "fviewmemo.h"
#include "rtlconvert.h"
#include "tbmodal.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QCoreApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <limits>

namespace
{

// Rethrows a stored exception from its own event, so that it leaves through the application's
// event handling instead of unwinding through a focus change or a paint of the platform.
class DeferredError : public QEvent
{
public:
    static QEvent::Type kind()
    {
        static const auto type = QEvent::Type(QEvent::registerEventType());
        return type;
    }
    explicit DeferredError(std::exception_ptr aError) : QEvent(kind()), Error(std::move(aError)) {}
    std::exception_ptr Error;
};

class ErrorRelay : public QObject
{
public:
    using QObject::QObject;
    bool event(QEvent *aEvent) override
    {
        if (aEvent->type() == DeferredError::kind())
            std::rethrow_exception(static_cast<DeferredError *>(aEvent)->Error);
        return QObject::event(aEvent);
    }
};

// Two editors that both refuse to lose the focus would pull it from each other for ever: only
// one refocus is on its way at any time.
QPointer<QWidget> refocusing;

TMemoViewOpener &memoViewOpener()
{
    static TMemoViewOpener opener;
    return opener;
}

// The memo view form shows the text with its line breaks; a text the user left alone comes back
// unchanged, an edited one with the line breaks the text had (CR LF when it had none).
QWidget *openMemoView(QWidget *aOwner, const QString &aText, std::function<void(const QString &)> aClosed)
{
    auto *form = new TFrmMemoView(aOwner); // owned by the editor; frees itself when it closes
    QString shown = aText;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    const QString lineEnd = aText.contains(u'\n') && !aText.contains(QStringLiteral("\r\n"))
                                ? QStringLiteral("\n")
                                : QStringLiteral("\r\n");
    form->eMemo->setPlainText(shown);
    form->OnCloseView = [form, aText, shown, lineEnd, aClosed](QObject *) {
        QString text = form->eMemo->toPlainText();
        if (text == shown)
            text = aText;
        else
            text.replace(u'\n', lineEnd);
        aClosed(text);
    };
    TbCentreOn(form, aOwner); // over the window of the cell, not at the screen's corner
    form->show();
    form->activateWindow();
    return form;
}

} // namespace

void RaiseLater(std::exception_ptr aError)
{
    auto *app = QCoreApplication::instance();
    if (!app || !aError)
        return;
    static QPointer<ErrorRelay> relay;
    if (!relay)
        relay = new ErrorRelay(app); // owned by the application
    QCoreApplication::postEvent(relay, new DeferredError(std::move(aError)));
}

// ---------------------------------------------------------------------------------------------

GridCellEdit::GridCellEdit(QWidget *aParent) : QLineEdit(aParent)
{
    setFrame(false);
    setMaxLength(std::numeric_limits<int>::max());
    // Text set from outside replaces a long value the cell only showed the start of.
    QObject::connect(this, &QLineEdit::textChanged, this, [this](const QString &aText) {
        if (FLong && aText != FPreview) {
            FLong = false;
            FLongText.clear();
            setReadOnly(false);
            if (FLongButton)
                FLongButton->setVisible(false);
        }
    });
    QObject::connect(this, &QLineEdit::textChanged, this, [this] {
        if (!FRefusal.isEmpty()) {
            FRefusal.clear();
            QToolTip::hideText();
        }
    });
}

void GridCellEdit::ShowRefusal(const QString &aMessage)
{
    FRefusal = aMessage;
    QToolTip::showText(mapToGlobal(QPoint(0, height())), aMessage, this);
}

bool GridCellEdit::FitsInCell(const QString &aText)
{
    return aText.size() <= InCellLength && !aText.contains(u'\n') && !aText.contains(u'\r');
}

void GridCellEdit::SetValueText(const QString &aText)
{
    if (FitsInCell(aText)) {
        FLong = false; // before the text changes: the handler above leaves it alone then
        FLongText.clear();
        setText(aText);
        setReadOnly(false);
        if (FLongButton)
            FLongButton->setVisible(false);
        return;
    }
    // The start of the first line, marked as continued.
    QString preview = aText.left(1000);
    const qsizetype lineEnd = preview.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
    if (lineEnd >= 0)
        preview.truncate(lineEnd);
    preview += QStringLiteral(" \u2026");
    FLong = false;
    setText(preview);
    FLong = true;
    FLongText = aText;
    FPreview = preview;
    setReadOnly(true);
    if (!memoButton()) {
        if (!FLongButton) {
            FLongButton = addAction(QIcon(QStringLiteral(":/tb_visual/grid/PCX_MEMO.png")),
                                    QLineEdit::TrailingPosition);
            QObject::connect(FLongButton, &QAction::triggered, this, [this] { OpenFrm(); });
        }
        FLongButton->setVisible(true);
    }
}

QString GridCellEdit::ValueText() const
{
    return FLong ? FLongText : text();
}

void GridCellEdit::OpenFrm()
{
    if (FFrm)
        return;
    auto opener = memoViewOpener();
    if (!opener)
        opener = openMemoView;
    QPointer<GridCellEdit> self(this);
    FFrm = opener(this, ValueText(), [self](const QString &aText) {
        if (self)
            self->CloseFrm(aText);
    });
}

void GridCellEdit::CloseFrm(const QString &aText)
{
    FFrm = nullptr;
    if (aText == ValueText())
        return;
    SetValueText(aText);
    setModified(true);
}

bool GridCellEdit::event(QEvent *aEvent)
{
    // Tab would move the focus before keyPressEvent sees it; the header decides instead.
    if (aEvent->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(aEvent);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    // Ctrl+A is the editor's, not a shortcut of the window (the rows' Select all).
    if (aEvent->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent *>(aEvent)->matches(QKeySequence::SelectAll)) {
        aEvent->accept();
        return true;
    }
    return QLineEdit::event(aEvent);
}

void GridCellEdit::keyPressEvent(QKeyEvent *aEvent)
{
    const int key = aEvent->key();
    if (aEvent->matches(QKeySequence::SelectAll)) {
        selectAll();
        aEvent->accept();
        return;
    }
    // A key that would change a long value opens the memo view, where the value is edited.
    if (FLong && (key == Qt::Key_Backspace || key == Qt::Key_Delete ||
                  (!aEvent->text().isEmpty() && aEvent->text().at(0).isPrint() &&
                   !(aEvent->modifiers() & (Qt::ControlModifier | Qt::AltModifier))))) {
        aEvent->accept();
        OpenFrm();
        return;
    }
    if (key == Qt::Key_Left && (cursorPosition() > 0 || selectedText().size() > KeptSelection())) {
        QLineEdit::keyPressEvent(aEvent);
        return;
    }
    if (key == Qt::Key_Right && cursorPosition() < text().size()) {
        QLineEdit::keyPressEvent(aEvent);
        return;
    }
    if (OnMsgKeyDown) {
        bool inherited = true;
        const TTbKeyDownEvent handler = OnMsgKeyDown; // the handler may free the editor's header
        handler(this, aEvent, inherited);
        if (!inherited) {
            aEvent->accept();
            return;
        }
    }
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
        return; // never a focus move from inside a cell
    QLineEdit::keyPressEvent(aEvent);
}

void GridCellEdit::focusOutEvent(QFocusEvent *aEvent)
{
    QLineEdit::focusOutEvent(aEvent);
    if (aEvent->reason() == Qt::ActiveWindowFocusReason || aEvent->reason() == Qt::PopupFocusReason)
        return;
    if (!OnExit)
        return;
    // A click into the editor's own grid: the grid ends the edit itself before it moves.
    if (aEvent->reason() == Qt::MouseFocusReason && parentWidget() &&
        QApplication::focusWidget() == parentWidget()->parentWidget())
        return;
    const TNotifyEvent handler = OnExit; // the handler may free the editor's header
    try {
        handler(this);
    } catch (...) {
        // The value was refused: the focus comes back once the platform has finished moving it.
        if (!refocusing) {
            refocusing = this;
            QTimer::singleShot(0, this, [this] {
                refocusing = nullptr;
                if (isVisible())
                    setFocus(Qt::OtherFocusReason);
            });
        }
        RaiseLater(std::current_exception());
    }
}

TTBGrdEdit::TTBGrdEdit(QWidget *aParent) : GridCellEdit(aParent) {}

// ---------------------------------------------------------------------------------------------

void SetMemoViewOpener(TMemoViewOpener aOpener)
{
    memoViewOpener() = std::move(aOpener);
}

TMemoViewOpener MemoViewOpener()
{
    return memoViewOpener();
}

TTBGrdMemoEdit::TTBGrdMemoEdit(QWidget *aParent) : GridCellEdit(aParent)
{
    FButton = addAction(QIcon(QStringLiteral(":/tb_visual/grid/PCX_MEMO.png")), QLineEdit::TrailingPosition);
    QObject::connect(FButton, &QAction::triggered, this, [this] { OpenFrm(); });
}

// ---------------------------------------------------------------------------------------------

TTBGrdDateEdit::TTBGrdDateEdit(QWidget *aParent) : GridCellEdit(aParent)
{
    FButton = addAction(QIcon(QStringLiteral(":/tb_visual/grid/calendar.png")), QLineEdit::TrailingPosition);
    QObject::connect(FButton, &QAction::triggered, this, [this] { PopupCalendar(); });
}

void TTBGrdDateEdit::PopupCalendar()
{
    auto *popup = new QWidget(this, Qt::Popup); // owned by the editor, freed when it closes
    popup->setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(popup);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *calendar = new QCalendarWidget(popup);
    layout->addWidget(calendar);
    TDateTime current = 0;
    calendar->setSelectedDate(TryStrToDate(text(), current) ? DateTimeToQDate(current)
                                                            : QDate::currentDate());
    QObject::connect(calendar, &QCalendarWidget::clicked, popup, [this, popup](const QDate &aDate) {
        setText(DateToStr(QDateToDateTime(aDate)));
        popup->close();
    });
    popup->move(mapToGlobal(QPoint(0, height())));
    popup->show();
    calendar->setFocus(Qt::PopupFocusReason);
}
