// Command-line switches of Kelbase.
#include "keluparameters.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "keluerror.h"
#include "keluglobal.h"
#include "rtl.h"

// Turns the command line into settings and actions, in two passes over the same parameters.
// GoIniParameters handles the switches that must act before the configuration is read: the choice
// of the file and the data and save flags. GoParameters runs scripts, opens a connection file and
// notes the wish to exit. Both go through walkParameters, so they agree on which parameters are
// values, and both do nothing until Properties exists. The hooks link to the rest of the program
// and may be left empty.
std::function<QStringList()> KelParametersHook = [] {
    // Drops the program name at index 0. arguments() needs an application object, so without one
    // the list is empty.
    return QCoreApplication::instance() ? QCoreApplication::arguments().mid(1) : QStringList();
};
std::function<bool(const QString &)> KelExecuteScriptHook;
std::function<void(const QString &, const std::vector<std::pair<QString, QString>> &)> KelOpenConnectionHook;

namespace {

// Switches that take the next parameter as their value, in either pass.
bool takesValue(const QString &lowered)
{
    // Both passes must skip the same values: if one of them missed "-open" here, the file name
    // would be taken for a switch.
    return lowered == QLatin1String("-ini") || lowered == QLatin1String("-e") || lowered == QLatin1String("-open");
}

// Walks the parameters; the handler gets each switch lower-cased and its value (empty when none
// or when it is the last parameter).
void walkParameters(const std::function<void(const QString &, const QString &)> &handler)
{
    const QStringList params = KelParametersHook ? KelParametersHook() : QStringList();
    for (int i = 0; i < params.size(); ++i) {
        const QString lowered = params[i].toLower();
        QString value;
        // The next parameter is taken whatever it looks like, so "-ini -nosave" makes "-nosave"
        // the file name and not a switch. The value keeps its letter case.
        if (takesValue(lowered)) {
            if (i + 1 < params.size())
                value = params[i + 1];
            ++i;
        }
        handler(lowered, value);
    }
}

// A connection-string value that cannot add attributes of its own.
QString connectionValue(const QString &value)
{
    // A plain value goes in as it is. One with a semicolon, a quote or outer spaces is put in
    // double quotes, with inner double quotes doubled: a;b becomes "a;b", and a"b becomes "a""b".
    if (!value.contains(u';') && !value.contains(u'"') && !value.contains(u'\'') && value.trimmed() == value)
        return value;
    QString quoted = value;
    quoted.replace(u'"', QLatin1String("\"\""));
    return u'"' + quoted + u'"';
}

void runScriptFile(const QString &fileName)
{
    QString script;
    try {
        TStringList lines;
        lines.LoadFromFile(ToLocalPath(fileName));
        script = lines.Text();
    } catch (const Exception &e) {
        ErrRaise(0, QStringLiteral("Kelbase"), QStringLiteral("Default"), e.Message(), {ttError});
    }
    if (KelExecuteScriptHook)
        KelExecuteScriptHook(script);
}

} // namespace

std::vector<std::pair<QString, QString>> OpenFileAttributes(const QString &aFileName)
{
    // Only the extension decides, in any letter case; the file is not opened. An unknown extension
    // gives an empty list, which GoParameters takes as nothing to open.
    const QString ext = ExtractFileExt(aFileName).toLower();
    const QString name = ExtractFileName(ToLocalPath(aFileName));
    const QString dir = ExtractFilePath(ToLocalPath(aFileName));
    using Attrs = std::vector<std::pair<QString, QString>>;
    if (ext == QLatin1String(".gdb") || ext == QLatin1String(".fdb")) {
        return Attrs{{QStringLiteral("model"), QStringLiteral("NATIVE-INTERBASE")},
                     {QStringLiteral("alias"), aFileName},
                     {QStringLiteral("coname"), name},
                     {QStringLiteral("dialect"), QStringLiteral("Firebird")},
                     {QStringLiteral("login"), Properties ? Properties->GetSetting(QStringLiteral("open_login"))
                                                          : QStringLiteral("sysdba")},
                     {QStringLiteral("passwd"), Properties ? Properties->GetSetting(QStringLiteral("open_passwd"))
                                                           : QString()}};
    }
    if (ext == QLatin1String(".mdb")) {
        return Attrs{{QStringLiteral("model"), QStringLiteral("ADO-MSACCESS")},
                     {QStringLiteral("alias"),
                      Format(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%s;Persist Security Info=False"),
                             {connectionValue(aFileName)})},
                     {QStringLiteral("coname"), name},
                     {QStringLiteral("dialect"), QStringLiteral("Microsoft Access")}};
    }
    if (ext == QLatin1String(".dbf")) {
        // These tables are single files in a directory, so the directory is what gets opened: for
        // /data/x.dbf the alias is the path of /data.
        return Attrs{{QStringLiteral("model"), QStringLiteral("NATIVE-DBF")},
                     {QStringLiteral("alias"), dir},
                     {QStringLiteral("coname"), dir},
                     {QStringLiteral("dialect"), QStringLiteral("File Systems")}};
    }
    if (ext == QLatin1String(".db") || ext == QLatin1String(".mb") || ext == QLatin1String(".px")) {
        return Attrs{{QStringLiteral("model"), QStringLiteral("BDE-PDX")},
                     {QStringLiteral("alias"), dir},
                     {QStringLiteral("coname"), dir},
                     {QStringLiteral("dialect"), QStringLiteral("Borland Paradox")}};
    }
    return {};
}

void GoIniParameters()
{
    if (!Properties)
        return;
    walkParameters([](const QString &sw, const QString &value) {
        if (sw == QLatin1String("-ini")) {
            Properties->SetConfigFile(value);
        } else if (sw == QLatin1String("-nodb")) {
            Properties->UseData = false;
        } else if (sw == QLatin1String("-nosave")) {
            Properties->CanSave = false;
        } else if (sw == QLatin1String("-open")) {
            Properties->UseData = false;
            Properties->CanSave = false;
        }
    });
}

void GoParameters()
{
    if (!Properties)
        return;
    // Switches act in the order given, so a script named before "-open" runs before the connection
    // is opened.
    walkParameters([](const QString &sw, const QString &value) {
        if (sw == QLatin1String("-e")) {
            runScriptFile(value);
        } else if (sw == QLatin1String("-open")) {
            const auto fields = OpenFileAttributes(value);
            if (!fields.empty() && KelOpenConnectionHook)
                KelOpenConnectionHook(value, fields);
        } else if (sw == QLatin1String("-exit")) {
            Properties->HasExit = true;
        }
    });
}
