#!/usr/bin/python3
"""How sharp the real saver's picture is: starts `Tarvelin /s` on the current X display, copies
what the screen shows with the S key a few times, renders the full-size frame of the same
animation time with tarvelin-render, and prints the detail-SSIM of each copy against it, with
the scale and the frame rate the saver reported.

Detail-SSIM: the luma of both pictures (8-bit, PIL's convert('L')); skimage's
structural_similarity(reference, shown, data_range=255, full=True); the mean of its map over the
pixels where the full-size frame has detail: luma gradient magnitude (numpy.gradient) above 4,
dilated by 8 pixels (scipy.ndimage.binary_dilation, 8 iterations). This leaves out the soft
background, which any scale draws well.
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import numpy
from PIL import Image
from scipy.ndimage import binary_dilation
from skimage.metrics import structural_similarity

COPIED = re.compile(r"copied a frame drawn at time=([0-9.eE+-]+), scale ([0-9.]+): (\d+)x(\d+) of (\d+)x(\d+)")
REPORT = re.compile(r"scale ([0-9.]+): \d+x\d+ of (\d+)x(\d+), ([0-9.]+) frames/s")


def detail_ssim(reference, shown):
    ref = numpy.asarray(reference.convert("L"))
    seen = numpy.asarray(shown.convert("L"))
    _, ssim_map = structural_similarity(ref, seen, data_range=255, full=True)
    gy, gx = numpy.gradient(ref.astype(float))
    detail = binary_dilation(numpy.hypot(gx, gy) > 4, iterations=8)
    return float(ssim_map[detail].mean())


def wait_for(what, condition, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(0.1)
    sys.exit(f"sharpness: gave up waiting for {what} after {seconds} s")


def run_saver(program, after, apart, copies, folder):
    """Runs the saver, copies its picture; returns [(time, scale, png)], [(scale, fps)]."""
    # A copy of the saver with an unfiltered colour beside it, and no settings of the user's.
    saver_folder = os.path.join(folder, "saver")
    os.makedirs(saver_folder, exist_ok=True)
    copy = os.path.join(saver_folder, os.path.basename(program))
    shutil.copy(program, copy)
    with open(os.path.join(saver_folder, "Tarvelin.ini"), "w") as settings:
        settings.write("[General]\nColor=#ffffff\n")
    log_path = os.path.join(folder, "saver.log")
    environment = dict(os.environ, QT_LOGGING_RULES="tarvelin.frames.debug=true", XDG_CONFIG_HOME=saver_folder)
    with open(log_path, "w") as log:
        saver = subprocess.Popen([copy, "/s"], stderr=log, env=environment)
    try:
        # Keys go to the window under the pointer when there is no window manager.
        subprocess.run(["xdotool", "mousemove", "5", "5"], check=True, timeout=10)
        start = time.monotonic()
        shots = []
        for i in range(copies):
            time.sleep(max(0.0, start + after + i * apart - time.monotonic()))
            before = len(COPIED.findall(open(log_path).read()))
            subprocess.run(["xdotool", "key", "s"], check=True, timeout=10)
            wait_for("the saver to copy its frame", lambda: len(COPIED.findall(open(log_path).read())) > before, 10)
            png = os.path.join(folder, f"shown-{i}.png")
            # The clipboard holds the image once the saver has answered the key.
            with open(png, "wb") as out:
                subprocess.run(["xclip", "-selection", "clipboard", "-t", "image/png", "-o"], stdout=out,
                               check=True, timeout=10)
            match = COPIED.findall(open(log_path).read())[before]
            shots.append((match[0], float(match[1]), png))
    finally:
        saver.kill()
        saver.wait()
    text = open(log_path).read()
    reports = [(float(m[0]), float(m[3])) for m in REPORT.findall(text)]
    return shots, reports


def write_animations(folder, count, apart, prefix):
    """The middle half of each side of the copies and of the full-size frames, at 1:1."""
    for kind, name in (("shown", "shown"), ("full", "full")):
        frames = []
        for i in range(count):
            image = Image.open(os.path.join(folder, f"{name}-{i}.png")).convert("RGB")
            w, h = image.size
            frames.append(image.crop((w // 4, h // 4, w // 4 + w // 2, h // 4 + h // 2)))
        frames[0].save(f"{prefix}-{kind}.gif", save_all=True, append_images=frames[1:],
                       duration=int(apart * 1000), loop=0)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True, help="the saver (build/bin/Tarvelin)")
    parser.add_argument("--render", required=True, help="the frame renderer (build/bin/tarvelin-render)")
    parser.add_argument("--after", type=float, default=8.0, help="seconds before the first copy")
    parser.add_argument("--apart", type=float, default=2.0, help="seconds between copies")
    parser.add_argument("--copies", type=int, default=3)
    parser.add_argument("--keep", help="a folder to keep the copies and the full-size frames in")
    parser.add_argument("--gif", metavar="PREFIX",
                        help="also write PREFIX-shown.gif and PREFIX-full.gif: the middle of the copies and "
                             "of the full-size frames at 1:1, as an animation")
    args = parser.parse_args()

    folder = args.keep or tempfile.mkdtemp(prefix="tarvelin-sharpness-")
    os.makedirs(folder, exist_ok=True)
    shots, reports = run_saver(args.program, args.after, args.apart, args.copies, folder)

    scores = []
    for i, (itime, scale, png) in enumerate(shots):
        shown = Image.open(png).convert("RGB")
        reference_png = os.path.join(folder, f"full-{i}.png")
        size = f"{shown.width}x{shown.height}"
        subprocess.run([args.render, "--size", size, "--time", itime, "--filter", "1,1,1", "--out", reference_png],
                       check=True, timeout=300, stderr=subprocess.DEVNULL)
        score = detail_ssim(Image.open(reference_png).convert("RGB"), shown)
        scores.append(score)
        print(f"copy {i + 1}: time={itime} scale {scale:.3f} detail-SSIM {score:.4f}")

    if args.gif:
        write_animations(folder, len(shots), args.apart, args.gif)

    # The frame rate once the copies began, as the saver reported it once a second.
    settled = reports[int(args.after) - 1:] if len(reports) >= args.after else reports
    fps = statistics.median(r[1] for r in settled) if settled else float("nan")
    scale = statistics.median(r[0] for r in settled) if settled else float("nan")
    print(f"{size}: detail-SSIM {statistics.median(scores):.3f} (median of {len(scores)}), "
          f"scale {scale:.3f}, {fps:.1f} frames/s")


if __name__ == "__main__":
    main()
