// Free watch of Kelbase: the watches registered now.
#include "kelufreewatch.h"

#include <vector>

namespace
{

std::vector<TKelFreeWatch *> &watches()
{
    static std::vector<TKelFreeWatch *> all;
    return all;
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
