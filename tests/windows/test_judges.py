#!/usr/bin/python3
"""The Wine checks' picture judges (tools/windows/wine/judge.py), each shown a picture
that must fail it and one that must pass it: a judge that passes everything passed a
black Settings dialog once.

Usage: test_judges.py  (needs ImageMagick and tesseract; no display, no Wine)
"""

import os
import subprocess
import sys
import tempfile
import unittest

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(os.path.dirname(here))
judge_script = os.path.join(root, "tools", "windows", "wine", "judge.py")
pictures = os.path.join(here, "pictures")

# A dialog window under Wine whose client area (at +3+22 in the picture) is black while
# its title bar is drawn: the picture the old judge passed.
BLACK_DIALOG = (os.path.join(pictures, "settings-black-client.png"), "332x353+3+22")
# The Settings dialog's client area as drawn, with no settings file (cyan).
DRAWN_DIALOG = (os.path.join(pictures, "settings-drawn.png"), "424x378+0+0")
# A Win32 stand-in laid out like it, in Wine's own dialog font and controls, with a
# gradient for the preview: the words must be read in that font too.
WINE_FONT_DIALOG = (os.path.join(pictures, "settings-wine-fonts.png"), "332x353+3+22")
# The Settings dialog's client area as Wine draws it in the checks' prefix (cyan).
WINE_DIALOG = (os.path.join(pictures, "settings-wine.png"), "440x363+0+0")
# A frame of the scene; through the cyan filter it loses its red.
GOLDEN_FRAME = os.path.join(root, "tests", "shaders", "golden", "scene-t39.png")


def judge(*arguments):
    result = subprocess.run([sys.executable, judge_script] + list(arguments),
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    return result.returncode, result.stdout.decode("utf-8", "replace").strip()


class Pictures:
    """Small pictures made for one test, in a folder of its own."""

    def __init__(self):
        self.folder = tempfile.TemporaryDirectory()

    def make(self, name, *convert_arguments):
        path = os.path.join(self.folder.name, name)
        subprocess.run(["convert"] + list(convert_arguments) + [path], check=True)
        return path


class SceneJudge(unittest.TestCase):
    def setUp(self):
        self.pictures = Pictures()
        # What the saver shows through the default cyan filter: the scene without its red.
        self.cyan_frame = self.pictures.make("cyan.png", GOLDEN_FRAME, "-channel", "R", "-evaluate", "set", "0",
                                             "+channel")

    def assertFails(self, colour, path, because, *extra):
        code, said = judge("scene", colour, path, *extra)
        self.assertNotEqual(code, 0, said)
        self.assertTrue(said.startswith("no: ") and because in said, said)

    def test_the_filtered_frame_passes(self):
        code, said = judge("scene", "#00ffff", self.cyan_frame)
        self.assertEqual(code, 0, said)

    def test_a_black_picture_fails(self):
        self.assertFails("#00ffff", self.pictures.make("black.png", "-size", "80x60", "xc:black"), "too little g")

    def test_one_plain_colour_fails(self):
        self.assertFails("#00ffff", self.pictures.make("teal.png", "-size", "80x60", "xc:#008080"), "one plain colour")

    def test_light_in_a_removed_channel_fails(self):
        # Right for cyan, and wrong for red: there is green and blue in it.
        self.assertFails("#ff0000", self.cyan_frame, "light in g")
        # The unfiltered scene has red in it.
        self.assertFails("#00ffff", GOLDEN_FRAME, "light in r")

    def test_only_the_crop_is_judged(self):
        # A corner of the frame, too small to hold the scene's variety, on its own.
        self.assertFails("#00ffff", self.cyan_frame, "one plain colour", "--crop", "2x2+0+0")


class SettingsJudge(unittest.TestCase):
    def test_the_drawn_dialog_passes(self):
        for path, client in (DRAWN_DIALOG, WINE_FONT_DIALOG, WINE_DIALOG):
            code, said = judge("settings", path, "--client", client, "--colour", "#00ffff")
            self.assertEqual(code, 0, said)
            self.assertIn("About", said)

    def test_a_black_client_area_fails_whatever_the_title_bar_shows(self):
        path, client = BLACK_DIALOG
        code, said = judge("settings", path, "--client", client, "--colour", "#00ffff")
        self.assertNotEqual(code, 0, said)
        self.assertIn("black", said)

    def test_another_stored_colour_fails(self):
        # The drawn dialog shows cyan: no swatch of red, and no scene through red.
        path, client = DRAWN_DIALOG
        code, said = judge("settings", path, "--client", client, "--colour", "#ff0000")
        self.assertNotEqual(code, 0, said)
        self.assertIn("no swatch", said)

    def test_only_the_client_area_is_judged(self):
        # The same picture with its bottom line (the buttons) outside the rectangle given.
        path, _ = DRAWN_DIALOG
        code, said = judge("settings", path, "--client", "424x352+0+0", "--colour", "#00ffff")
        self.assertNotEqual(code, 0, said)
        self.assertIn("the OK button", said)


class GlDialogJudge(unittest.TestCase):
    def test_a_black_client_area_fails(self):
        path, client = BLACK_DIALOG
        code, said = judge("gl-dialog", path, "--client", client)
        self.assertNotEqual(code, 0, said)
        self.assertIn("black", said)

    def test_a_drawn_dialog_without_the_green_view_fails(self):
        path, client = DRAWN_DIALOG
        code, said = judge("gl-dialog", path, "--client", client)
        self.assertNotEqual(code, 0, said)
        self.assertIn("no pure green view", said)

    def test_the_green_view_passes(self):
        pictures = Pictures()
        # A grey dialog with a green view in it.
        path = pictures.make("gl-dialog.png", "-size", "260x220", "xc:#f0f0f0", "-fill", "#00ff00",
                             "-draw", "rectangle 10,30 249,189")
        code, said = judge("gl-dialog", path, "--client", "260x220+0+0")
        self.assertEqual(code, 0, said)


if __name__ == "__main__":
    unittest.main(verbosity=2)
