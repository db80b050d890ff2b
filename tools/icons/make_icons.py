#!/usr/bin/env python3
"""Draws the application's artwork: the app icon, the brand mark and the installer icons.

The icon is a rounded square in the brand blue with a white "V" made of two strokes and a
typing caret. Run from the repository root: python3 tools/icons/make_icons.py
"""
import math
import struct
import zlib
from pathlib import Path

BLUE_TOP = (37, 99, 235)
BLUE_BOTTOM = (30, 64, 175)
WHITE = (255, 255, 255)
CARET = (147, 197, 253)
SUPERSAMPLE = 4


def png(width, height, rgba):
    rows = b"".join(b"\0" + bytes(rgba[y * width * 4:(y + 1) * width * 4]) for y in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def inside_rounded_square(x, y, radius):
    cx = min(max(x, radius), 1 - radius)
    cy = min(max(y, radius), 1 - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def distance_to_segment(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def shade(x, y, with_background):
    """Colour and coverage of one sample at unit coordinates."""
    stroke = 0.085
    v_left = distance_to_segment(x, y, 0.27, 0.27, 0.5, 0.74) <= stroke
    v_right = distance_to_segment(x, y, 0.73, 0.27, 0.5, 0.74) <= stroke
    caret = 0.70 <= x <= 0.76 and 0.60 <= y <= 0.78
    if v_left or v_right:
        return WHITE if with_background else BLUE_BOTTOM
    if caret:
        return CARET if with_background else BLUE_TOP
    if with_background and inside_rounded_square(x, y, 0.2):
        t = y
        return tuple(round(a + (b - a) * t) for a, b in zip(BLUE_TOP, BLUE_BOTTOM))
    return None


def render(size, with_background=True):
    rgba = bytearray(size * size * 4)
    n = SUPERSAMPLE
    for py in range(size):
        for px in range(size):
            r = g = b = covered = 0
            for sy in range(n):
                for sx in range(n):
                    colour = shade((px + (sx + 0.5) / n) / size, (py + (sy + 0.5) / n) / size,
                                   with_background)
                    if colour:
                        r, g, b, covered = r + colour[0], g + colour[1], b + colour[2], covered + 1
            i = (py * size + px) * 4
            if covered:
                rgba[i:i + 4] = bytes((r // covered, g // covered, b // covered,
                                       round(255 * covered / (n * n))))
    return png(size, size, rgba)


def ico(images):
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, blobs = b"", b""
    for size, data in images:
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        blobs += data
        offset += len(data)
    return header + entries + blobs


def icns(images):
    body = b"".join(kind + struct.pack(">I", len(data) + 8) + data for kind, data in images)
    return b"icns" + struct.pack(">I", len(body) + 8) + body


def main():
    sizes = {size: render(size) for size in (32, 48, 128, 256)}
    Path("icons").mkdir(exist_ok=True)
    Path("icons/32x32.png").write_bytes(sizes[32])
    # The size the window itself shows (the desktop's icon size); only the package installs it.
    Path("icons/48x48.png").write_bytes(sizes[48])
    Path("icons/128x128.png").write_bytes(sizes[128])
    Path("icons/128x128@2x.png").write_bytes(sizes[256])
    Path("icons/icon.ico").write_bytes(ico([(32, sizes[32]), (128, sizes[128]),
                                            (256, sizes[256])]))
    Path("icons/icon.icns").write_bytes(icns([(b"ic07", sizes[128]), (b"ic08", sizes[256])]))
    Path("frontend/assets/app-icon.png").write_bytes(sizes[256])
    Path("frontend/assets/vornik-mark.png").write_bytes(render(256, with_background=False))


if __name__ == "__main__":
    main()
