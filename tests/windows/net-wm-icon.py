#!/usr/bin/env python3
"""Compares the icon an X window carries with the images of an .ico file.

Reads the output of `xprop -notype 32c _NET_WM_ICON` on standard input: a list
of images, each its width, its height and then one ARGB value per pixel. Every
image whose size the .ico also has is compared with that image, pixel by pixel
(alpha, and colour where the pixel is not transparent).

Usage: xprop -id WINDOW -notype 32c _NET_WM_ICON | net-wm-icon.py FILE.ico

Prints "match" or "differs" followed by the sizes compared and their mean
difference (0..255), and exits 0 only on a match.
"""

import re
import subprocess
import sys

# Mean difference per channel that still counts as the same picture: the
# window system may scale or round, a different icon differs by far more.
TOLERANCE = 12.0


def window_icons(text):
    values = [int(v) for v in re.findall(r"\d+", text.partition("=")[2])]
    icons = {}
    while len(values) >= 2:
        width, height = values[0], values[1]
        pixels = values[2:2 + width * height]
        if width <= 0 or height <= 0 or len(pixels) < width * height:
            break
        icons[(width, height)] = pixels
        values = values[2 + width * height:]
    return icons


def ico_rgba(ico, width, height):
    """The .ico's image of this size as RGBA bytes, or None when it has none."""
    sizes = subprocess.run(["identify", "-format", "%p %w %h\n", ico],
                           capture_output=True, text=True, check=True).stdout.split("\n")
    for line in sizes:
        fields = line.split()
        if len(fields) == 3 and fields[1:] == [str(width), str(height)]:
            raw = subprocess.run(["convert", "%s[%s]" % (ico, fields[0]), "-depth", "8", "rgba:-"],
                                 capture_output=True, check=True)
            return raw.stdout
    return None


def difference(argb_pixels, rgba):
    total = 0
    count = 0
    for index, argb in enumerate(argb_pixels):
        alpha, red, green, blue = (argb >> 24) & 255, (argb >> 16) & 255, (argb >> 8) & 255, argb & 255
        r, g, b, a = rgba[4 * index:4 * index + 4]
        total += abs(alpha - a)
        count += 1
        if alpha > 0 and a > 0:
            total += abs(red - r) + abs(green - g) + abs(blue - b)
            count += 3
    return total / count


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    text = sys.stdin.read()
    icons = window_icons(text)
    if not icons:
        print("differs: the window carries no icon (" + text.strip()[:80] + ")")
        return 1
    compared = []
    for (width, height), pixels in sorted(icons.items()):
        rgba = ico_rgba(sys.argv[1], width, height)
        if rgba is not None and len(rgba) == 4 * width * height:
            compared.append((width, height, difference(pixels, rgba)))
    if not compared:
        sizes = " ".join("%dx%d" % size for size in sorted(icons))
        print("differs: the window's icon sizes (%s) are none of the .ico's" % sizes)
        return 1
    worst = max(diff for _, _, diff in compared)
    verdict = "match" if worst <= TOLERANCE else "differs"
    print(verdict + " " + ", ".join("%dx%d mean difference %.1f" % c for c in compared))
    return 0 if verdict == "match" else 1


if __name__ == "__main__":
    sys.exit(main())
