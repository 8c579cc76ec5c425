// Client libraries loaded at their first use (see rtllazylib.h).
#include "rtllazylib.h"
#include "rtlexceptions.h"

#include <dlfcn.h>

void *LazyLibrary::symbol(const char *aName)
{
    // A failed load also completes the once, so it is not tried again: later calls find the null
    // handle and throw. Threads arriving meanwhile wait here until m_handle is set.
    std::call_once(m_once, [this] { m_handle = dlopen(m_fileName, RTLD_NOW | RTLD_LOCAL); });
    if (!m_handle)
        throw Exception(
            QStringLiteral("The client library \"%1\" cannot be loaded.").arg(QLatin1String(m_fileName)));
    void *address = dlsym(m_handle, aName);
    if (!address)
        throw Exception(QStringLiteral("The client library \"%1\" has no function %2.")
                            .arg(QLatin1String(m_fileName), QLatin1String(aName)));
    return address;
}
