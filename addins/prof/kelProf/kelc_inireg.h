// Script import of the registry and of ini files: "TREGISTRY" and "TREGINIFILE" on the registry
// file, "TINIFILE" (the shared ini), "TMEMINIFILE" (a private copy written at UPDATEFILE) and
// "TREGISTRYINIFILE" behind one "TCUSTOMINIFILE", "TSTRINGHASH", "THASHEDSTRINGLIST".
#pragma once

#include <QHash>
#include <memory>

#include "inifile.h"
#include "keluprocesor.h"
#include "registry.h"
#include "rtlstream.h"

// The registry as scripts see it: the platform's registry and the access mask they set.
class TScriptRegistry : public TRegistry
{
public:
    virtual ~TScriptRegistry() = default;
    quint32 Access = 0xF003F; // KEY_ALL_ACCESS; kept for scripts, the file has no rights
};

// The registry as an ini file: sections are sub-keys of the key the file name names (below
// HKEY_CURRENT_USER), idents are their values.
class TRegIniFile : public TScriptRegistry
{
public:
    explicit TRegIniFile(const QString &aFileName);
    const QString FileName;

    QString ReadString(const QString &aSection, const QString &aIdent, const QString &aDefault) const;
    int ReadInteger(const QString &aSection, const QString &aIdent, int aDefault) const;
    bool ReadBool(const QString &aSection, const QString &aIdent, bool aDefault) const;
    void WriteString(const QString &aSection, const QString &aIdent, const QString &aValue);
    void WriteInteger(const QString &aSection, const QString &aIdent, int aValue);
    void WriteBool(const QString &aSection, const QString &aIdent, bool aValue);
    QStringList ReadSection(const QString &aSection) const;
    QStringList ReadSections() const;
    QStringList ReadSectionValues(const QString &aSection) const;
    void EraseSection(const QString &aSection);
    void DeleteKey(const QString &aSection, const QString &aIdent);
    bool SectionExists(const QString &aSection) const;
    bool ValueExists(const QString &aSection, const QString &aIdent) const;

private:
    // A registry on the section's key; false when it does not exist and not aCreate.
    bool openSection(TRegistry &aReg, const QString &aSection, bool aCreate) const;
    QString m_base;
};

// The common face of the ini classes; the typed members go through ReadString/WriteString of
// the object's own class.
class TCustomIniFile
{
public:
    virtual ~TCustomIniFile() = default;
    virtual QString FileName() const = 0;
    virtual QString ReadString(const QString &aSection, const QString &aIdent, const QString &aDefault) = 0;
    virtual void WriteString(const QString &aSection, const QString &aIdent, const QString &aValue) = 0;
    virtual QStringList ReadSection(const QString &aSection) = 0;
    virtual QStringList ReadSections() = 0;
    virtual QStringList ReadSectionValues(const QString &aSection) = 0;
    virtual void EraseSection(const QString &aSection) = 0;
    virtual void DeleteKey(const QString &aSection, const QString &aIdent) = 0;
    virtual void UpdateFile() = 0;
    virtual bool SectionExists(const QString &aSection);
    virtual bool ValueExists(const QString &aSection, const QString &aIdent);

    int ReadInteger(const QString &aSection, const QString &aIdent, int aDefault);
    void WriteInteger(const QString &aSection, const QString &aIdent, int aValue);
    bool ReadBool(const QString &aSection, const QString &aIdent, bool aDefault);
    void WriteBool(const QString &aSection, const QString &aIdent, bool aValue);
    double ReadFloat(const QString &aSection, const QString &aIdent, double aDefault);
    void WriteFloat(const QString &aSection, const QString &aIdent, double aValue);
    // aKind: 'd' date, 't' time, anything else date and time. A text that is no date: aDefault.
    double ReadDateTime(const QString &aSection, const QString &aIdent, double aDefault, char aKind);
    void WriteDateTime(const QString &aSection, const QString &aIdent, double aValue, char aKind);
    // Binary data as hexadecimal text: written from the stream's position to its end; read
    // into the stream at its position, which is kept. Answers the bytes read.
    int ReadBinaryStream(const QString &aSection, const QString &aIdent, TStream &aValue);
    void WriteBinaryStream(const QString &aSection, const QString &aIdent, TStream &aValue);
};

// "TINIFILE" (shared, every write reaches the file) and "TMEMINIFILE" (a private copy).
class TScriptIniFile : public TCustomIniFile
{
public:
    TScriptIniFile(const QString &aFileName, TIniSharing aSharing);
    QString FileName() const override { return m_ini->FileName(); }
    QString ReadString(const QString &aSection, const QString &aIdent, const QString &aDefault) override;
    void WriteString(const QString &aSection, const QString &aIdent, const QString &aValue) override;
    QStringList ReadSection(const QString &aSection) override { return m_ini->ReadSection(aSection); }
    QStringList ReadSections() override { return m_ini->ReadSections(); }
    QStringList ReadSectionValues(const QString &aSection) override
    {
        return m_ini->ReadSectionValues(aSection);
    }
    void EraseSection(const QString &aSection) override;
    void DeleteKey(const QString &aSection, const QString &aIdent) override;
    void UpdateFile() override { m_ini->UpdateFile(); }
    bool SectionExists(const QString &aSection) override { return m_ini->SectionExists(aSection); }
    bool ValueExists(const QString &aSection, const QString &aIdent) override;
    TIniFile &Ini() { return *m_ini; }

private:
    void checkWritten() const; // a shared file that could not be written: the error names it
    std::unique_ptr<TIniFile> m_ini;
};

class TMemIniFile : public TScriptIniFile
{
public:
    explicit TMemIniFile(const QString &aFileName) : TScriptIniFile(aFileName, TIniSharing::Private) {}
};

// "TREGISTRYINIFILE": the ini interface on a registry ini file.
class TRegistryIniFile : public TCustomIniFile
{
public:
    explicit TRegistryIniFile(const QString &aFileName) : m_reg(aFileName) {}
    TRegIniFile &RegIniFile() { return m_reg; }
    QString FileName() const override { return m_reg.FileName; }
    QString ReadString(const QString &aSection, const QString &aIdent, const QString &aDefault) override;
    void WriteString(const QString &aSection, const QString &aIdent, const QString &aValue) override;
    QStringList ReadSection(const QString &aSection) override { return m_reg.ReadSection(aSection); }
    QStringList ReadSections() override { return m_reg.ReadSections(); }
    QStringList ReadSectionValues(const QString &aSection) override
    {
        return m_reg.ReadSectionValues(aSection);
    }
    void EraseSection(const QString &aSection) override { m_reg.EraseSection(aSection); }
    void DeleteKey(const QString &aSection, const QString &aIdent) override
    {
        m_reg.DeleteKey(aSection, aIdent);
    }
    void UpdateFile() override {} // every write reaches the file at once
    bool SectionExists(const QString &aSection) override { return m_reg.SectionExists(aSection); }
    bool ValueExists(const QString &aSection, const QString &aIdent) override
    {
        return m_reg.ValueExists(aSection, aIdent);
    }

private:
    TRegIniFile m_reg;
};

// "TSTRINGHASH": texts to numbers, compared with letter case; VALUEOF of a missing key is -1.
class TStringHash
{
public:
    explicit TStringHash(int) {}
    virtual ~TStringHash() = default;
    QHash<QString, int> Items;
};

class THashedStringList : public TStringList
{
};

class TIFPS3CE_IniReg : public TIFPS3Plugin
{
public:
    TIFPS3CE_IniReg();
};

// The declarations and bindings of the plug-in.
void SIRegister_IniReg(kelscript::ScriptLibrary &aLibrary);
