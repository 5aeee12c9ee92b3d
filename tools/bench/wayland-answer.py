#!/usr/bin/env python3
"""How quickly the saver answers a click on Wayland while its GUI thread is slow with frames.

Starts sway on its headless back end (as nobody when run as root, since sway refuses root)
with one output of the given size, keeps the processors busy with plain loops beside the
saver (which runs at low priority, so its frames crawl), and for each run starts
`Tarvelin /s`, lets it draw for a few seconds (by its own reports), clicks through the virtual-pointer protocol and
measures the time from the press to the process gone (and with it, its surfaces). Prints one
row per run, the saver's frame rate just before the click, and the median.

Usage: tools/bench/wayland-answer.py [--runs N] [--size WxH] [--busy N]
The build is taken from $TARVELIN_BUILD_DIR or build/ (targets Tarvelin, tarvelin-virtual-pointer).
"""
import argparse
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD = os.environ.get("TARVELIN_BUILD_DIR", os.path.join(ROOT, "build"))
PROGRAM = os.path.join(BUILD, "bin", "Tarvelin")
POINTER = os.path.join(BUILD, "bin", "tarvelin-virtual-pointer")
NOBODY = 65534


def start_sway(folder, size):
    runtime = os.path.join(folder, "runtime")
    os.mkdir(runtime, 0o700)
    config = os.path.join(folder, "sway.conf")
    with open(config, "w") as file:
        file.write(f"output * resolution {size}\nxwayland disable\n")
    command = ["sway", "-c", config]
    if os.geteuid() == 0:
        for path in (folder, runtime, config):
            os.chown(path, NOBODY, NOBODY)
        command = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups"] + command
    environment = {"HOME": folder, "PATH": os.environ["PATH"], "XDG_RUNTIME_DIR": runtime,
                   "WLR_BACKENDS": "headless", "WLR_RENDERER": "pixman", "WLR_LIBINPUT_NO_DEVICES": "1"}
    sway = subprocess.Popen(command, env=environment, stdout=subprocess.DEVNULL,
                            stderr=open(os.path.join(folder, "sway.log"), "w"))
    for _ in range(300):
        sockets = [name for name in os.listdir(runtime) if re.fullmatch(r"wayland-\d+", name)]
        if sockets:
            return sway, runtime, sockets[0]
        time.sleep(0.05)
    sway.kill()
    sys.exit("sway did not come up")


def one_run(environment, draw_seconds, folder):
    log_path = os.path.join(folder, "saver.log")
    with open(log_path, "w") as log:
        saver = subprocess.Popen([PROGRAM, "/s"], env=environment, stdout=subprocess.DEVNULL, stderr=log)
    # Drawing for a while, by its own reports (one a second), before the click.
    deadline = time.monotonic() + 120
    while time.monotonic() < deadline:
        with open(log_path) as log:
            if log.read().count("frames/s") >= draw_seconds:
                break
        time.sleep(0.1)
    click = subprocess.run([POINTER, "--settle", "1000", "click"], env=environment, capture_output=True,
                           text=True, check=True)
    pressed_us = int(click.stdout.split()[0])
    while saver.poll() is None:
        time.sleep(0.001)
    gone_us = time.monotonic_ns() // 1000
    with open(log_path) as log:
        rates = re.findall(r"([0-9.]+) frames/s", log.read())
    return (gone_us - pressed_us) / 1000.0, saver.returncode, rates[-1] if rates else "?"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--size", default="1280x720")
    parser.add_argument("--busy", type=int, default=os.cpu_count())
    parser.add_argument("--draw", type=int, default=4, help="seconds of drawing before the click")
    options = parser.parse_args()
    # Ended from outside, it still stops what it started.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("ended by SIGTERM"))
    for tool in ("sway", PROGRAM, POINTER):
        if not shutil.which(tool):
            sys.exit(f"{tool} is missing (tools/install-deps.sh test; cmake --build build)")

    folder = tempfile.mkdtemp(prefix="tarvelin-answer-")
    sway, runtime, socket = start_sway(folder, options.size)
    busy = [subprocess.Popen(["sh", "-c", "while :; do :; done"]) for _ in range(options.busy)]
    environment = dict(os.environ, XDG_RUNTIME_DIR=runtime, WAYLAND_DISPLAY=socket, XDG_SESSION_TYPE="wayland",
                       XDG_CURRENT_DESKTOP="sway", QT_LOGGING_RULES="tarvelin.frames.debug=true")
    environment.pop("DISPLAY", None)
    environment.pop("QT_QPA_PLATFORM", None)
    try:
        print(f"output {options.size}, {options.busy} busy loops beside the saver")
        print("run  press to gone (ms)  exit  frames/s before")
        answers = []
        for run in range(1, options.runs + 1):
            answer, code, rate = one_run(environment, options.draw, folder)
            answers.append(answer)
            print(f"{run:3}  {answer:19.1f}  {code:4}  {rate}")
        print(f"median {statistics.median(answers):.1f} ms")
    finally:
        for loop in busy:
            loop.kill()
        sway.terminate()
        sway.wait()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
