#!/usr/bin/python3
"""Writes the seed inputs of fuzz_pdx into corpus/fuzz_pdx/: tables made by pxlib (every field
type, a keyed one with its primary index, a keyed one with BCD, memo and blob fields, its memo
file and index, plain and encrypted), a table with a memo file laid out byte by byte, and
damaged copies (cut short, false record size, missing blocks, unknown field type, blocks in a
loop, encrypted, unknown version). Run with Debian's /usr/bin/python3 from this folder.
damaged_blocks_past_end is not made here: a fuzz hunt found it (a header counting more records
than its blocks hold, which had pxlib read past the end of the file for minutes)."""
import ctypes
import ctypes.util
import os
import struct
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, 'corpus', 'fuzz_pdx')
MARKER = b'\n--pdx--\n'
px = ctypes.CDLL(ctypes.util.find_library('px') or 'libpx.so.0')


class Field(ctypes.Structure):
    _fields_ = [('name', ctypes.c_char_p), ('type', ctypes.c_char), ('len', ctypes.c_int),
                ('dc', ctypes.c_int)]


class Str(ctypes.Structure):
    _fields_ = [('val', ctypes.c_char_p), ('len', ctypes.c_int)]


class Value(ctypes.Union):
    _fields_ = [('lval', ctypes.c_long), ('dval', ctypes.c_double), ('str', Str)]


class Val(ctypes.Structure):
    _fields_ = [('isnull', ctypes.c_char), ('type', ctypes.c_int), ('value', Value)]


px.PX_new.restype = ctypes.c_void_p
px.PX_create_file.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int, ctypes.c_char_p, ctypes.c_int]
px.PX_insert_record.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
px.PX_set_value.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_float]
px.PX_write_primary_index.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
px.PX_close.argtypes = [ctypes.c_void_p]
px.PX_set_parameter.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p]
px.PX_set_blob_file.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
px.PX_get_recordsize.argtypes = [ctypes.c_void_p]
px.PX_put_data_alpha.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int, ctypes.c_char_p]
px.PX_put_data_bcd.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int, ctypes.c_char_p]
px.PX_put_data_blob.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int, ctypes.c_char_p, ctypes.c_int]
px.PX_put_record.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
px.PX_delete.argtypes = [ctypes.c_void_p]
px.malloc = ctypes.CDLL(None).malloc
px.malloc.restype = ctypes.c_void_p
px.strdup = ctypes.CDLL(None).strdup
px.strdup.restype = ctypes.c_void_p
px.strdup.argtypes = [ctypes.c_char_p]


def fields_of(columns):
    """A field array pxlib frees itself."""
    mem = px.malloc(ctypes.sizeof(Field) * len(columns))
    array = (Field * len(columns)).from_address(mem)
    for i, (name, type_, size) in enumerate(columns):
        ctypes.memmove(ctypes.addressof(array[i]), ctypes.byref(Field(None, bytes([type_]), size, 0)),
                       ctypes.sizeof(Field))
        ctypes.c_void_p.from_address(ctypes.addressof(array[i])).value = px.strdup(name.encode())
    return mem


def create(path, columns, file_type):
    doc = px.PX_new()
    assert px.PX_create_file(doc, fields_of(columns), len(columns), path.encode(), file_type) >= 0
    return doc


def insert(doc, columns, row):
    vals = (Val * len(columns))()
    keep = []
    for i, ((_, type_, _), cell) in enumerate(zip(columns, row)):
        vals[i].type = type_
        vals[i].isnull = bytes([cell is None])
        if isinstance(cell, bytes):
            keep.append(ctypes.create_string_buffer(cell))
            vals[i].value.str.val = ctypes.cast(keep[-1], ctypes.c_char_p)
            vals[i].value.str.len = len(cell)
        elif isinstance(cell, float):
            vals[i].value.dval = cell
        elif cell is not None:
            vals[i].value.lval = cell
    pointers = (ctypes.POINTER(Val) * len(columns))(*[ctypes.pointer(v) for v in vals])
    assert px.PX_insert_record(doc, pointers) >= 0


def close(doc):
    px.PX_close(doc)
    px.PX_delete(doc)


def read(path):
    with open(path, 'rb') as f:
        return f.read()


def people(tmp):
    columns = [('Id', 0x16, 4), ('Name', 0x01, 20), ('Age', 0x03, 2), ('Points', 0x04, 4),
               ('Weight', 0x06, 8), ('Salary', 0x05, 8), ('Active', 0x09, 1), ('Born', 0x02, 4),
               ('Wakes', 0x14, 4), ('Seen', 0x15, 8), ('Raw', 0x18, 4)]
    path = os.path.join(tmp, 'people.db')
    doc = create(path, columns, 2)
    px.PX_set_value(doc, b'codepage', 852.0)
    insert(doc, columns, [None, 'Žluťoučký kůň'.encode('cp852'), -12, 100000, 72.5, 1234.25, 1, 730179,
                          23400000, 63082300455000.0, b'\x01\x02\x03\x04'])
    insert(doc, columns, [None, b'Smith', None, None, None, None, 0, None, None, None, None])
    close(doc)
    return read(path)


def keyed(tmp):
    columns = [('Code', 0x01, 6), ('Part', 0x03, 2), ('Qty', 0x04, 4)]
    path = os.path.join(tmp, 'keyed.db')
    doc = create(path, columns, 0)
    px.PX_set_value(doc, b'numprimkeys', 2.0)
    for i in (1, 2):
        insert(doc, columns, [b'AB', i, i * 10])
    index = create(os.path.join(tmp, 'keyed.px'), columns[:2], 1)
    assert px.PX_write_primary_index(doc, index) >= 0
    close(index)
    close(doc)
    return read(path), read(os.path.join(tmp, 'keyed.px'))


