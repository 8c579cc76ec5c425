// Free watch of Kelbase: tells its holder whenever an object of the tree that somebody watches
// (through TWatchedPtr) is freed, or an item leaves its list, for as long as the watch lives. A
// view of objects it does not own (a project window's tree) drops then what went.
#pragma once

#include <functional>

class TKelFreeWatch
{
public:
    explicit TKelFreeWatch(std::function<void()> aOnFree);
    ~TKelFreeWatch();
    TKelFreeWatch(const TKelFreeWatch &) = delete;
    TKelFreeWatch &operator=(const TKelFreeWatch &) = delete;

    // Told by a watched object's destructor: every watch's call runs. A call may only note that
    // work is to be done (the object is half gone).
    static void Freed();
    // Told by a list that an item left it (kept among its deleted items until the save): a view
    // drops it as a freed one.
    static void Unlisted();

private:
    std::function<void()> m_onFree;
};
