#!/usr/bin/python3
"""The Wine checks' judges of a picture: what a screenshot must show for a check to pass.

  judge.py scene COLOUR FILE [--crop WxH+X+Y]
      the scene seen through the colour filter COLOUR (#rrggbb): no light in a channel
      the filter removes, some in each one it keeps, and not one plain colour
  judge.py settings FILE --client WxH+X+Y --colour COLOUR
      the Settings dialog as its user sees it, judged on the pixels of its client area
      only (never the title bar): its texts in reading order, the swatch in the stored
      colour, the preview showing the scene through that colour, and the two buttons
  judge.py gl-dialog FILE --client WxH+X+Y
      tests/windows/gl-dialog's window: its client area drawn, with the OpenGL widget's
      pure green in it

Each prints one line, "yes: ..." or "no: ..." with what it measured (--quiet after the
judge's name: nothing),
and exits 0 only for a picture that passes. Pictures are read with ImageMagick's
convert, so any format it reads will do. tests/windows/test_judges.py shows each judge
a picture that must fail it.
"""

import argparse
import re
import shutil
import subprocess
import sys
import tempfile


class Picture:
    """Eight-bit RGB pixels, row by row."""

    def __init__(self, width, height, data):
        self.width = width
        self.height = height
        self.data = data

    @staticmethod
    def read(path, crop=None):
        command = ["convert", path]
        if crop:
            command += ["-crop", crop, "+repage"]
        command += ["-alpha", "off", "-depth", "8", "ppm:-"]
        ppm = subprocess.run(command, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE).stdout
        # P6 header: magic, width, height, maximum, then one whitespace byte.
        fields = []
        position = 0
        while len(fields) < 4:
            while ppm[position:position + 1].isspace():
                position += 1
            end = position
            while not ppm[end:end + 1].isspace():
                end += 1
            fields.append(ppm[position:end])
            position = end
        if fields[0] != b"P6" or fields[3] != b"255":
            raise ValueError("%s: not an 8-bit picture" % path)
        width, height = int(fields[1]), int(fields[2])
        data = ppm[position + 1:position + 1 + 3 * width * height]
        return Picture(width, height, data)

    def pixel(self, x, y):
        offset = 3 * (y * self.width + x)
        return tuple(self.data[offset:offset + 3])

    def region(self, left, top, width, height):
        rows = []
        for y in range(top, top + height):
            offset = 3 * (y * self.width + left)
            rows.append(self.data[offset:offset + 3 * width])
        return Picture(width, height, b"".join(rows))


def parse_colour(text):
    match = re.fullmatch(r"#([0-9a-fA-F]{2})([0-9a-fA-F]{2})([0-9a-fA-F]{2})", text)
    if not match:
        raise argparse.ArgumentTypeError("not a colour #rrggbb: %s" % text)
    return tuple(int(part, 16) for part in match.groups())


def parse_rect(text):
    match = re.fullmatch(r"(\d+)x(\d+)\+(-?\d+)\+(-?\d+)", text)
    if not match:
        raise argparse.ArgumentTypeError("not a rectangle WxH+X+Y: %s" % text)
    width, height, left, top = (int(part) for part in match.groups())
    return left, top, width, height


def channel_stats(picture):
    """Mean and standard deviation of each channel, as fractions of full scale."""
    count = picture.width * picture.height
    means, deviations = [], []
    for channel in range(3):
        values = picture.data[channel::3]
        total = sum(values)
        squares = sum(v * v for v in values)
        mean = total / count
        means.append(mean / 255.0)
        deviations.append(max(0.0, squares / count - mean * mean) ** 0.5 / 255.0)
    return means, deviations


def scene_verdict(picture, colour):
    """(passes, what was measured) for the scene through a colour filter."""
    if picture.width * picture.height == 0:
        return False, "an empty picture"
    means, deviations = channel_stats(picture)
    spread = sum(deviations) / 3
    measured = "means r %.3f g %.3f b %.3f, spread %.3f" % (*means, spread)
    for name, mean, kept in zip("rgb", means, colour):
        if not kept and mean >= 0.01:
            return False, "%s: light in %s, which the filter removes" % (measured, name)
    for name, mean, kept in zip("rgb", means, colour):
        if kept and mean <= 0.02:
            return False, "%s: too little %s, which the filter keeps" % (measured, name)
    if spread <= 0.02:
        return False, "%s: one plain colour" % measured
    return True, measured


# --- the Settings dialog ------------------------------------------------------------------

