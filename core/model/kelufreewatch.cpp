// Free watch of Kelbase: the watches registered now.
#include "kelufreewatch.h"

#include <vector>

namespace
{

// Never destroyed: an object freed late in the exit still finds the (empty) list.
std::vector<TKelFreeWatch *> &watches()
{
    static auto *all = new std::vector<TKelFreeWatch *>;
    return *all;
}

} // namespace

TKelFreeWatch::TKelFreeWatch(std::function<void()> aOnFree) : m_onFree(std::move(aOnFree))
{
    watches().push_back(this);
}

TKelFreeWatch::~TKelFreeWatch()
{
    std::erase(watches(), this);
}

void TKelFreeWatch::Freed()
{
    for (TKelFreeWatch *watch : watches())
        watch->m_onFree();
}

void TKelFreeWatch::Unlisted()
{
    Freed();
}
