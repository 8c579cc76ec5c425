// Linked into every test program: before any test runs, the program gets a configuration, data
// and application directory of its own (removed at exit) and no session bus, so no test reads or
// writes the user's settings, files, registry, secrets or keyring. Tests that need their own set
// them again.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{

struct TestEnvironment {
    TestEnvironment()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kelbase-test-XXXXXX").string();
        if (::mkdtemp(pattern.data())) {
            dir = pattern;
            ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
            ::setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
            ::setenv("KELBASE_HOME", (dir + "/home").c_str(), 1);
        }
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    }
    ~TestEnvironment()
    {
        std::error_code ignored;
        if (!dir.empty())
            std::filesystem::remove_all(dir, ignored);
    }
    std::string dir;
};

const TestEnvironment testEnvironment;

} // namespace
