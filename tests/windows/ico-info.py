#!/usr/bin/env python3
"""Describes each image of a Windows .ico file from its actual data, not only
from the directory entry: one line per image,

    <width>x<height> dir=<bits per pixel in the directory> data=<format>

where <format> is "bmp32" for a 32-bit bitmap, "png-rgba8" for a PNG with
8-bit RGBA pixels, or another description for anything else. The size comes
from the image data and must agree with the directory entry ("!" marks a
disagreement)."""
import struct
import sys


def main():
    data = open(sys.argv[1], 'rb').read()
    reserved, kind, count = struct.unpack_from('<HHH', data, 0)
    if reserved != 0 or kind != 1:
        raise SystemExit('not an icon file')
    for i in range(count):
        w, h, _, _, _, bits, size, offset = struct.unpack_from('<BBBBHHII', data, 6 + 16 * i)
        w = w or 256
        h = h or 256
        blob = data[offset:offset + size]
        if len(blob) != size:
            raise SystemExit('image %d runs past the end of the file' % (i + 1))
        if blob[:8] == b'\x89PNG\r\n\x1a\n':
            pw, ph, depth, colour = struct.unpack_from('>IIBB', blob, 16)
            fmt = 'png-rgba8' if (depth, colour) == (8, 6) else 'png-depth%d-colour%d' % (depth, colour)
        else:
            _, pw, ph2, _, bpp = struct.unpack_from('<IiiHH', blob, 0)
            ph = ph2 // 2  # colour rows plus mask rows
            fmt = 'bmp%d' % bpp
        mark = '' if (pw, ph) == (w, h) else '!'
        print('%dx%d dir=%d data=%s%s' % (pw, ph, bits, fmt, mark))


if __name__ == '__main__':
    main()