def goods(tmp, password=None):
    """Code (the key), Price BCD of 2 decimals, Note memo, Pic blob; with .mb and .px."""
    columns = [('Code', 0x01, 6), ('Price', 0x17, 17), ('Note', 0x0C, 15), ('Pic', 0x0D, 10)]
    path = os.path.join(tmp, 'goods.db')
    doc = px.PX_new()
    mem = fields_of(columns)
    price = (Field * len(columns)).from_address(mem)[1]
    price.dc = 2
    assert px.PX_create_file(doc, mem, len(columns), path.encode(), 0) >= 0
    px.PX_set_value(doc, b'codepage', 852.0)
    px.PX_set_value(doc, b'numprimkeys', 1.0)
    if password:
        px.PX_set_parameter(doc, b'password', password)
    assert px.PX_set_blob_file(doc, os.path.join(tmp, 'goods.mb').encode()) >= 0
    size = px.PX_get_recordsize(doc)
    for code, value, note, pic in ((b'A1', b'10.25', b'short', b''), (b'B2', b'20.25', b'n' * 3000, b'\x7f' * 5000),
                                   (b'C3', b'30.25', b'', b'')):
        record = ctypes.create_string_buffer(size)
        px.PX_put_data_alpha(doc, record, 6, code)
        px.PX_put_data_bcd(doc, ctypes.byref(record, 6), 2, value)
        if note:
            px.PX_put_data_blob(doc, ctypes.byref(record, 23), 15, note, len(note))
        if pic:
            px.PX_put_data_blob(doc, ctypes.byref(record, 38), 10, pic, len(pic))
        assert px.PX_put_record(doc, record) >= 0
    index = create(os.path.join(tmp, 'goods.px'), columns[:1], 1)
    assert px.PX_write_primary_index(doc, index) >= 0
    close(index)
    close(doc)
    return read(path), read(os.path.join(tmp, 'goods.mb')), read(os.path.join(tmp, 'goods.px'))


def memo_table():
    """Paradox 7 table of four fields (alpha, short, date, memo) and its memo file."""
    db = bytearray(0x800 + 0x400)
    struct.pack_into('<HHBB', db, 0, 27, 0x800, 2, 1)
    struct.pack_into('<IHHHH', db, 6, 2, 1, 1, 1, 1)
    struct.pack_into('<H', db, 0x21, 4)
    db[0x39] = 12
    struct.pack_into('<H', db, 0x6A, 1250)
    db[0x78:0x80] = bytes([0x01, 10, 0x03, 2, 0x02, 4, 0x0C, 11])
    at = 0x78 + 8 + 4 + 16
    db[at:at + 7] = b'fixture'
    at += 261
    for name in (b'Name', b'Qty', b'Day', b'Note'):
        db[at:at + len(name)] = name
        at += len(name) + 1
    struct.pack_into('<H', db, 0x804, 27)
    r = 0x806
    db[r:r + 3] = 'Čaj'.encode('cp1250')
    struct.pack_into('>HI', db, r + 10, 0x8005, 0x80000000 | 730179)
    db[r + 16] = ord('D')
    struct.pack_into('<IIH', db, r + 17, 0x1000, 24, 1)
    r += 27
    db[r:r + 5] = b'Kakao'
    struct.pack_into('>H', db, r + 10, 0x7FFD)
    memo = 'Dobrý den, čerstvý čaj!!'.encode('cp1250')
    mb = bytearray(0x1200)
    mb[0x1000] = 3
    struct.pack_into('<H', mb, 0x1001, 1)
    mb[0x100C:0x1011] = bytes([0x15, 2, 1, 0, 8])
    mb[0x1150:0x1150 + 24] = memo
    return bytes(db), bytes(mb)


def damaged(good):
    """The damage cases of the reader's unit test, each on a copy of a good table."""
    def setbyte(at, value):
        b = bytearray(good)
        b[at] = value
        return bytes(b)
    return {
        'cut_short': good[:40],
        'not_a_table': setbyte(0x04, 1),
        'record_size': setbyte(0x00, (good[0] + 1) & 0xff),
        'blocks_missing': good[:0x800],
        'field_type': setbyte(0x78, 0x42),
        'blocks_in_a_loop': setbyte(0x800, 1),
        'encrypted': setbyte(0x5E, 0x0f),
        'encrypted_first_key': setbyte(0x25, 0xfd),
        'version': setbyte(0x39, 14),
    }


def seed(name, db, mb=None, px_=None):
    data = db
    if mb is not None or px_ is not None:
        data += MARKER + (mb or b'')
    if px_ is not None:
        data += MARKER + px_
    with open(os.path.join(out, name), 'wb') as f:
        f.write(data)


def main():
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        types = people(tmp)
        key_db, key_px = keyed(tmp)
        plain = goods(tmp)
        secret = goods(tmp, b'secret')
    seed('types', types)
    seed('keyed', key_db, None, key_px)
    seed('bcd_memo_keyed', *plain)
    seed('encrypted', *secret)
    # an encrypted table whose first block is damaged: its decrypted chain no longer holds
    looped = bytearray(secret[0])
    looped[0x800] ^= 1
    seed('encrypted_blocks_damaged', bytes(looped), secret[1], secret[2])
    db, mb = memo_table()
    seed('memo', db, mb)
    seed('memo_cut', db, mb[:0x1100])
    for name, bytes_ in damaged(types).items():
        seed('damaged_' + name, bytes_)


if __name__ == '__main__':
    main()
