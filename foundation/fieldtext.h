// The text of a field as it stands: what a database holds, or what a user typed into a data
// cell. SetString trims, which suits form fields (names, settings); a database value must keep
// its blanks.
#pragma once

#include "utbfields.h"

// A string or memo field stores aText as it stands (blanks and line breaks at its ends kept)
// and runs its change handlers when the text differs from its value; other kinds take the text
// through SetString.
inline void SetFieldText(TMavField *aField, const QString &aText)
{
    if (aField->FieldType() != kft_string && aField->FieldType() != kft_memo) {
        aField->SetString(aText);
        return;
    }
    if (aText != aField->GetValue()) {
        aField->SetValue(aText);
        aField->hndlChangeField();
    }
}
