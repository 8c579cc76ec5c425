// Captions that show their whole text.
#include "tbcaptions.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QToolButton>
#include <QWidget>

#include "ovusgrid.h"

namespace
{

// The icon, the buttons and the frame of a title bar, besides the title's text.
constexpr int titleBarExtra = 130;

QString withoutMnemonic(QString aText)
{
    // A doubled ampersand stands for a literal one, so it is parked as \x01 while the single
    // mnemonic marks are removed, then put back: "Save && &Close" is measured as "Save & Close".
    // Removing the marks first would lose the literal ampersand too.
    aText.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    aText.remove(u'&');
    aText.replace(u'\x01', u'&');
    return aText;
}

// The width the caption needs; 0 for widgets whose text is not a caption (or may wrap).
int neededWidth(const QWidget *aWidget)
{
    // QToolButton is itself a QAbstractButton, so it has to be tested first; the general branch
    // below would otherwise judge a button that shows only its icon by its hidden text.
    if (auto *tool = qobject_cast<const QToolButton *>(aWidget)) {
        if (tool->text().isEmpty() || tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
            return 0;
        return tool->sizeHint().width();
    }
    if (auto *button = qobject_cast<const QAbstractButton *>(aWidget))
        return button->text().isEmpty() ? 0 : button->sizeHint().width();
    if (auto *label = qobject_cast<const QLabel *>(aWidget)) {
        // A message box wraps its own texts as it shows (after the show is announced): a long
        // question made as wide as its one line would run past the box.
        if (qobject_cast<const QMessageBox *>(label->window()))
            return 0;
        // Plain font metrics would count the tags of rich text as visible characters, so such
        // labels are left out, also when Qt would detect the markup by itself under AutoText.
        if (label->wordWrap() || label->text().isEmpty() || label->textFormat() == Qt::RichText ||
            (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text())))
            return 0;
        // Lines are measured one by one and the widest decides, since a label with line breaks
        // needs no more than its longest line.
        int widest = 0;
        const QFontMetrics fm = label->fontMetrics();
        for (const QString &line : withoutMnemonic(label->text()).split(u'\n'))
            widest = qMax(widest, fm.horizontalAdvance(line));
        const QMargins m = label->contentsMargins();
        // A negative indent means that Qt picks one itself, and the comparison turns it into 0
        // here. A text of 80 pixels with no contents margins and a margin of 2 needs 80 + 4 + 5 =
        // 89 with indent 5, but 84 with indent -1.
        return widest + m.left() + m.right() + 2 * label->margin() + label->indent() * (label->indent() > 0);
    }
    if (auto *group = qobject_cast<const QGroupBox *>(aWidget)) {
        if (group->title().isEmpty())
            return 0;
        // A title of 100 pixels needs 124, or 144 when the group has a check box beside its title.
        return group->fontMetrics().horizontalAdvance(withoutMnemonic(group->title())) + 24 +
               (group->isCheckable() ? 20 : 0);
    }
    return 0;
}

bool inLayout(const QWidget *aWidget)
{
    const QWidget *parent = aWidget->parentWidget();
    return parent && parent->layout() && parent->layout()->indexOf(aWidget) >= 0;
}

// The widgets shown with the root whose caption is cut, with the width each needs.
QList<QPair<QWidget *, int>> cutCaptions(QWidget *aRoot)
{
    QList<QPair<QWidget *, int>> result;
    for (QWidget *w : aRoot->findChildren<QWidget *>()) {
        // Visibility is asked relative to the root, so the answer is right even before the root
        // itself is shown. Child windows have a size of their own and are left out.
        if (!w->isVisibleTo(aRoot) || w->isWindow())
            continue;
        const int need = neededWidth(w);
        // A need of 0 marks a widget that is not judged; a width exactly equal to the need counts
        // as fitting.
        if (need > 0 && w->width() < need)
            result.append({w, need});
    }
    return result;
}

} // namespace

int TbTitleWidth(const QWidget *aWindow)
{
    // With 0 for a missing window or an empty title, the callers' "width < title" tests never ask
    // for more room.
    if (!aWindow || aWindow->windowTitle().isEmpty())
        return 0;
    // The title is measured in bold, in the font set for the title bars of MDI sub-windows; a text
    // of 200 pixels gives 330 with titleBarExtra.
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(aWindow->windowTitle()) + titleBarExtra;
}

