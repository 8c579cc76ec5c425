#!/usr/bin/env python3
"""Draws the XML add-in's icons (16 x 16, indexed colour, transparent background):
XMLFILE.png, a page with a folded corner and a tag mark; XMLNODE.png, a small tree of three
elements; XMLNODEITEM.png, one element box with a tag mark. Run once from this directory; the
PNGs are kept in the repository."""
import struct
import zlib

SIZE = 16
PALETTE = [(255, 0, 255), (48, 48, 48), (255, 255, 255), (0, 102, 204), (230, 120, 0)]
ALPHA = [0, 255, 255, 255, 255]  # 0 transparent, 1 ink, 2 paper, 3 blue, 4 orange


def blank():
    return [[0] * SIZE for _ in range(SIZE)]


def box(p, x0, y0, x1, y1, ink, fill):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            p[y][x] = ink if x in (x0, x1) or y in (y0, y1) else fill


def tag(p, x, y, colour):
    # "<>" drawn as two chevrons 3 high.
    for i in range(3):
        p[y + i][x + abs(1 - i)] = colour
        p[y + i][x + 4 - abs(1 - i)] = colour


def xml_file():
    p = blank()
    box(p, 2, 1, 13, 14, 1, 2)
    for i in range(4):  # folded corner
        for j in range(i + 1):
            p[1 + i][13 - 3 + j] = 1 if j == i else 0
    tag(p, 5, 7, 3)
    return p


def xml_node():
    p = blank()
    box(p, 1, 1, 6, 5, 1, 3)
    box(p, 8, 6, 13, 10, 1, 4)
    box(p, 8, 11, 13, 15, 1, 4)
    for y in range(6, 14):
        p[y][3] = 1
    for x in range(4, 8):
        p[8][x] = 1
        p[13][x] = 1
    return p


def xml_node_item():
    p = blank()
    box(p, 1, 4, 14, 11, 1, 4)
    tag(p, 5, 6, 2)
    return p


def png(pixels):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(row) for row in pixels)
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 3, 0, 0, 0))
            + chunk(b"PLTE", b"".join(bytes(c) for c in PALETTE))
            + chunk(b"tRNS", bytes(ALPHA))
            + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


if __name__ == "__main__":
    for name, draw in (("XMLFILE", xml_file), ("XMLNODE", xml_node), ("XMLNODEITEM", xml_node_item)):
        with open(name + ".png", "wb") as f:
            f.write(png(draw()))