def swatch_in(picture, colour, width=40, rows=8):
    """The box (left, top, right, bottom) around the rows holding a run of at least
    `width` pixels of exactly this colour, or None when fewer than `rows` rows do."""
    box = None
    rows_with_run = 0
    for y in range(picture.height):
        run = longest = 0
        for x in range(picture.width):
            run = run + 1 if picture.pixel(x, y) == colour else 0
            if run >= width:
                piece = (x - run + 1, y, x, y)
                box = piece if box is None else (min(box[0], piece[0]), min(box[1], y),
                                                 max(box[2], x), max(box[3], y))
            longest = max(longest, run)
        rows_with_run += longest >= width
    return box if rows_with_run >= rows else None


def scene_pixel(pixel, colour):
    """A pixel the filtered scene may have drawn and the dialog's own drawing does not:
    light only in the channels the filter keeps, with two of them lit unless it keeps one."""
    kept = [value for value, keep in zip(pixel, colour) if keep]
    removed = [value for value, keep in zip(pixel, colour) if not keep]
    if any(value > 8 for value in removed) or pixel == colour:
        return False
    if len(kept) == 3:
        # An unfiltered scene: anything but the greys the dialog is drawn in.
        return max(pixel) - min(pixel) > 24
    return all(value > 16 for value in kept) if len(kept) == 2 else kept[0] > 16


def preview_box(picture, colour, bottom):
    """The box around the scene's pixels in the rows above `bottom` (the swatch's top: the
    preview lies above the colour row, and the buttons' icons below it may hold a pixel
    or two in the filter's colours)."""
    box = None
    count = 0
    for y in range(min(bottom, picture.height)):
        for x in range(picture.width):
            if scene_pixel(picture.pixel(x, y), colour):
                count += 1
                box = (x, y, x, y) if box is None else (min(box[0], x), min(box[1], y),
                                                        max(box[2], x), max(box[3], y))
    return box, count


# The lines of the dialog from top to bottom, as words read off the screen. The tune's
# musical notes are no letters and are left out; the date and system lines vary and are
# patterns.
SETTINGS_LINES = [
    ("the build line", r"Built (today|yesterday|on)\b.*\b(19|20)\d\d\b"),
    ("the system line", r"Running on .+ using \d+ threads?\.?"),
    ("the colour label", r"Colou?r filter:?"),
    ("the tune link", r"Recommended tune"),
    # A button's icon sits right before its word and is read as a sign or two.
    ("the OK button", r"(^|[^A-Za-z])[Oo][Kk]\b"),
    # The dots after it are often lost in the reading.
    ("the About button", r"About"),
]
# Tesseract reads screen text best enlarged; which enlargement reads a line best varies
# with the font, so each is tried in turn.
READING_SCALES = (400, 300)


def read_text(picture_path, crop, scale, layout=4, blank=None):
    """The words tesseract reads in a part of the picture (crop, WxH+X+Y) enlarged to scale %,
    one line of text per line, with tesseract's page layout mode layout: 4 for lines of
    text, 11 for words scattered on buttons. blank (left, top, right, bottom in the part) is
    painted white first: a picture among the lines leads tesseract's layout astray, so that
    it drops the lines after it."""
    if not shutil.which("tesseract"):
        raise RuntimeError("tesseract is not installed (Debian package tesseract-ocr)")
    blanking = ["-fill", "white", "-draw", "rectangle %d,%d %d,%d" % blank] if blank else []
    with tempfile.TemporaryDirectory() as folder:
        enlarged = folder + "/client.png"
        subprocess.run(["convert", picture_path, "-crop", crop, "+repage"] + blanking
                       + ["-colorspace", "Gray", "-resize", "%d%%" % scale, enlarged], check=True)
        result = subprocess.run(["tesseract", enlarged, "-", "--psm", str(layout), "-l", "eng"],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True)
    lines = [line.strip() for line in result.stdout.decode("utf-8", "replace").splitlines()]
    return [line for line in lines if line]


def reading_order_verdict(lines):
    """Each expected line found, each below or after the one before it."""
    position = 0
    for name, pattern in SETTINGS_LINES:
        # OK and About share a line: search on from the line where the last match was.
        found = None
        for index in range(position, len(lines)):
            if re.search(pattern, lines[index]):
                found = index
                break
        if found is None:
            return False, "%s (/%s/) not read after the lines before it; read: %s" % (
                name, pattern, " | ".join(lines))
        position = found
    return True, "read in order: " + " | ".join(lines)


def readings(path, client, preview, swatch_bottom):
    """Readings of the Settings dialog's client area, each a list of lines, to be tried in
    turn. First the whole area as lines of text, then the same with the preview left out;
    then the lines down to the swatch so, and below it the link and the buttons as words
    scattered over the part, for fonts where the buttons' icons and focus frame hide their
    words from a reading by lines."""
    left, top, width, height = client
    whole = "%dx%d+%d+%d" % (width, height, left, top)
    split = min(swatch_bottom + 4, height - 1)
    upper = "%dx%d+%d+%d" % (width, split, left, top)
    lower = "%dx%d+%d+%d" % (width, height - split, left, top + split)
    for scale in READING_SCALES:
        yield read_text(path, whole, scale)
        yield read_text(path, whole, scale, blank=preview)
        yield read_text(path, upper, scale, blank=preview) + read_text(path, lower, scale, layout=11)


