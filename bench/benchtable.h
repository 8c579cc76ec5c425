// The table the fetch benchmarks read: "t", 1,000,000 rows of an integer, a text of 30, a
// number, a date and a text of 100.
#pragma once

#include "udbtools.h"

// Selects every column of "t" (aFromType: how the table is named in the FROM list).
inline void SelectBenchTable(TMavSelector &s, TMavFieldType aFromType = kft_string)
{
    s.Select->AddField(QStringLiteral("id"), kft_integer);
    s.Select->AddField(QStringLiteral("name"), kft_string);
    s.Select->AddField(QStringLiteral("price"), kft_float);
    s.Select->AddField(QStringLiteral("born"), kft_date);
    s.Select->AddField(QStringLiteral("note"), kft_string);
    s.From->AddField(QStringLiteral("t"), aFromType);
}
