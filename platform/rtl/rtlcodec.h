// Text codecs: files are read as UTF-8 when valid, else as Windows-1250 (the system's "ANSI");
// "OEM" is IBM852. A character a code page cannot hold is written as "?".
#pragma once

#include <QByteArray>
#include <QString>

enum class TTextEncoding { Utf8, Windows1250 };

// Decodes file contents; tells which encoding was taken (a BOM is dropped and means UTF-8).
QString DecodeText(const QByteArray &bytes, TTextEncoding *detected = nullptr);
QByteArray EncodeText(const QString &text, TTextEncoding encoding);
// The bytes of a text file in that encoding that DecodeText reads back as text: when the encoding's
// bytes would read otherwise (Windows-1250 bytes that pass for UTF-8, a letter Windows-1250 has
// not), UTF-8 behind a byte-order mark instead.
QByteArray EncodeTextFile(const QString &text, TTextEncoding encoding);

QString FromAnsi(const QByteArray &bytes); // Windows-1250 by default (setting)
QByteArray ToAnsi(const QString &text);
QString FromOem(const QByteArray &bytes); // IBM852 by default (setting)
QByteArray ToOem(const QString &text);
// Code page names of the two settings ("windows-1250", "IBM852"); tests and settings change them.
void SetAnsiCodePage(const QString &name);
void SetOemCodePage(const QString &name);
QString AnsiCodePage();
QString OemCodePage();
// Any code page Qt/ICU knows by name; unknown names throw EConvertError.
QString DecodeCodePage(const QByteArray &bytes, const QString &codePage);
QByteArray EncodeCodePage(const QString &text, const QString &codePage);

// Reads a whole text file (decoding as above) and writes one back (EInOutError on failure).
QString LoadTextFile(const QString &fileName, TTextEncoding *detected = nullptr);
void SaveTextFile(const QString &fileName, const QString &text, TTextEncoding encoding = TTextEncoding::Utf8);

// Case-insensitive comparison and case mapping the way the system's Ansi* routines do it
// (Czech letters included): <0, 0, >0.
int AnsiCompareText(const QString &a, const QString &b);
int AnsiCompareStr(const QString &a, const QString &b);
bool AnsiSameText(const QString &a, const QString &b);
QString AnsiUpperCase(const QString &s);
QString AnsiLowerCase(const QString &s);
