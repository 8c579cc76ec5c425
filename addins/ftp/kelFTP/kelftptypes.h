// Object type numbers of the FTP add-in.
#pragma once

namespace KelFtpType
{
constexpr int ConnectSetting = 700; // the add-in's setting item, where the FTP store lives
constexpr int FTPList = 701;        // "FTPList", the connections (the project root)
constexpr int FTP = 702;            // "FTP", one connection
constexpr int FtpDirList = 703;     // "FtpDirList", a remote directory listing
constexpr int FtpDirItem = 704;     // "FtpDirItem", one remote file or directory
} // namespace KelFtpType
