// Script import of the FTP add-in.
#include "kelc_ftp.h"

#include "keldftpdir.h"
#include "keluftpmain.h"

using namespace kelscript;

// Publishes the FTP behaviours to scripts: each method or property pairs a Pascal declaration with
// a lambda that unpacks the call's arguments and forwards them to the C++ object. The lambdas keep
// no state and check nothing, so logins and error reports are those of the methods called.
// TIFPS3CE_KelCFTP fills a library with this function and gives it to its plugin base.
void SIRegister_kelc_ftp(ScriptLibrary &aLibrary)
{
    // The declared argument order must match the indexes read: Download takes 0 as local
    // directory, 1 as remote directory and 2 as file name. A setter reads the last argument,
    // count() - 1, as the new value.
    aLibrary.addClass<TKelDFtp, TKelCCItem>(QStringLiteral("TKELDFTP"), QStringLiteral("TKELCCITEM"))
        .method(QStringLiteral("procedure Upload(aLocalFileName, aRemoteFileName: String)"),
                [](TKelDFtp &o, NativeCall &c) { o.Upload2(c.toString(0), c.toString(1)); })
        .method(QStringLiteral("procedure Download(aLocalDir, aRemoteDir, aFileName: String)"),
                [](TKelDFtp &o, NativeCall &c) { o.Download2(c.toString(0), c.toString(1), c.toString(2)); })
        .property(
            QStringLiteral("RemoteDir"), QStringLiteral("String"),
            [](TKelDFtp &o, NativeCall &c) { c.setResult(o.RemoteDir); },
            [](TKelDFtp &o, NativeCall &c) { o.SetRemoteDir(c.toString(c.count() - 1)); })
        .property(
            QStringLiteral("Connected"), QStringLiteral("Boolean"),
            [](TKelDFtp &o, NativeCall &c) { c.setResult(o.GetConnected()); },
            [](TKelDFtp &o, NativeCall &c) { o.SetConnected(c.toBool(c.count() - 1)); });

    // Dir is worked out at each read: a connection directory "/pub" with the item "docs" below it
    // gives "/pub/docs/".
    aLibrary
        .addClass<TKelDFtpDirList, TKelCCItem>(QStringLiteral("TKELDFTPDIRLIST"),
                                               QStringLiteral("TKELCCITEM"))
        .method(QStringLiteral("procedure Upload(aLocaFileName: String)"),
                [](TKelDFtpDirList &o, NativeCall &c) { o.Upload(c.toString(0)); })
        .method(QStringLiteral("procedure MkDir(aDirName: String)"),
                [](TKelDFtpDirList &o, NativeCall &c) { o.MkDir(c.toString(0)); })
        .method(QStringLiteral("procedure Refresh"), [](TKelDFtpDirList &o, NativeCall &) { o.Refresh(); })
        .property(
            QStringLiteral("Dir"), QStringLiteral("String"),
            [](TKelDFtpDirList &o, NativeCall &c) { c.setResult(o.GetDir()); },
            [](TKelDFtpDirList &, NativeCall &) {}); // a write changes nothing

    // FileName has no setter; a new name goes through Rename. It joins "name" and "ext", so "a"
    // and "txt" give "a.txt", while a directory gives its name alone.
    aLibrary
        .addClass<TKelDFtpDirItem, TKelCCOpenList>(QStringLiteral("TKELDFTPDIRITEM"),
                                                   QStringLiteral("TKELCCOPENLIST"))
        .method(QStringLiteral("procedure DirectorySize"),
                [](TKelDFtpDirItem &o, NativeCall &) { o.DirectorySize(); })
        .method(QStringLiteral("procedure Download(aDirectory: String)"),
                [](TKelDFtpDirItem &o, NativeCall &c) { o.Download(c.toString(0)); })
        .method(QStringLiteral("procedure Rename(aNewName: String)"),
                [](TKelDFtpDirItem &o, NativeCall &c) { o.Rename(c.toString(0)); })
        .method(QStringLiteral("procedure Delete"), [](TKelDFtpDirItem &o, NativeCall &) { o.Delete(); })
        .property(QStringLiteral("FileName"), QStringLiteral("String"),
                  [](TKelDFtpDirItem &o, NativeCall &c) { c.setResult(o.GetFileName()); });
}

TIFPS3CE_KelCFTP::TIFPS3CE_KelCFTP()
    : TIFPS3Plugin([] {
          // Runs before the base constructor, whose argument it makes, so it can use no member of
          // this object.
          auto library = std::make_shared<ScriptLibrary>();
          SIRegister_kelc_ftp(*library);
          return library;
      }())
{
}
