// Huge pages for the C library's heap, asked through its tunables at the program's start.
#include "rtlheap.h"

#include <QFile>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace
{

const char *const tunablesName = "GLIBC_TUNABLES";
const char *const hugePages = "glibc.malloc.hugetlb=1";
// Set for the started program only: what GLIBC_TUNABLES held before ("=" + value), or "-" for
// nothing.
const char *const heldName = "KELBASE_HEAP_TUNABLES";

void restore(const std::string &aHeld)
{
    if (aHeld.empty() || aHeld[0] != '=')
        unsetenv(tunablesName);
    else
        setenv(tunablesName, aHeld.c_str() + 1, 1);
}

} // namespace

bool RtlHugePagesOnRequest()
{
    QFile mode(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
    return mode.open(QIODevice::ReadOnly) && mode.readLine().contains("[madvise]");
}

void RtlHugePageHeap(char **argv)
{
    if (const char *held = getenv(heldName)) {
        // Started again: the library has read its setting; the environment is given back.
        const std::string was = held;
        unsetenv(heldName);
        restore(was);
        return;
    }
    if (!argv || !argv[0] || !RtlHugePagesOnRequest())
        return;
    const char *tunables = getenv(tunablesName);
    // The user's own choice stands.
    if (tunables && std::strstr(tunables, "glibc.malloc.hugetlb"))
        return;
    const std::string was = tunables ? std::string("=") + tunables : std::string("-");
    const std::string asked = tunables && *tunables ? std::string(tunables) + ':' + hugePages : hugePages;
    setenv(heldName, was.c_str(), 1);
    setenv(tunablesName, asked.c_str(), 1);
    execv("/proc/self/exe", argv);
    // Not started again: on as it is.
    unsetenv(heldName);
    restore(was);
}
