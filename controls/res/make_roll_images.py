#!/usr/bin/env python3
"""Draws the roll button's pictures ROLLUP.png and ROLLDOWN.png (16 x 16, indexed colour,
transparent background): two chevrons pointing up (rolled up) or down (rolled down).
Run once from this directory; the PNGs are kept in the repository."""
import struct
import zlib

SIZE = 16
PALETTE = [(255, 0, 255), (64, 64, 64), (128, 128, 128)]  # 0 transparent, 1 ink, 2 shade
ALPHA = [0, 255, 255]


def chevron(pixels, top, pointing_up):
    # A chevron 9 wide and 5 high whose tip is at column 7; two pixels thick.
    for i in range(5):
        row = top + (i if pointing_up else 4 - i)
        for col in (7 - i, 7 + i):
            pixels[row][col] = 1
            below = row + 1 if pointing_up else row - 1
            if 0 <= below < SIZE and pixels[below][col] == 0:
                pixels[below][col] = 2


def picture(pointing_up):
    pixels = [[0] * SIZE for _ in range(SIZE)]
    chevron(pixels, 2, pointing_up)
    chevron(pixels, 8, pointing_up)
    return pixels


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
    with open("ROLLUP.png", "wb") as f:
        f.write(png(picture(True)))
    with open("ROLLDOWN.png", "wb") as f:
        f.write(png(picture(False)))
