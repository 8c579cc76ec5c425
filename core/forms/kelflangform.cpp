// Language texts of forms: collected into the language files and taken from them, and the
// translated form base.
#include "kelflangform.h"

#include <QAbstractButton>
#include <QAction>
#include <QLineEdit>
#include <QMetaProperty>
#include <QToolButton>

#include "keluglobal.h"
#include "rtl.h"
#include "tbcaptions.h"

namespace
{

// The string properties that carry user-visible texts of a form's parts. Everything else (object
// names, the contents of edits, style sheets...) is data or design, not language.
const QStringList &textProperties()
{
    static const QStringList names = {
        QStringLiteral("placeholderText"), QStringLiteral("statusTip"), QStringLiteral("text"),
        QStringLiteral("title"),           QStringLiteral("toolTip"),   QStringLiteral("whatsThis"),
        QStringLiteral("windowTitle"),
    };
    return names; // sorted by name, the order in which texts are collected
}

QString mainNameOf(const QObject *form)
{
    const QString name = form->objectName();
    const int pos = name.lastIndexOf(u'_');
    return pos >= 0 ? name.left(pos) : name;
}

// The parts of a form whose texts are translated: named children, Qt's own internals left out.
QList<QObject *> namedParts(QWidget *form)
{
    QList<QObject *> result;
    const QList<QObject *> all = form->findChildren<QObject *>();
    for (QObject *o : all) {
        const QString name = o->objectName();
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_")))
            continue;
        result.append(o);
    }
    return result;
}

// The writable text properties of a part, by name.
QList<QMetaProperty> textPropertiesOf(const QObject *o)
{
    QList<QMetaProperty> result;
    const QMetaObject *meta = o->metaObject();
    for (const QString &name : textProperties()) {
        const int index = meta->indexOfProperty(name.toLatin1().constData());
        if (index < 0)
            continue;
        const QMetaProperty prop = meta->property(index);
        if (prop.isWritable() && prop.metaType().id() == QMetaType::QString)
            result.append(prop);
    }
    return result;
}

} // namespace

void TKelLanguage::ReadFromForm(QWidget *aForm)
{
    const QString mainName = mainNameOf(aForm);
    AddLang(mainName + QLatin1String(".Caption"), aForm->windowTitle());
    for (QObject *part : namedParts(aForm)) {
        // An action's own entry carries the texts of the buttons that show it.
        if (auto *tool = qobject_cast<QToolButton *>(part); tool && tool->defaultAction())
            continue;
        for (const QMetaProperty &prop : textPropertiesOf(part)) {
            // The text of an edit is the user's data, not the form's language.
            if (qobject_cast<QLineEdit *>(part) && QLatin1String(prop.name()) == QLatin1String("text"))
                continue;
            const QString value = prop.read(part).toString().trimmed();
            if (!value.isEmpty())
                AddLang(Format(QStringLiteral("%s.%s.%s"),
                               {mainName, part->objectName(), QString::fromLatin1(prop.name())}),
                        value);
        }
    }
    ReadForms.append(mainName);
}

void TKelLanguage::WriteToForm(QWidget *aForm)
{
    const QString mainName = mainNameOf(aForm);
    aForm->setWindowTitle(GetText(mainName + QLatin1String(".Caption")));
    for (QObject *part : namedParts(aForm)) {
        for (const QMetaProperty &prop : textPropertiesOf(part)) {
            const QString value =
                GetText(Format(QStringLiteral("%s.%s.%s"),
                               {mainName, part->objectName(), QString::fromLatin1(prop.name())}))
                    .trimmed();
            if (!value.isEmpty())
                prop.write(part, value);
        }
    }
}

// --- TFrmLanguage ---

TFrmLanguage::TFrmLanguage(QWidget *aOwner, Qt::WindowFlags flags) : QWidget(aOwner, flags)
{
    setAttribute(Qt::WA_DeleteOnClose);
}

QString TFrmLanguage::GetMainName() const
{
    return mainNameOf(this);
}

void TFrmLanguage::TranslateForm()
{
    const QString name = GetMainName();
    if (TKelLanguage *language = Properties ? Properties->Language->LangByObject(name) : nullptr) {
        if (!language->IsLoaded(name))
            language->ReadFromForm(this);
        language->WriteToForm(this);
    }
    // The texts of the language decide the sizes: each shows whole.
    TbFitCaptions(this);
}

void TFrmLanguage::FormClose()
{
    close();
}
