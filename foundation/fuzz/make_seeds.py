#!/usr/bin/python3
"""Writes the seed inputs of fuzz_dbf into corpus/fuzz_dbf/: a dBase III table with memos made by
python3-dbf, a dBase IV memo table and small index files (an empty one, a two-level tree and
one whose header claims pages of impossible capacity).
Run with Debian's /usr/bin/python3 from this folder."""
import os
import struct
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
compat = os.path.join(here, '..', 'tests', 'dbfcompat.py')
out = os.path.join(here, 'corpus', 'fuzz_dbf')


def index(field, key_type, key_len, max_entries, pages):
    entry = (8 + key_len + 3) // 4 * 4
    header = struct.pack('<II', len(pages), len(pages) + 1) + b'\x00' + key_type + b'\x00\x00'
    header += struct.pack('<HHHH', key_len, max_entries, 0, entry) + b'\x00' * 4 + field
    data = header.ljust(512, b'\x00')
    for entries, count in pages:
        body = struct.pack('<I', count)
        for lower, rec, key in entries:
            body += struct.pack('<II', lower, rec) + key.ljust(entry - 8, b' ')
        data += body.ljust(512, b'\x00')
    return data


def seed(name, table, memo, ndx, mdx=False):
    """The top bit of the memo length names the index file t.mdx."""
    with open(os.path.join(out, name), 'wb') as f:
        f.write(struct.pack('<HH', len(table), len(memo) | (0x8000 if mdx else 0)) + table + memo + ndx)


def main():
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.check_call([sys.executable, compat, 'write-db3', os.path.join(tmp, 'c.dbf')])
        subprocess.check_call([sys.executable, compat, 'write-db4memo', os.path.join(tmp, 'm.dbf')])
        read = lambda n: open(os.path.join(tmp, n), 'rb').read()
        db3, dbt3, db4, dbt4 = read('c.dbf'), read('c.dbt'), read('m.dbf'), read('m.dbt')
    empty = index(b'NAME', b'C', 20, 4, [([], 0)])
    # root at page 3 over two leaves (pages 1 and 2); the root's last entry is its last pointer
    tree = index(b'NAME', b'C', 20, 4, [
        ([(0, 3, b'Smith'), (0, 1, b'Novak')], 2),
        ([(0, 2, b'Zluta')], 1),
        ([(1, 1, b'Smith'), (2, 0, b'')], 1),
    ])
    tree = tree[:0] + struct.pack('<II', 3, 4) + tree[8:]
    seed('db3_empty_index', db3, dbt3, empty)
    seed('db3_tree_index', db3, dbt3, tree)
    seed('db4_memo', db4, dbt4, b'')
    seed('mdx', db3, b'', b'\x00' * 48, mdx=True)
    # max entries 65531 times entry size 65507 overflows a page-capacity check made in int
    huge = bytearray(empty)
    huge[14:16] = struct.pack('<H', 65531)
    huge[18:20] = struct.pack('<H', 65507)
    seed('damaged_index_capacity', db3, dbt3, bytes(huge))


if __name__ == '__main__':
    main()
