// Unit zqconv of tb_nonvisual: converts the Czech and Slovak accented letters of a text between
// four 8-bit encodings, for texts from and for older systems.
#pragma once

#include <QByteArray>

// Encoding codes: 1 plain letters without accents, 2 Kamenický (KEYBCS2), 3 code page 852,
// 4 Windows code page 1250. Each convertible byte of fromCode becomes the byte at the same place
// of toCode's table; other bytes stay. Equal or unknown codes, and fromCode 1, change nothing.
QByteArray Transfer(int fromCode, int toCode, const QByteArray &text);
