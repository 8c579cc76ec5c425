#!/usr/bin/python3
"""Builds and reads dBase tables with tools that Kelbase did not write, for the engine's
compatibility tests: python3-dbf writes dBase III tables with memos, python3-dbfread reads any
table back. Run with Debian's /usr/bin/python3.

  dbfcompat.py write-db3 PATH      customer table (C, N, N with decimals, D, L, M) as Kelbase
                                   writes it: language driver 88, fields in cp852, memos in cp1250
  dbfcompat.py write-1250 PATH     table as other tools write it for code page 1250 (driver 0xC8)
  dbfcompat.py write-db4memo PATH  dBase IV table (version 0x8B) with two memos, built byte by byte
  dbfcompat.py read PATH [ENC]     records as JSON lines, read by dbfread (deleted ones marked)
  dbfcompat.py read-dbf PATH       records as JSON lines, read by python3-dbf

Reading: fields in ENC (default cp852); memos in cp1250 in a table with language driver 88 or 0
(Kelbase's), else in ENC.
"""
import datetime
import json
import struct
import sys


KELBASE_DRIVER = 0x58
CZECH = 'Příliš žluťoučký kůň'


def ansi_memo(text):
    """The text that python3-dbf, writing cp852, stores as the cp1250 bytes of text."""
    return text.encode('cp1250').decode('cp852')


def write_db3(path):
    import dbf
    table = dbf.Table(path, 'name C(20); qty N(10,0); price N(12,2); born D; active L; note M',
                      dbf_type='db3', codepage='cp852')
    table.open(dbf.READ_WRITE)
    table.append(('Novák', 42, 1234.5, datetime.date(2004, 1, 5), True, 'first memo'))
    table.append(('Smith', -7, -0.25, None, False, 'x' * 600))
    table.append(('Žluťoučký kůň', 9999999999, 0, datetime.date(1999, 12, 31), None, ansi_memo(CZECH)))
    table.append(('gone', 1, 1, datetime.date(2020, 2, 29), True, 'deleted row'))
    dbf.delete(table[3])
    table.close()
    with open(path, 'r+b') as f:
        f.seek(29)
        f.write(bytes([KELBASE_DRIVER]))


def write_1250(path):
    import dbf
    table = dbf.Table(path, 'name C(30); note M', dbf_type='db3', codepage='cp1250')
    table.open(dbf.READ_WRITE)
    table.append((CZECH, CZECH + ' úpěl ďábelské ódy'))
    table.append(('Novák', ''))
    table.close()


def driver(path):
    with open(path, 'rb') as f:
        f.seek(29)
        return f.read(1)[0]


def memo_encoding(path, encoding):
    return 'cp1250' if driver(path) in (0, KELBASE_DRIVER) else encoding


def write_db4memo(path):
    memo_path = path[:-4] + '.dbt'
    block = 512
    memos = [b'dBase IV memo', b'y' * 700]
    blocks = []
    body = b''
    next_block = 1
    for m in memos:
        blocks.append(next_block)
        data = b'\xff\xff\x08\x00' + struct.pack('<I', len(m) + 8) + m
        n = (len(data) + block - 1) // block
        body += data.ljust(n * block, b'\x00')
        next_block += n
    header = struct.pack('<I', next_block) + b'\x00' * 16 + struct.pack('<H', block) + b'\x00' * 2
    with open(memo_path, 'wb') as f:
        f.write(header.ljust(block, b'\x00') + body)
    fields = [(b'NAME', b'C', 10, 0), (b'NOTE', b'M', 10, 0)]
    header_size = 32 + 32 * len(fields) + 1
    record_size = 1 + sum(f[2] for f in fields)
    out = struct.pack('<BBBBIHH', 0x8B, 124, 1, 2, len(memos), header_size, record_size) + b'\x00' * 20
    for name, typ, length, dec in fields:
        out += name.ljust(11, b'\x00') + typ + b'\x00' * 4 + bytes([length, dec]) + b'\x00' * 14
    out += b'\x0d'
    for i, b in enumerate(blocks):
        out += b' ' + ('row%d' % i).encode().ljust(10) + str(b).encode().rjust(10)
    out += b'\x1a'
    with open(path, 'wb') as f:
        f.write(out)


def plain(v):
    if isinstance(v, (datetime.date, datetime.datetime)):
        return v.isoformat()
    if isinstance(v, bytes):
        return v.decode('cp852')
    if hasattr(v, 'is_integer') and not isinstance(v, float):  # Decimal
        return float(v)
    return v


def read(path, encoding):
    import dbfread
    memo_enc = memo_encoding(path, encoding)

    class Parser(dbfread.FieldParser):
        def parseM(self, field, data):
            memo = self.get_memo(self._parse_memo_index(data))
            return None if memo is None else memo.decode(memo_enc, errors='strict')

    table = dbfread.DBF(path, encoding=encoding, load=False, char_decode_errors='strict',
                        parserclass=Parser)
    for deleted, records in ((False, table.records), (True, table.deleted)):
        for rec in records:
            row = {k.lower(): plain(v) for k, v in rec.items()}
            row['_deleted'] = deleted
            print(json.dumps(row, ensure_ascii=False, sort_keys=True))


def read_dbf(path):
    import dbf
    memo_enc = memo_encoding(path, 'cp852')
    table = dbf.Table(path, codepage='cp852')
    table.open(dbf.READ_ONLY)
    memos = [n for n in table.field_names if table.field_info(n).field_type == dbf.FieldType.MEMO]
    for rec in table:
        row = {}
        for name in table.field_names:
            v = rec[name]
            if name in memos and isinstance(v, str):
                v = v.encode('cp852').decode(memo_enc, errors='replace')
            if v is None or isinstance(v, type(dbf.Null)) or v is dbf.Null:
                v = None
            elif isinstance(v, str):
                v = v.rstrip()
            elif isinstance(v, bool):
                pass
            elif isinstance(v, (int, float)):
                pass
            elif hasattr(v, 'toordinal'):
                v = v.isoformat() if v else None
            elif isinstance(v, dbf.Logical) or type(v).__name__ == 'Logical':
                v = None if v is dbf.Unknown else bool(v)
            else:
                v = str(v)
            row[name.lower()] = v
        row['_deleted'] = dbf.is_deleted(rec)
        print(json.dumps(row, ensure_ascii=False, sort_keys=True))
    table.close()


if __name__ == '__main__':
    cmd, path = sys.argv[1], sys.argv[2]
    if cmd == 'write-db3':
        write_db3(path)
    elif cmd == 'write-1250':
        write_1250(path)
    elif cmd == 'write-db4memo':
        write_db4memo(path)
    elif cmd == 'read':
        read(path, sys.argv[3] if len(sys.argv) > 3 else 'cp852')
    elif cmd == 'read-dbf':
        read_dbf(path)
    else:
        sys.exit('unknown command ' + cmd)
