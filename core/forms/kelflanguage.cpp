// Language files of Kelbase: "key=value" lines read and written back, and the text of a key
// looked up across the loaded files.
#include <QDir>
#include <QFile>
#include <memory>

#include "kelflangform.h"
#include "keluglobal.h"
#include "rtl.h"
#include "rtlsavefile.h"

namespace
{

// Only "/n" is an escape in a language file; other slashes are text (paths, addresses).
QString decodeLineBreaks(const QString &text)
{
    // Scans once and copies character by character: "a/nb" becomes "a", CR LF, "b", while a slash
    // at the very end or before another letter is copied as it stands.
    QString result;
    result.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == u'/' && i + 1 < text.size() && text[i + 1] == u'n') {
            result += QLatin1String("\r\n");
            // Steps over the "n" as well, so that the loop's own increment lands behind the
            // escape.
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
    // A "//" inside a word is text and the search goes on behind it. In "ab//c // note" the one at
    // 2 follows "b" and stays; the search resumes at 4, finds the one at 6 after a space and cuts
    // there, which leaves "ab//c".
    for (int pos = value.indexOf(QLatin1String("//")); pos >= 0;
         pos = value.indexOf(QLatin1String("//"), pos + 2)) {
        if (pos == 0 || value[pos - 1].isSpace()) {
            value.truncate(pos);
            break;
        }
    }
    // Trimming comes before decoding, so that a line break written as "/n" at either end of the
    // value survives.
    return decodeLineBreaks(value.trimmed());
}

// --- TKelLanguage ---

TKelLanguage::TKelLanguage() = default;

TKelLanguage::~TKelLanguage()
{
    // An exception must not leave a destructor, hence the reporting form of Save.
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
    // Sorting before the comparison below makes a mere change of order count as a difference that
    // is written.
    if (Values(QStringLiteral("Sorted")) == QLatin1String("True"))
        Sort();
    // A file that already reads as these texts is left alone: most runs add nothing. Otherwise it
    // is written as text files are, in an encoding that reads back every letter.
    const QString text = Text();
    QFile current(FileName);
    if (!(current.open(QIODevice::ReadOnly) && DecodeText(current.readAll()) == text))
        SaveTextFile(FileName, text, Encoding());
    // Not reached when the write throws, so a later Save, at the latest the destructor's, tries
    // again.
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
    // A text already in the file wins over the one offered, and Modified is left as it was.
    if (!GetText(aKey).isEmpty())
        return;
    if (!aValue.isEmpty()) {
        const int index = IndexOfName(aKey);
        const QString line = aKey + u'=' + aValue;
        // An index here belongs to a line with an empty value, "key=". It is replaced in place,
        // since a second line with the same key would stay hidden behind it.
        if (index >= 0)
            SetStrings(index, line);
        else
            Add(line);
    }
    // Also reached with an empty value, which is how TKelLanguageList::GetText marks a file for a
    // key that was not found.
    Modified = true;
}

bool TKelLanguage::IsLoaded(const QString &aFormName) const
{
    return ReadForms.contains(aFormName);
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
    // The order by name becomes the order of m_items. It decides which file answers first in
    // GetText and which one LangByObject falls back to.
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
            // The file object is destroyed here. Its Modified is still false, so its destructor
            // writes nothing over the file that could not be read.
            continue;
        }
        m_items.push_back(std::move(language));
    }
}

QString TKelLanguageList::GetText(const QString &aKey)
{
    for (const auto &language : m_items) {
        const QString value = language->GetText(aKey);
        // The raw value is tested, so a value made up of a comment alone ends the search too and
        // gives an empty text.
        if (!value.isEmpty())
            return KelLanguageValue(value);
    }
    QString prefix;
    QString key = aKey;
    // "FrmMain.Caption" gives the prefix "FrmMain"; a key without a dot, such as "Hello", goes to
    // AddLang as "unorder.Hello".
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
    // The closing dot keeps "FrmTree" from matching "FrmTreeList.Caption". Both sides are put in
    // lower case because contains() tells case apart.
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
    // Pointers given out by GetLanguage and LangByObject dangle from here on.
    while (!m_items.empty())
        m_items.pop_back(); // each file writes itself back when modified
}
