#!/usr/bin/env python3
"""Draws the database-file icon (a safe door with a keyhole) at 16, 32 and
48 pixels, and the program's icon (the same door) at the sizes of the
desktop's icon theme, as RGBA PNG files. Run it again to change the
artwork; the PNG files it writes are what the build embeds and installs.
strova.svg is the same drawing for the theme's scalable size."""
import math
import struct
import zlib

SAMPLES = 4  # supersampling per axis for smooth edges


def colour_at(x, y):
    """RGBA of the point (x, y) in the unit square, or None for transparent."""
    # Rounded square body.
    r = 0.16
    dx = max(abs(x - 0.5) - (0.5 - r - 0.02), 0)
    dy = max(abs(y - 0.5) - (0.5 - r - 0.02), 0)
    if math.hypot(dx, dy) > r:
        return None
    # Door: a ring around a lighter disc, with a keyhole.
    d = math.hypot(x - 0.5, y - 0.5)
    if d < 0.30:
        # keyhole: a round head and a tapering foot
        if math.hypot(x - 0.5, y - 0.44) < 0.075:
            return (30, 34, 48, 255)
        if 0.44 <= y <= 0.64 and abs(x - 0.5) < 0.03 + (y - 0.44) * 0.18:
            return (30, 34, 48, 255)
        return (214, 178, 84, 255)
    if d < 0.36:
        return (150, 116, 40, 255)
    # body with a soft vertical gradient
    shade = int(70 + 60 * (1 - y))
    return (24, shade, 140, 255)


def render(size):
    rows = []
    for py in range(size):
        row = bytearray([0])  # filter: none
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = colour_at((px + (sx + 0.5) / SAMPLES) / size, (py + (sy + 0.5) / SAMPLES) / size)
                    if c:
                        for i in range(3):
                            acc[i] += c[i] * c[3]
                        acc[3] += c[3]
            n = SAMPLES * SAMPLES
            alpha = acc[3] / n
            if acc[3]:
                row += bytes(int(acc[i] / acc[3]) for i in range(3)) + bytes([int(alpha)])
            else:
                row += bytes(4)
        rows.append(bytes(row))
    raw = b"".join(rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


if __name__ == "__main__":
    for size in (16, 32, 48):
        with open(f"database-{size}.png", "wb") as out:
            out.write(render(size))
    for size in (16, 24, 32, 48, 64, 128, 256, 512):
        with open(f"strova-{size}.png", "wb") as out:
            out.write(render(size))
