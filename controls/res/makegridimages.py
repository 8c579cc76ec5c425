#!/usr/bin/env python3
"""Draws the 16x16 glyphs of the event grid and its in-cell editors as PNG files.

Run from this directory: python3 makegridimages.py. Needs only the standard library.
"""
import struct
import zlib

SIZE = 16
CLEAR = (0, 0, 0, 0)


def png(name, pixels):
    raw = b"".join(b"\x00" + b"".join(bytes(p) for p in row) for row in pixels)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    with open(name, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def blank():
    return [[CLEAR] * SIZE for _ in range(SIZE)]


def triangle(up):
    # A solid triangle, 9 wide and 5 high, centred; its edge pixels half covered.
    img = blank()
    body = (64, 64, 64, 255)
    edge = (64, 64, 64, 120)
    for step in range(5):
        y = 5 + step if up else 10 - step
        left, right = 8 - step - 1, 8 + step - 1
        for x in range(left, right + 1):
            img[y][x] = body
        if step > 0:
            img[y][left - 1] = edge
            img[y][right + 1] = edge
    return img


def memo():
    # A sheet of paper with a folded corner and lines of text.
    img = blank()
    ink = (40, 40, 40, 255)
    paper = (255, 255, 255, 255)
    text = (70, 100, 170, 255)
    for y in range(1, 15):
        for x in range(3, 13):
            img[y][x] = paper
    for x in range(3, 13):
        img[1][x] = ink
        img[14][x] = ink
    for y in range(1, 15):
        img[y][3] = ink
        img[y][12] = ink
    for i in range(4):  # folded corner
        for j in range(i + 1):
            img[1 + i][12 - j] = CLEAR if j < i else ink
        img[4][9 + i] = ink
    for y in (6, 8, 10, 12):
        for x in range(5, 11 if y != 12 else 9):
            img[y][x] = text
    return img


def calendar():
    # A calendar leaf: red top band, a grid of days below.
    img = blank()
    ink = (40, 40, 40, 255)
    paper = (255, 255, 255, 255)
    red = (200, 40, 40, 255)
    for y in range(2, 15):
        for x in range(1, 15):
            img[y][x] = paper
    for y in range(2, 6):
        for x in range(1, 15):
            img[y][x] = red
    for x in range(1, 15):
        img[2][x] = ink
        img[14][x] = ink
    for y in range(2, 15):
        img[y][1] = ink
        img[y][14] = ink
    for y in (8, 11):
        for x in (3, 6, 9, 12):
            img[y][x] = ink
            img[y][x - 1] = ink
    for x in (4, 11):  # rings
        img[1][x] = ink
        img[3][x] = ink
    return img


if __name__ == "__main__":
    png("PCX_SORTUP.png", triangle(True))
    png("PCX_SORTDOWN.png", triangle(False))
    png("PCX_MEMO.png", memo())
    png("calendar.png", calendar())
