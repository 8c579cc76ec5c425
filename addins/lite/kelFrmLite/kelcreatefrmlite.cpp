// The registration of kelFrmLite.
#include "kelcreatefrmlite.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace
{

// Filled by the units' static objects while the module loads.
std::vector<std::pair<int, TKelFrmLiteUnitProc>> &units()
{
    // Being local to the function, the list is built at the first call, so it exists whichever
    // unit's static object is constructed first.
    static std::vector<std::pair<int, TKelFrmLiteUnitProc>> list;
    return list;
}

} // namespace

TKelFrmLiteUnit::TKelFrmLiteUnit(int aOrder, TKelFrmLiteUnitProc aProc)
{
    units().emplace_back(aOrder, aProc);
}

QString KelFrmLiteName()
{
    return QStringLiteral("kelFrmLite.so");
}

extern "C" void RegisterKelFrmLite(TKelHandle aHandle)
{
    auto list = units();
    // Sorts a copy; units with equal numbers keep the order they were added in.
    std::stable_sort(list.begin(), list.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &unit : list)
        unit.second(aHandle, KelFrmLiteName());
}

KEL_REGISTER_PACKAGE("kelFrmLite.so", RegisterKelFrmLite);
