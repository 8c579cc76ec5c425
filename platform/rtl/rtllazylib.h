// Client libraries loaded at their first use instead of at start: a library that the first window
// never calls costs the start nothing. Beside each user a unit defines the library's functions it
// calls (same names and prototypes as the library's header) and forwards them through KEL_LAZY_CALL.
#pragma once

#include <mutex>

class LazyLibrary
{
public:
    // aFileName is the library's run-time name ("libcurl.so.4"); nothing is loaded here.
    explicit LazyLibrary(const char *aFileName) noexcept : m_fileName(aFileName) {}
    LazyLibrary(const LazyLibrary &) = delete;
    LazyLibrary &operator=(const LazyLibrary &) = delete;

    // The address of the library's function aName. The first call of any thread loads the library
    // (once; the handle stays for the life of the program). Throws Exception naming the library
    // when it cannot be loaded, or the function when the library has none of that name.
    void *symbol(const char *aName);
    const char *fileName() const noexcept { return m_fileName; }

private:
    const char *m_fileName;
    std::once_flag m_once;
    void *m_handle = nullptr;
};

// A forwarder's definition: the C name of the library's header, kept inside its own module so that
// the library itself (whose calls may bind to the first definition of a name) never reaches it.
#define KEL_LAZY_FORWARDER extern "C" __attribute__((visibility("hidden")))

// The library's function of the forwarder's own name, resolved on the forwarder's first call and
// kept (a failed resolution throws and is tried again on the next call).
#define KEL_LAZY_CALL(aLibrary, aName)                                                                       \
    ([]() {                                                                                                  \
        static const auto resolved = reinterpret_cast<decltype(&aName)>((aLibrary).symbol(#aName));          \
        return resolved;                                                                                     \
    }())
