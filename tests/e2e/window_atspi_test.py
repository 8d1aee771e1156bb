#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# What a screen reader hears from the real Kestrelix window. Run inside its own
# session bus (dbus-run-session): the accessibility bus and its registry start
# on that bus, the program runs on a private Xvfb with a video on its command
# line, and this client walks the window's tree through AT-SPI the way a
# screen reader does, listens to its events, presses its buttons and moves
# its time bar with keys sent through the X server.
#
# Environment (set by CTest): KX_APP_DIR, the built application folder;
# KX_TEST_TMP, this test's scratch folder.

import os
import re
import shutil
import signal
import subprocess
import sys
import time
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402

# Debian 12's Atspi marks the action's name reader deprecated and has no other.
warnings.filterwarnings("ignore", category=DeprecationWarning)

failures = []


def log(text):
    print(f"[atspi] {text}", flush=True)


def check(condition, what):
    if condition:
        log(f"ok: {what}")
    else:
        log(f"FAILED: {what}")
        failures.append(what)
    return condition


def pump(seconds=0.0):
    """Lets the client's events arrive for `seconds` (at least once)."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while True:
        while context.pending():
            context.iteration(False)
        if time.monotonic() >= end:
            return
        time.sleep(0.01)


def eventually(predicate, timeout, step=0.05):
    end = time.monotonic() + timeout
    while True:
        try:
            result = predicate()
        except GLib.Error:
            result = None
        if result:
            return result
        if time.monotonic() >= end:
            return None
        pump(step)


def start_xvfb(scratch):
    """An X server of this test's own, by way of the tests' shared starter: it
    prints the display once the server answers (or gives up and says why), and
    ends the server when told to, or when this process ends."""
    keeper = subprocess.Popen(
        [os.environ["KX_XVFB_START"], "--log", os.path.join(scratch, "xvfb.log")], stdout=subprocess.PIPE)
    display = keeper.stdout.readline().decode().strip()
    keeper.stdout.close()
    if not display:
        keeper.wait()
        sys.exit("no X server: the starter gave up (its reason is above)")
    return keeper, display


def make_video(path):
    # Long enough for the progress to be read several times while it converts.
    subprocess.run(
        ["ffmpeg", "-y", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25:duration=40",
         "-f", "lavfi", "-i", "sine=frequency=440:duration=40", "-c:v", "libx264", "-preset", "ultrafast",
         "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", path], check=True)


def enable_accessibility():
    # What a screen reader does when it starts: it tells applications, through
    # the session bus, that assistive technology listens.
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                  GLib.Variant("(ssv)", ("org.a11y.Status", "IsEnabled", GLib.Variant("b", True))),
                  None, Gio.DBusCallFlags.NONE, 10000, None)


def find_application(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def walk(node, depth=0, out=None):
    """Every object below `node`, as a screen reader reviewing the window finds it."""
    if out is None:
        out = []
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is None:
            continue
        out.append(child)
        walk(child, depth + 1, out)
    return out


def role_of(obj):
    return Atspi.role_get_name(obj.get_role())


def states_of(obj):
    return obj.get_state_set()


def extents_of(obj):
    r = obj.get_extents(Atspi.CoordType.SCREEN)
    return (r.x, r.y, r.width, r.height)


def describe(obj):
    x, y, w, h = extents_of(obj)
    return f"{role_of(obj)} '{obj.get_name()}' at {x},{y} {w}x{h}"


def inside(inner, outer):
    x, y, w, h = inner
    ox, oy, ow, oh = outer
    return x >= ox and y >= oy and x + w <= ox + ow and y + h <= oy + oh


def overlaps(inner, outer):
    x, y, w, h = inner
    ox, oy, ow, oh = outer
    return x < ox + ow and ox < x + w and y < oy + oh and oy < y + h


def by_name(objects, role, name):
    for obj in objects:
        if role_of(obj) == role and obj.get_name() == name:
            return obj
    return None


def related(obj, relation):
    found = []
    for rel in obj.get_relation_set():
        if rel.get_relation_type() == relation:
            found += [rel.get_target(i) for i in range(rel.get_n_targets())]
    return found


def main():
    app_dir = os.environ["KX_APP_DIR"]
    scratch = os.path.realpath(os.environ["KX_TEST_TMP"])
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    # A copy of the application folder: the conversion writes beside the program.
    app = os.path.join(scratch, "app")
    os.makedirs(app)
    for part in ("kestrelix", "tools", "avf.dll", "help"):
        source = os.path.join(app_dir, part)
        if os.path.isdir(source):
            shutil.copytree(source, os.path.join(app, part), symlinks=True)
        elif os.path.exists(source):
            shutil.copy2(source, os.path.join(app, part))
    video = os.path.join(scratch, "Spoken Clip.mp4")
    make_video(video)

    xvfb, display = start_xvfb(scratch)
    program = None
    try:
        Atspi.init()
        enable_accessibility()
        env = dict(os.environ, DISPLAY=display)
        env.pop("QT_QPA_PLATFORM", None)
        env.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)
        program_log = open(os.path.join(scratch, "kestrelix.log"), "wb")
        program = subprocess.Popen([os.path.join(app, "kestrelix"), video], env=env, cwd=scratch,
                                   stdout=program_log, stderr=subprocess.STDOUT)
        run_checks(program, display, app)
    finally:
        if program is not None and program.poll() is None:
            program.send_signal(signal.SIGTERM)
            try:
                program.wait(10)
            except subprocess.TimeoutExpired:
                program.kill()
        xvfb.terminate()
        xvfb.wait()
    if failures:
        log(f"{len(failures)} check(s) failed; the program's output is in {scratch}/kestrelix.log")
        sys.exit(1)
    log("every check held")


def run_checks(program, display, app):
    application = eventually(lambda: find_application(program.pid), 30)
    if not check(application is not None, "the program is on the accessibility bus"):
        return

    def window_of():
        for i in range(application.get_child_count()):
            child = application.get_child_at_index(i)
            if child is not None and child.get_name() == "Kestrelix" and extents_of(child)[2] == 698:
                return child
        return None

    window = eventually(window_of, 30)
    if not check(window is not None, "the Kestrelix window is in the tree"):
        return
    # The video from the command line has been probed: its duration is shown.
    loaded = eventually(lambda: any(role_of(o) == "label" and o.get_name().startswith("Video Duration:")
                                    and len(o.get_name()) > len("Video Duration:") for o in walk(window)), 60)
    check(loaded, "the video given on the command line is probed (its duration is shown)")
    pump(0.5)

    objects = walk(window)
    area = extents_of(window)
    log(f"window at {area}; {len(objects)} objects below it")

    # 1. Nothing outside the window: no object shows there, and none is in the tree.
    showing_outside = [describe(o) for o in objects
                       if states_of(o).contains(Atspi.StateType.SHOWING) and not inside(extents_of(o), area)]
    check(not showing_outside, "nothing outside the window is showing: " + "; ".join(showing_outside))
    # A hidden object has no extents (0x0) to judge it by; any other lies in the window.
    outside = [describe(o) for o in objects if extents_of(o)[2] > 0 and not overlaps(extents_of(o), area)]
    check(not outside, "nothing outside the window is in the tree: " + "; ".join(outside))

    # 2. Every control, panel and the progress bar has a name.
    controls = {"push button", "slider", "text", "entry", "check box", "combo box", "progress bar",
                "panel", "filler", "frame", "grouping", "image", "list", "spin button"}
    unnamed = [describe(o) for o in objects
               if role_of(o) in controls and states_of(o).contains(Atspi.StateType.SHOWING) and not o.get_name()]
    check(not unnamed, "every showing control and panel is named: " + "; ".join(unnamed))
    for name in ("VIDEO", "Manual Settings", "OUTPUT"):
        check(by_name(objects, "panel", name) is not None, f"a panel named '{name}'")

    bar = by_name(objects, "progress bar", "Conversion progress")
    check(bar is not None, "the progress bar is named 'Conversion progress'")
    preview = by_name(objects, "image", "Preview of the video at 0:00:01")
    check(preview is not None, "the preview is named 'Preview of the video at 0:00:01'")

    # A label that names a control is read with it: tied by a labelling relation.
    # (The time text shows the time bar's second, "0:00.01".)
    for label_text, role, control in ((re.escape("Enhance Audio  (recommended)"), "check box", "Enhance Audio  (recommended)"),
                                      ("Force Windows Media compatibility", "check box",
                                       "Force Windows Media compatibility"),
                                      ("Height", "text", "Height"), ("Width", "text", "Width"),
                                      ("Fit in", "check box", "Fit in"), ("MB", "text", "Fit in megabytes"),
                                      (r"\d+:\d\d\.\d\d", "slider", "Time bar")):
        target = by_name(objects, role, control)
        labels = [o.get_name() for o in related(target, Atspi.RelationType.LABELLED_BY)] if target else []
        check(any(re.fullmatch(label_text, label) for label in labels),
              f"{role} '{control}' is labelled by '{label_text}' (labels: {labels})")

    # 3. The preview follows the time bar: two steps to the right from the keyboard.
    time_bar = by_name(objects, "slider", "Time bar")
    if check(time_bar is not None and preview is not None, "the time bar and the preview are there"):
        Atspi.Component.grab_focus(time_bar)
        eventually(lambda: states_of(time_bar).contains(Atspi.StateType.FOCUSED), 10)
        subprocess.run(["xdotool", "key", "--delay", "300", "Right", "Right"], env=dict(os.environ, DISPLAY=display),
                       check=True)
        moved = eventually(lambda: preview.get_name() == "Preview of the video at 0:00:03", 30)
        check(moved, f"the preview is named after the time bar's second: '{preview.get_name()}'")

    # 4. A conversion: the bar's value is read through the value interface while
    # it runs, and what is announced is collected from the bus.
    announced = []

    def heard(event):
        if event.detail1 == 1 and event.source is not None and role_of(event.source) in ("notification", "alert"):
            announced.append(event.source.get_name())

    listener = Atspi.EventListener.new(heard)
    listener.register("object:state-changed:showing")
    pump(1.0)

    resize = by_name(objects, "push button", "Resize")
    if not check(resize is not None and bar is not None, "the Resize button and the progress bar are there"):
        return
    press = [i for i in range(Atspi.Action.get_n_actions(resize)) if Atspi.Action.get_action_name(resize, i) == "Press"]
    check(press, "Resize can be pressed through its action")
    if not press:
        return
    Atspi.Action.do_action(resize, press[0])
    read = []
    described = set()
    end = time.monotonic() + 180
    while time.monotonic() < end:
        before = bar.get_description()
        current = Atspi.Value.get_current_value(bar)
        if bar.get_description() == before:  # no update in between
            described.add((int(current), before))
        if not read or read[-1] != current:
            read.append(current)
        if "Conversion finished" in announced or "Conversion failed" in announced:
            break
        pump(0.02)
    pump(1.0)
    log(f"values read during the conversion: {read}")
    log(f"announced: {announced}")
    check(any(0 < v < 100 for v in read), "the bar's value is read through the value interface while it converts")
    check(read == sorted(read), "the value read only grows during one conversion")
    check(Atspi.Value.get_maximum_value(bar) == 100 and Atspi.Value.get_minimum_value(bar) == 0, "the value runs from 0 to 100")
    # The bar's text ("25%"; "0 %" before the first conversion) is its description.
    wrong = [d for d in described if not re.match(f"{d[0]} ?%", d[1])]
    check(described and not wrong, f"the bar's description starts with its text: {sorted(described)[:5]} wrong: {wrong}")
    # Both switches are on: the file is an AVI.
    converted = os.path.join(app, "converted_files", "resized-Spoken Clip.mp4.avi")
    check(os.path.exists(converted), "the conversion wrote its file")

    # The percentage shown when a new tenth is reached; never two in one tenth.
    steps = [a for a in announced if a.startswith("Conversion progress ")]
    tenths = [int(a[len("Conversion progress "):].rstrip("%")) // 10 for a in steps]
    check(steps and tenths == sorted(set(tenths)) and 0 not in tenths and len(steps) <= 9,
          f"the progress is announced at most once per tenth, in order: {steps}")
    check(announced and announced[-1] == "Conversion finished", "the end of the conversion is announced last")
    listener.deregister("object:state-changed:showing")


if __name__ == "__main__":
    main()
