// The program's start loads no client library that the first window does not call: each one
// comes with the first feature that uses it.
#include "ftpclient.h"
#include "programtest.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

bool mapped(const char *aFileName)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(aFileName);
}

// A local port where nothing listens: bound, read and closed again.
int closedPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    const bool ok = bind(fd, reinterpret_cast<sockaddr *>(&address), size) == 0 &&
                    getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) == 0;
    close(fd);
    return ok ? ntohs(address.sin_port) : 0;
}

class StartUpLibraries : public ProgramTest
{
};

} // namespace

TEST_F(StartUpLibraries, theMainWindow_mapsNoClientLibrary_untilAFeatureUsesIt)
{
    Start();
    for (const char *library : {"libcurl.so", "libpx.so", "libzip.so", "libmariadb.so", "libxlsxwriter.so",
                                "libfbclient.so", "libodbc.so"})
        EXPECT_FALSE(mapped(library)) << library << " is loaded at start";

    // An FTP connection to a port where nothing answers: the attempt fails, libcurl is there.
    const int port = closedPort();
    ASSERT_GT(port, 0);
    FtpClient ftp;
    EXPECT_FALSE(mapped("libcurl.so"));
    ftp.Host = QStringLiteral("127.0.0.1");
    ftp.Port = port;
    ftp.ConnectTimeout = 5;
    EXPECT_THROW(ftp.Connect(), EFtpError);
    EXPECT_TRUE(mapped("libcurl.so"));
}
