// Dates and times in a data list's cells: the engine's form of a time of day, and the form a
// typed date or time is kept in, the one the column shows its fetched values in.
#pragma once

#include <QString>

#include "utbfields.h"

// A time of day as the engine keeps it ("09:55:30"; ".zzz" only with milliseconds), from the
// text shown or typed ("9:55:30", "9:55", "9:55:30 AM"). EConvertError for a text that is no
// time; an empty text stays empty.
QString KelStoredTime(const QString &aText);

// The text typed into a cell, in the form its column shows fetched values, when that form is the
// same value to the engine; otherwise the text as it stands: one that is no date or time (the
// row refuses it when applied), and one the form would change (milliseconds it leaves out,
// seconds a form without them would drop).
// A date (kft_date) or a date and time (kft_datetime): "3.1.2023 9:55:30" as the short date
// and long time show it.
QString KelShownDate(const QString &aText, TMavFieldType aType);
// A time of day: "9:55:30" as the long time shows it ("9:55:30 AM" under a 12-hour clock).
QString KelShownTime(const QString &aText);
