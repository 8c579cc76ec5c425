// Exception kinds the system names.
#include "rtlexceptions.h"

void Abort(const QString &message)
{
    throw EAbort(message);
}
