// Language texts of Kelbase: language files, text lookup and the translated form base.
#include "kelflangform.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QMetaProperty>
#include <QToolButton>
#include <algorithm>

#include "keluglobal.h"
#include "rtl.h"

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

// Only "/n" is an escape in a language file; other slashes are text (paths, addresses).
QString decodeLineBreaks(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == u'/' && i + 1 < text.size() && text[i + 1] == u'n') {
            result += QLatin1String("\r\n");
            ++i;
        } else {
            result += text[i];
        }
    }
    return result;
}

} // namespace

QString KelLanguageValue(const QString &aStored)
{
    QString value = aStored;
    for (int pos = value.indexOf(QLatin1String("//")); pos >= 0;
         pos = value.indexOf(QLatin1String("//"), pos + 2)) {
        if (pos == 0 || value[pos - 1].isSpace()) {
            value.truncate(pos);
            break;
        }
    }
    return decodeLineBreaks(value.trimmed());
}

// --- TKelLanguage ---

TKelLanguage::TKelLanguage() = default;

TKelLanguage::~TKelLanguage()
{
    SaveReporting();
}

void TKelLanguage::Load()
{
    LoadFromFile(FileName);
    Modified = false;
}

void TKelLanguage::Save()
{
    if (!Modified)
        return;
    if (Values(QStringLiteral("Sorted")) == QLatin1String("True"))
        Sort();
    SaveToFile(FileName);
    Modified = false;
}

bool TKelLanguage::SaveReporting()
{
    try {
        Save();
        return true;
    } catch (const Exception &e) {
        KelLogLine(
            Format(QStringLiteral("Language file %s could not be written: %s"), {FileName, e.Message()}));
    } catch (const std::exception &e) {
        KelLogLine(Format(QStringLiteral("Language file %s could not be written: %s"),
                          {FileName, QString::fromLocal8Bit(e.what())}));
    }
    return false;
}

QString TKelLanguage::GetText(const QString &aKey) const
{
    const int index = IndexOfName(aKey);
    return index >= 0 ? ValueFromIndex(index) : QString();
}

void TKelLanguage::AddLang(const QString &aKey, const QString &aValue)
{
    if (!GetText(aKey).isEmpty())
        return;
    if (!aValue.isEmpty()) {
        const int index = IndexOfName(aKey);
        const QString line = aKey + u'=' + aValue;
        if (index >= 0)
            SetStrings(index, line);
        else
            Add(line);
    }
    Modified = true;
}

bool TKelLanguage::IsLoaded(const QString &aFormName) const
{
    return ReadForms.contains(aFormName);
}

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

// --- TKelLanguageList ---

TKelLanguageList::TKelLanguageList() = default;

TKelLanguageList::~TKelLanguageList()
{
    Clear();
}

void TKelLanguageList::LoadAll(const QString &aDirectory)
{
    const QDir dir(ToLocalPath(aDirectory));
    const QStringList files =
        dir.entryList({QStringLiteral("*.lng")}, QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
    for (const QString &file : files) {
        auto language = std::make_unique<TKelLanguage>();
        language->FileName = dir.filePath(file);
        try {
            language->Load();
        } catch (const Exception &e) {
            KelLogLine(Format(QStringLiteral("Language file %s could not be read: %s"),
                              {language->FileName, e.Message()}));
            continue;
        }
        m_items.push_back(std::move(language));
    }
}

QString TKelLanguageList::GetText(const QString &aKey)
{
    for (const auto &language : m_items) {
        const QString value = language->GetText(aKey);
        if (!value.isEmpty())
            return KelLanguageValue(value);
    }
    QString prefix;
    QString key = aKey;
    const int dot = aKey.indexOf(u'.');
    if (dot >= 0) {
        prefix = aKey.left(dot);
    } else {
        prefix = QStringLiteral("unorder");
        key = prefix + u'.' + aKey;
    }
    if (TKelLanguage *language = LangByObject(prefix))
        language->AddLang(key, QString());
    return QString();
}

TKelLanguage *TKelLanguageList::LangByObject(const QString &aName)
{
    if (m_items.empty())
        return nullptr;
    const QString pattern = aName.toLower() + u'.';
    for (const auto &language : m_items) {
        for (int i = 0; i < language->Count(); ++i) {
            if (language->Names(i).toLower().contains(pattern))
                return language.get();
        }
    }
    return m_items.front().get();
}

TKelLanguage *TKelLanguageList::GetLanguage(int i) const
{
    if (i < 0 || i >= Count())
        throw EListError(Format(QStringLiteral("List index out of bounds (%d)"), {i}));
    return m_items[size_t(i)].get();
}

void TKelLanguageList::Clear()
{
    while (!m_items.empty())
        m_items.pop_back(); // each file writes itself back when modified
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
    if (!Properties)
        return;
    const QString name = GetMainName();
    TKelLanguage *language = Properties->Language->LangByObject(name);
    if (!language)
        return;
    if (!language->IsLoaded(name))
        language->ReadFromForm(this);
    language->WriteToForm(this);
}

void TFrmLanguage::FormClose()
{
    close();
}
