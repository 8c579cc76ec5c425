// Command-line switches of Kelbase.
#include "keluparameters.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "codes.h"
#include "kelcoretypes.h"
#include "keludllreg.h"
#include "keluerror.h"
#include "keluglobal.h"
#include "keluprocesor.h"
#include "kelutbllist.h"
#include "rtl.h"
#include "utbfields.h"

// Turns the command line into actions in two passes over the same parameters. GoIniParameters
// handles the switches that decide which configuration file is used and whether layout databases
// and saving are on; GoParameters runs scripts, opens database files and notes a requested exit.
// Both go through walkParameters, pass over what they don't know and do nothing without
// Properties. "-open" counts in both: the first pass sets the flags, the second makes the
// connection from the attributes that OpenFileAttributes derives from the file's extension. This
// hook supplies the parameters, by default without the program name.
std::function<QStringList()> KelParametersHook = [] {
    return QCoreApplication::instance() ? QCoreApplication::arguments().mid(1) : QStringList();
};
// When set, it receives the script text in place of ExecuteScript; its result is not used.
std::function<bool(const QString &)> KelExecuteScriptHook;

namespace
{

// Switches that take the next parameter as their value, in either pass.
bool takesValue(const QString &lowered)
{
    // Both passes need the full list, even for switches they ignore: otherwise the first pass
    // would take the value in "-e -nosave" for a switch and turn saving off.
    return lowered == QLatin1String("-ini") || lowered == QLatin1String("-e") ||
           lowered == QLatin1String("-open");
}

// Walks the parameters; the handler gets each switch lower-cased and its value (empty when none
// or when it is the last parameter).
void walkParameters(const std::function<void(const QString &, const QString &)> &handler)
{
    const QStringList params = KelParametersHook ? KelParametersHook() : QStringList();
    for (int i = 0; i < params.size(); ++i) {
        // Only the switch is lower-cased; the value keeps its case for case-sensitive file
        // systems, so "-INI My.ini" arrives as "-ini" and "My.ini".
        const QString lowered = params[i].toLower();
        QString value;
        if (takesValue(lowered)) {
            if (i + 1 < params.size())
                value = params[i + 1];
            // Steps over the value so that it is not handled as a parameter itself.
            ++i;
        }
        handler(lowered, value);
    }
}

// A connection-string value that cannot add attributes of its own.
QString connectionValue(const QString &value)
{
    // A semicolon would end the value, quotes could open a quoted one and outer spaces could be
    // lost, so these cases are quoted with inner double quotes doubled: a;b.mdb becomes "a;b.mdb".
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
    else
        ExecuteScript(nullptr, script);
}

// A new connection (type 102) of the "connections" project for the file, shown at its table list.
void openConnection(const QString &fileName)
{
    const auto attributes = OpenFileAttributes(fileName);
    TKelListObject *connections =
        LibraryList ? LibraryList->Projects.GetProject(QStringLiteral("connections")) : nullptr;
    // Checked before anything is adopted, so an unsupported extension or a missing project leaves
    // no empty connection in the list.
    if (attributes.empty() || !connections)
        return;
    // The list owns the item from here on; the pointer is only borrowed.
    auto *connection = connections->AdoptItem(std::make_unique<TKelTblItemObject>(connections));
    connection->TypeObject = KelCoreType::Connect;
    connection->New();
    for (const auto &[name, value] : attributes) {
        // Attributes for which the connection has no field are skipped.
        if (TMavField *field = connection->GetFBN(name))
            field->SetString(value);
    }
    if (!connection->ApplyEdit())
        return;
    TKelObject *tables = connection->GetObjectByType(KelCoreType::TableList, owDown);
    // For these types the connection covers a whole directory, so the file's own table is picked
    // as well: /data/customer.dbf opens /data/ with "customer" active. If it isn't found, the
    // list's active item is left alone.
    const QString ext = ExtractFileExt(fileName).toLower();
    const bool tableFile = ext == QLatin1String(".dbf") || ext == QLatin1String(".db") ||
                           ext == QLatin1String(".mb") || ext == QLatin1String(".px");
    if (auto *list = dynamic_cast<TKelListObject *>(tables); list && tableFile) {
        const QString table = ExtractFileNoExt(ToLocalPath(fileName));
        if (TKelItemObject *item = list->Find(QStringLiteral("name"), table))
            list->SetActiveObject(item);
    }
    connection->ChangeObject(tables ? tables : connection);
}

} // namespace

// The extension alone decides, in any letter case; the file is not opened. An empty result means
// the type is not supported, which openConnection relies on to stop.
std::vector<std::pair<QString, QString>> OpenFileAttributes(const QString &aFileName)
{
    const QString ext = ExtractFileExt(aFileName).toLower();
    const QString name = ExtractFileName(ToLocalPath(aFileName));
    const QString dir = ExtractFilePath(ToLocalPath(aFileName));
    using Attrs = std::vector<std::pair<QString, QString>>;
    if (ext == QLatin1String(".gdb") || ext == QLatin1String(".fdb")) {
        return Attrs{{QStringLiteral("model"), QStringLiteral("NATIVE-INTERBASE")},
                     {QStringLiteral("alias"), aFileName},
                     {QStringLiteral("coname"), name},
                     {QStringLiteral("dialect"), QStringLiteral("Firebird")},
                     {QStringLiteral("login"), Properties
                                                   ? Properties->GetSetting(QStringLiteral("open_login"))
                                                   : QStringLiteral("sysdba")},
                     {QStringLiteral("passwd"),
                      Properties ? Properties->GetSetting(QStringLiteral("open_passwd")) : QString()}};
    }
    if (ext == QLatin1String(".mdb")) {
        return Attrs{
            {QStringLiteral("model"), QStringLiteral("ADO-MSACCESS")},
            {QStringLiteral("alias"),
             Format(QStringLiteral(
                        "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%s;Persist Security Info=False"),
                    {connectionValue(aFileName)})},
            {QStringLiteral("coname"), name},
            {QStringLiteral("dialect"), QStringLiteral("Microsoft Access")}};
    }
    if (ext == QLatin1String(".dbf")) {
        // Here the directory plays the database, so files from one folder yield the same alias and
        // name.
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
            // A file opened this way works without the layout databases and leaves the stored
            // settings alone.
            Properties->UseData = false;
            Properties->CanSave = false;
        }
    });
}

// Switches act in the order given. "-exit" only sets a flag, so in "-exit -e a.txt" the script
// still runs.
void GoParameters()
{
    if (!Properties)
        return;
    walkParameters([](const QString &sw, const QString &value) {
        if (sw == QLatin1String("-e")) {
            runScriptFile(value);
        } else if (sw == QLatin1String("-open")) {
            openConnection(value);
        } else if (sw == QLatin1String("-exit")) {
            Properties->HasExit = true;
        }
    });
}