QStringList TbCutCaptions(QWidget *aRoot)
{
    QStringList result;
    if (!aRoot)
        return result;
    for (const auto &[w, need] : cutCaptions(aRoot)) {
        QString text;
        if (auto *button = qobject_cast<QAbstractButton *>(w))
            text = button->text();
        else if (auto *label = qobject_cast<QLabel *>(w))
            text = label->text();
        else if (auto *group = qobject_cast<QGroupBox *>(w))
            text = group->title();
        result << QStringLiteral("%1 %2: \"%3\" (%4 of %5 pixels)")
                      .arg(QLatin1String(w->metaObject()->className()), w->objectName(), text)
                      .arg(w->width())
                      .arg(need);
    }
    // Column headers of the grids: each caption within its column, in the header's bold font.
    for (TTbEventGrid *grid : aRoot->findChildren<TTbEventGrid *>()) {
        if (!grid->isVisibleTo(aRoot) || !grid->Header())
            continue;
        QFont bold = grid->font();
        bold.setBold(true);
        const QFontMetrics metrics(bold);
        // Header cells and grid columns are counted separately, so the loop stops at the smaller
        // number.
        for (int c = 0; c < grid->Header()->Count() && c < grid->ColCount(); ++c) {
            const TTbGrdHdr *hdr = grid->Header()->GetHeader(c);
            const int need = metrics.horizontalAdvance(hdr->Caption()) + 4;
            // A column whose MaxWidth is below the need can't be widened enough and is not
            // reported. With a need of 94 and a column 60 wide, MaxWidth 80 is passed over, while
            // 0 (no limit) or 120 is reported.
            if (!hdr->Caption().isEmpty() && grid->ColWidths(c) < need &&
                (hdr->MaxWidth <= 0 || hdr->MaxWidth >= need))
                result << QStringLiteral("%1 column: \"%2\" (%3 of %4 pixels)")
                              .arg(grid->objectName(), hdr->Caption())
                              .arg(grid->ColWidths(c))
                              .arg(need);
        }
    }
    if (aRoot->isWindow() && aRoot->width() < TbTitleWidth(aRoot))
        result << QStringLiteral("window %1: title \"%2\" (%3 of %4 pixels)")
                      .arg(aRoot->objectName(), aRoot->windowTitle())
                      .arg(aRoot->width())
                      .arg(TbTitleWidth(aRoot));
    return result;
}

void TbFitCaptions(QWidget *aRoot)
{
    if (!aRoot)
        return;
    for (const auto &[w, need] : cutCaptions(aRoot)) {
        // Qt clamps a widget's size to its maximum width, so the limit has to rise before the
        // widget can.
        if (w->maximumWidth() < need)
            w->setMaximumWidth(need);
        // A layout overwrites any geometry set by hand at its next pass, so a managed control is
        // widened through its minimum width instead.
        if (inLayout(w)) {
            w->setMinimumWidth(need);
            continue;
        }
        QRect g = w->geometry();
        const QWidget *parent = w->parentWidget();
        // For a parent 400 wide, a button covering 300 to 359 has its center right of 200. If it
        // needs 90, its left edge moves to 359 + 1 - 90 = 270 and its right edge stays. The left
        // edge stops at 0.
        const bool rightHalf = parent && g.center().x() > parent->width() / 2;
        if (rightHalf)
            g.setLeft(qMax(0, g.right() + 1 - need));
        else
            g.setWidth(need);
        w->setGeometry(g);
    }
    // Layouts cache size hints; dropping them makes the next pass work with the new minimum
    // widths.
    for (QLayout *layout : aRoot->findChildren<QLayout *>())
        layout->invalidate();
    if (aRoot->isWindow() && !qobject_cast<QMessageBox *>(aRoot)) {
        const int title = TbTitleWidth(aRoot);
        if (aRoot->minimumWidth() < title && aRoot->maximumWidth() >= title &&
            aRoot->maximumWidth() == aRoot->minimumWidth())
            aRoot->setFixedWidth(title);
        else if (aRoot->width() < title && aRoot->maximumWidth() >= title)
            aRoot->resize(title, aRoot->height());
    }
}
