// The stream field: a value that names a file and the bytes loaded from it.
#include "utbfields.h"

#include "rtlexceptions.h"
#include "rtlformat.h"

// Holds a file name as the field's value and the file's bytes in m_stream, which this field owns
// and creates empty in both constructors. SetString changes the name alone, while LoadFromFile
// changes both name and bytes. GetStream and CopyFrom leave the stream at position 0.
TMavStreamField::TMavStreamField(const QString &Name, TMavFieldType FieldType)
    : TMavField(Name, FieldType), m_stream(std::make_unique<TMemoryStream>())
{
}

TMavStreamField::TMavStreamField(const TMavField &ShapeOf, TMavSameShape)
    : TMavField(ShapeOf, TMavSameShape{}), m_stream(std::make_unique<TMemoryStream>())
{
}

TMavStreamField::~TMavStreamField() = default;

QString TMavStreamField::FTS() const
{
    return QStringLiteral("Stream");
}

QString TMavStreamField::GetString()
{
    return GetValue();
}

void TMavStreamField::SetString(const QString &Text)
{
    SetValue(Text.trimmed());
    hndlChangeField();
}

void TMavStreamField::LoadFromFile(const QString &FileName)
{
    const QString name = FileName.trimmed();
    try {
        // A separate stream takes the file first, so a failed read reaches the handler before
        // m_stream has been cleared.
        TMemoryStream loaded;
        loaded.LoadFromFile(name);
        m_stream->Clear();
        m_stream->CopyFrom(loaded, 0);
        m_stream->SetPosition(0);
    } catch (const Exception &e) {
        Abort(Format(QStringLiteral("File %s no found. %s"), {name, e.Message()}));
    }
    SetValue(name);
    hndlChangeField();
}

QString TMavStreamField::GetSQLValue()
{
    return {};
}

void TMavStreamField::CopyFrom(TMavField *Other)
{
    TMavField::CopyFrom(Other);
    if (Other->FieldType() == kft_stream)
        if (auto *source = dynamic_cast<TMavStreamField *>(Other)) {
            m_stream->Clear();
            m_stream->Data() = source->m_stream->Data();
            m_stream->SetPosition(0);
        }
}

TMemoryStream *TMavStreamField::GetStream()
{
    // Rewinding on each call lets callers read from the first byte; the pointer remains owned by
    // the field.
    m_stream->SetPosition(0);
    return m_stream.get();
}
