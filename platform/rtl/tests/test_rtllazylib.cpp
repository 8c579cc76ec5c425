/*
 * Checks that a shared library is opened on demand, that a failed load or lookup throws an error
 * with a fixed text, and that concurrent lookups agree. The first test goes through a forwarder
 * bearing SQLite's own function name and looks at the process's memory map before and after. It
 * has to run ahead of the others, which open the same library and would make its first check fail.
 */
#include <gtest/gtest.h>

#include "rtlexceptions.h"
#include "rtllazylib.h"

#include <QFile>
#include <dlfcn.h>
#include <thread>
#include <vector>

namespace
{

bool mapped(const char *aFileName)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    // A substring match, so libsqlite3.so also finds a mapped libsqlite3.so.0. A map that cannot
    // be opened gives false as well.
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(aFileName);
}

// A library this test program does not link: loaded only when the forwarder below is first called.
LazyLibrary sqliteLibrary("libsqlite3.so.0");

} // namespace

extern "C" int sqlite3_libversion_number(void);

KEL_LAZY_FORWARDER int sqlite3_libversion_number(void)
{
    return KEL_LAZY_CALL(sqliteLibrary, sqlite3_libversion_number)();
}

TEST(LazyLibrary, forwarder_loadsTheLibraryAtItsFirstCallOnly)
{
    ASSERT_FALSE(mapped("libsqlite3.so")) << "the test program must not link SQLite";
    EXPECT_GE(sqlite3_libversion_number(), 3000000);
    EXPECT_TRUE(mapped("libsqlite3.so"));
    EXPECT_EQ(sqlite3_libversion_number(), sqlite3_libversion_number());
}

TEST(LazyLibrary, missingLibraryOrFunction_throwsANamedError_everyTime)
{
    struct Case {
        const char *library;
        const char *function;
        const char *text;
    };
    const Case cases[] = {
        {"libkelbase-absent.so.9", "anything",
         "The client library \"libkelbase-absent.so.9\" cannot be loaded."},
        {"libsqlite3.so.0", "sqlite3_kelbase_absent",
         "The client library \"libsqlite3.so.0\" has no function sqlite3_kelbase_absent."},
    };
    for (const Case &c : cases) {
        LazyLibrary library(c.library);
        // The second attempt uses the same object, so a failure remembered as a null result would
        // show up here.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                library.symbol(c.function);
                ADD_FAILURE() << c.library << " " << c.function;
            } catch (const Exception &e) {
                EXPECT_EQ(e.Message(), QString::fromLatin1(c.text));
            }
        }
    }
}

TEST(LazyLibrary, threadsResolvingAtOnce_getTheLibrarysOneAddress)
{
    LazyLibrary library("libsqlite3.so.0");
    // Sized before the threads start, since growing would move the elements they write through
    // references.
    std::vector<void *> addresses(8);
    std::vector<std::thread> threads;
    for (void *&address : addresses)
        threads.emplace_back([&library, &address] { address = library.symbol("sqlite3_libversion"); });
    for (std::thread &t : threads)
        t.join();
    // RTLD_NOLOAD loads nothing: a handle comes back only if the library is already in the
    // process.
    void *handle = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    const void *real = dlsym(handle, "sqlite3_libversion");
    dlclose(handle);
    for (void *address : addresses)
        EXPECT_EQ(address, real);
}
