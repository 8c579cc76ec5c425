// Fixture of the Professional add-in's tests: the dialect fixture's application directory and
// settings, with kelDialect, kelLite and kelProf registered and initialised as at start-up.
#pragma once

#include "dialecttest.h"
#include "kelcreateprof.h"
#include "keldprint.h"
#include "keldreport.h"

class ProfTest : public DialectTest
{
protected:
    // Start-up: answers the project "Reports" (nil when it was not published).
    TKelListObject *startProf()
    {
        start();
        startLite();
        KelRegisterPackage(QStringLiteral("kelProf.so"), RegisterKelProf);
        TKelLibrary *prof = LibraryList->GetLibByName(QStringLiteral("kelProf.so"));
        EXPECT_NE(prof, nullptr);
        if (prof && prof->OnInit)
            prof->OnInit(prof);
        return reports();
    }
    TKelListObject *reports() const { return LibraryList->Projects.GetProject(QStringLiteral("Reports")); }

    // A new applied item of a list (a report, band or cell), with its fields set.
    static TKelItemObject *add(TKelListObject *aList, quint16 aType,
                               const std::vector<std::pair<const char *, QString>> &aFields = {})
    {
        TKelItemObject *item = aList->AdoptItem(std::make_unique<TKelTblItemObject>(aList));
        item->TypeObject = aType;
        item->Inserted = true;
        item->BeginEdit();
        item->New();
        for (const auto &[name, value] : aFields)
            item->GetFBN(QLatin1String(name))->SetString(value);
        item->ApplyEdit();
        return item;
    }
    // A report with bands, each with cells of the given values.
    TKelItemObject *addReport(const QString &aName,
                              const std::vector<std::pair<QString, QStringList>> &aBands, int aBandType = 0)
    {
        TKelItemObject *report = add(reports(), kelReportType, {{"name", aName}});
        TKelListObject *bands = report->GetChild();
        for (const auto &[band, cells] : aBands) {
            TKelItemObject *b =
                add(bands, kelReportBandType, {{"name", band}, {"type", QString::number(aBandType)}});
            for (const QString &value : cells)
                add(b->GetChild(), kelReportFieldType, {{"repval", value}, {"width", QStringLiteral("150")}});
        }
        behaviour(report)->Generate(); // as the report viewer does after every change of its bands
        return report;
    }
    static TKelDReport *behaviour(TKelItemObject *aReport)
    {
        return dynamic_cast<TKelDReport *>(aReport->GetCBN(QStringLiteral("Report")));
    }
    static QString field(TKelItemObject *aItem, const char *aName)
    {
        return aItem->GetFBN(QLatin1String(aName))->GetString();
    }
};
