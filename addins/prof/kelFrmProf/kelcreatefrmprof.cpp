// The registration of kelFrmProf.
#include "kelcreatefrmprof.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace
{

// Filled by the units' static objects while the module loads.
std::vector<std::pair<int, TKelFrmProfUnitProc>> &units()
{
    // A function-local static is built on the first call, so a unit's static object can add to it
    // whatever order the source files are initialised in.
    static std::vector<std::pair<int, TKelFrmProfUnitProc>> list;
    return list;
}

} // namespace

TKelFrmProfUnit::TKelFrmProfUnit(int aOrder, TKelFrmProfUnitProc aProc)
{
    units().emplace_back(aOrder, aProc);
}

QString KelFrmProfName()
{
    return QStringLiteral("kelFrmProf.so");
}

extern "C" void RegisterKelFrmProf(TKelHandle aHandle)
{
    auto list = units();
    // Sorts a copy, so the collected list stays as it was; units of equal number keep the order
    // they were added in.
    std::stable_sort(list.begin(), list.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &unit : list)
        unit.second(aHandle, KelFrmProfName());
}

KEL_REGISTER_PACKAGE("kelFrmProf.so", RegisterKelFrmProf);