def client_picture(path, client):
    """The client area cut out of the screenshot, or the reason why there is none: a
    rectangle outside the picture, or one mostly black (nothing drawn in it)."""
    left, top, width, height = client
    screen = Picture.read(path)
    if width < 50 or height < 50 or left < 0 or top < 0 \
            or left + width > screen.width or top + height > screen.height:
        return None, "client area %dx%d+%d+%d does not lie in the %dx%d picture" % (
            width, height, left, top, screen.width, screen.height)
    picture = screen.region(left, top, width, height)
    dark = sum(1 for i in range(0, len(picture.data), 3) if max(picture.data[i:i + 3]) < 16)
    dark_share = dark / (width * height)
    if dark_share > 0.5:
        return None, "client area %dx%d is %d%% black: the dialog is not drawn" % (
            width, height, round(100 * dark_share))
    return picture, "client area %dx%d, %d%% black" % (width, height, round(100 * dark_share))


def gl_dialog_verdict(path, client):
    picture, measured = client_picture(path, client)
    if picture is None:
        return False, measured
    green = swatch_in(picture, (0, 255, 0), width=picture.width // 3, rows=picture.height // 4)
    if green is None:
        return False, measured + ": no pure green view in it"
    return True, measured + ": the view's green %dx%d at %d,%d" % (
        green[2] - green[0] + 1, green[3] - green[1] + 1, green[0], green[1])


def settings_verdict(path, client, colour):
    left, top, width, height = client
    picture, measured = client_picture(path, client)
    if picture is None:
        return False, measured
    verdicts = [measured]

    swatch = swatch_in(picture, colour)
    if swatch is None:
        return False, "no swatch of #%02x%02x%02x in the client area" % colour
    verdicts.append("swatch %dx%d at %d,%d" % (swatch[2] - swatch[0] + 1, swatch[3] - swatch[1] + 1,
                                                swatch[0], swatch[1]))

    box, count = preview_box(picture, colour, swatch[1])
    if box is None:
        return False, "no pixel of the filtered scene above the swatch; " + ", ".join(verdicts)
    box_width, box_height = box[2] - box[0] + 1, box[3] - box[1] + 1
    # The preview is the dialog's largest part; a few lit pixels are no preview.
    if box_width * box_height < width * height // 8:
        return False, "the scene's pixels above the swatch cover only %dx%d at %d,%d (%d pixels); %s" % (
            box_width, box_height, box[0], box[1], count, ", ".join(verdicts))
    inside = picture.region(box[0], box[1], box_width, box_height)
    ok, measured = scene_verdict(inside, colour)
    if not ok:
        return False, "the preview %dx%d at %d,%d is no filtered scene: %s" % (
            box_width, box_height, box[0], box[1], measured)
    verdicts.append("preview %dx%d at %d,%d (%s)" % (box_width, box_height, box[0], box[1], measured))

    ok, text = False, ""
    for lines in readings(path, client, tuple(box), swatch[3]):
        ok, text = reading_order_verdict(lines)
        if ok:
            break
    if not ok:
        return False, text + "; " + ", ".join(verdicts)
    verdicts.append(text)
    return True, ", ".join(verdicts)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    kinds = parser.add_subparsers(dest="kind", required=True)
    scene = kinds.add_parser("scene")
    scene.add_argument("colour", type=parse_colour)
    scene.add_argument("file")
    scene.add_argument("--crop")
    scene.add_argument("--quiet", action="store_true")
    settings = kinds.add_parser("settings")
    settings.add_argument("file")
    settings.add_argument("--client", type=parse_rect, required=True)
    settings.add_argument("--colour", type=parse_colour, required=True)
    settings.add_argument("--quiet", action="store_true")
    gl_dialog = kinds.add_parser("gl-dialog")
    gl_dialog.add_argument("file")
    gl_dialog.add_argument("--client", type=parse_rect, required=True)
    gl_dialog.add_argument("--quiet", action="store_true")
    arguments = parser.parse_args()

    try:
        if arguments.kind == "scene":
            ok, measured = scene_verdict(Picture.read(arguments.file, arguments.crop), arguments.colour)
        elif arguments.kind == "gl-dialog":
            ok, measured = gl_dialog_verdict(arguments.file, arguments.client)
        else:
            ok, measured = settings_verdict(arguments.file, arguments.client, arguments.colour)
    except (subprocess.CalledProcessError, ValueError, RuntimeError, OSError) as error:
        ok, measured = False, "cannot judge %s: %s" % (arguments.file, error)
    if not arguments.quiet:
        print(("yes: " if ok else "no: ") + measured)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
