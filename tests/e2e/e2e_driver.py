#!/usr/bin/env python3
"""End-to-end flows of the launcher on a real X server against the demo catalogue server.

    e2e_driver.py --launcher PATH --server PATH --grab PATH --source DIR --out DIR [FLOW ...]

Each flow copies the built launcher into a fresh program folder under OUT, starts the demo
server (which notes every request in OUT/<flow>/requests.log and the most program archives it sent
at once in peak.log), starts the launcher on an Xvfb of the driver's own (QT_QPA_PLATFORM=xcb,
private XDG_CONFIG_HOME and XDG_RUNTIME_DIR, the desktop in the flow's folder, CF_UPDATE_HOST and
CF_FILES_HOST at the server, CF_MESSAGE_LOG at messages.log, where the launcher notes the title
and text of every message box it shows), drives it with xdotool and checks files, settings, the
message boxes' texts and the screen. Screenshots are saved in OUT/<flow>/. Every wait polls for its event up to a deadline. Every
process the driver starts is ended when its flow ends, also on failure; Xvfb and the servers also
die with the driver (parent-death signal).

A flow that cannot run on this machine is skipped with the reason. Exit code 0 when no flow
failed.
"""

import argparse
import ctypes
import datetime
import os
import re
import select
import shutil
import signal
import stat
import struct
import subprocess
import sys
import time
import traceback
import urllib.parse
import urllib.request
import zlib

LAUNCHER_NAME = "澄枫·软件匣舟"
SETTINGS_NAME = "软件配置.ini"
WINDOW_CLASS = "cfKestrel"
INFO_TITLE = "信息:"
# The box of a first start whose catalogue fetch failed (a launcher without a brand file).
FETCH_FAILED_TEXT = "读取网络配置文件失败！请检查网络是否畅通，或咨询作者获得本地离线配置文件！"
EXIT_QUESTION_TEXT = f"确定要退出《{LAUNCHER_NAME}》吗？"
FIRST_FETCH_HINT = "本地离线配置文件不存在，正在重新读取网络配置文件.."
NOBODY = 65534
OWN_VERSION = "2.53.0.0"    # the launcher's built-in version (app/maker_hosts.h)
NEWER_VERSION = "9.53.0.0"  # the same length, above the demo catalogue's 9.0.0.0


class Skip(Exception):
    pass


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def die_with_parent():
    # PR_SET_PDEATHSIG: the child gets SIGKILL when the driver dies, whatever killed it.
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL, 0, 0, 0)


def wait_for(what, predicate, timeout, interval=0.05):
    """Polls predicate until it returns a true value; fails with `what` at the deadline."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {timeout:g} s waiting for {what}")
        time.sleep(interval)


def read_bytes(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


# ---- The settings file: UTF-16LE behind FF FE, ini text

def parse_ini_text(text):
    sections = {}
    current = None
    for line in text.replace("\r\n", "\n").split("\n"):
        line = line.strip()
        if line.startswith("[") and line.endswith("]"):
            current = sections.setdefault(line[1:-1], {})
        elif current is not None and "=" in line:
            key, value = line.split("=", 1)
            current[key.strip()] = value.strip()
    return sections


def read_settings(path):
    data = read_bytes(path)
    if data is None:
        return None
    if data.startswith(b"\xff\xfe"):
        return parse_ini_text(data[2:].decode("utf-16-le", errors="replace"))
    return parse_ini_text(data.decode("utf-8", errors="replace"))


def settings_bytes(sections):
    lines = []
    for name, values in sections.items():
        lines.append(f"[{name}]")
        lines.extend(f"{k}={v}" for k, v in values.items())
    return b"\xff\xfe" + ("\r\n".join(lines) + "\r\n").encode("utf-16-le")


def ole_date_now():
    now = datetime.datetime.now()
    return (now - datetime.datetime(1899, 12, 30)).total_seconds() / 86400.0


# ---- PNG reading (the grabber writes 8-bit RGB or RGBA, not interlaced)

def read_png(path, last_row=None):
    """(width, height, channels, rows); with last_row only the rows above it are decoded (and counted)."""
    data = read_bytes(path)
    check(data and data.startswith(b"\x89PNG\r\n\x1a\n"), f"{path} is not a PNG")
    pos, idat, width = 8, b"", 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            check(depth == 8 and colour in (2, 6) and interlace == 0, "unexpected PNG format")
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    height = height if last_row is None else min(height, last_row)
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        previous = line
    return width, height, channels, rows


def rectangle_rows(png, x0, y0, x1, y1):
    """The rectangle's rows of the picture, each a list of its (r, g, b) pixels."""
    width, height, channels, rows = png
    for y in range(max(0, y0), min(height, y1)):
        row = rows[y]
        yield [row[x * channels:x * channels + 3] for x in range(max(0, x0), min(width, x1))]


def dark_rows(png, x0, y0, x1, y1, limit=160):
    """Rows of the rectangle that hold a pixel darker than `limit` (text, icons)."""
    return sum(1 for pixels in rectangle_rows(png, x0, y0, x1, y1)
               if any(p[0] < limit and p[1] < limit and p[2] < limit for p in pixels))


def pixels_like(png, x0, y0, x1, y1, colours, tolerance=12):
    """Pixels of the rectangle within `tolerance` of one of the (r, g, b) colours."""
    return sum(1 for pixels in rectangle_rows(png, x0, y0, x1, y1) for p in pixels
               if any(all(abs(p[i] - c[i]) <= tolerance for i in range(3)) for c in colours))


# ---- Processes

class Driver:
    def __init__(self, args):
        self.args = args
        self.out = os.path.abspath(args.out)
        self.processes = []
        self.flows = []
        self.display = None
        self.xvfb = None
        self.as_nobody = os.geteuid() == 0 and shutil.which("setpriv") is not None

    def spawn(self, argv, log_path, env=None, user=None):
        log = open(log_path, "ab")
        preexec = die_with_parent
        if user is not None:
            argv = ["setpriv", f"--reuid={user}", f"--regid={user}", "--clear-groups", "--"] + argv
        process = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                                   env=env, preexec_fn=preexec)
        log.close()
        self.processes.append(process)
        return process

    def end(self, process):
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        if process in self.processes:
            self.processes.remove(process)

    def end_all(self, keep_xvfb=True):
        for flow in self.flows:
            flow.end_strays()
        self.flows = []
        for process in list(self.processes):
            if keep_xvfb and process is self.xvfb:
                continue
            self.end(process)

    def start_xvfb(self):
        read_end, write_end = os.pipe()
        log = open(os.path.join(self.out, "xvfb.log"), "ab")
        self.xvfb = subprocess.Popen(
            # -noreset: by default the server resets when its last client leaves, and a client
            # connecting during the reset (a launcher started again) is refused.
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1400x900x24", "-nolisten", "tcp", "-noreset"],
            stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT, pass_fds=(write_end,),
            preexec_fn=die_with_parent)
        log.close()
        self.processes.append(self.xvfb)
        os.close(write_end)
        # Xvfb writes its display number once it accepts clients; a read waits only as long as
        # the deadline leaves.
        number = b""
        deadline = time.monotonic() + 20
        try:
            while not number.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([read_end], [], [], left)[0]:
                    raise Failure("Xvfb did not report its display within 20 s (see xvfb.log)")
                chunk = os.read(read_end, 16)
                if not chunk:
                    break
                number += chunk
        finally:
            os.close(read_end)
        check(number.strip().isdigit(), f"Xvfb did not report its display: it wrote {number!r} (see xvfb.log)")
        self.display = ":" + number.decode().strip()

    def x_env(self):
        env = dict(os.environ)
        env["DISPLAY"] = self.display
        env.pop("WAYLAND_DISPLAY", None)
        return env

    def xdotool(self, *argv):
        result = subprocess.run(["xdotool", *argv], env=self.x_env(), capture_output=True, text=True, timeout=10)
        return result.stdout.split() if result.returncode == 0 else []

    def window_name(self, window):
        result = subprocess.run(["xdotool", "getwindowname", window], env=self.x_env(), capture_output=True,
                                text=True, timeout=10)
        return result.stdout.rstrip("\n") if result.returncode == 0 else None

    def windows(self, pid, name=None, klass=None):
        argv = ["search", "--all", "--onlyvisible", "--pid", str(pid)]
        if klass:
            argv += ["--class", klass]
        if name:
            argv += ["--name", name]
        return self.xdotool(*argv)

    def launcher_windows(self, pid):
        """The launcher's windows of its class, less its tray icon: Qt gives the icon's window the
        same class, and once docked it is visible too, so on a slow start it can be the only one
        found. Qt marks the icon, which bypasses the window manager, with the window type
        _KDE_NET_WM_WINDOW_TYPE_OVERRIDE; the launcher's own windows are managed ones."""
        return [w for w in self.windows(pid, klass=WINDOW_CLASS)
                if "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE" not in x_property(self, w, "_NET_WM_WINDOW_TYPE")]

    def geometry(self, window):
        """(x, y, width, height) of the window on the screen."""
        fields = dict(item.split("=", 1) for item in self.xdotool("getwindowgeometry", "--shell", window) if "=" in item)
        check(all(k in fields for k in ("X", "Y", "WIDTH", "HEIGHT")), f"no geometry of window {window}")
        return tuple(int(fields[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))

    def grab(self, path):
        subprocess.run([self.args.grab, path], env=self.x_env(), capture_output=True, timeout=30, check=True)
        return path


class Flow:
    """One flow's folder: the program folder, the desktop, the XDG folders and the logs."""

    def __init__(self, driver, name):
        self.driver = driver
        self.name = name
        self.folder = os.path.join(driver.out, name)
        shutil.rmtree(self.folder, ignore_errors=True)
        self.program = os.path.join(self.folder, "program")
        self.desktop = os.path.join(self.folder, "desktop")
        self.config = os.path.join(self.folder, "config")
        self.runtime = os.path.join(self.folder, "runtime")
        for folder in (self.program, self.desktop, self.config, self.runtime):
            os.makedirs(folder)
        os.chmod(self.runtime, 0o700)
        with open(os.path.join(self.config, "user-dirs.dirs"), "w") as f:
            f.write(f'XDG_DESKTOP_DIR="{self.desktop}"\n')
        self.exe = os.path.join(self.program, LAUNCHER_NAME)
        shutil.copy2(driver.args.launcher, self.exe)
        self.address = None
        self.request_log = os.path.join(self.folder, "requests.log")
        self.peak_log = os.path.join(self.folder, "peak.log")
        self.message_log = os.path.join(self.folder, "messages.log")
        self.user = None
        self.extra_path = None
        self.scale = 1  # the screen's logical dpi over 96, as the launcher reads it
        self.core = None  # the one core the flow's launchers run on, when set
        self.shots = 0
        driver.flows.append(self)

    def path(self, name):
        return os.path.join(self.program, name)

    def start_server(self, *switches):
        log_path = os.path.join(self.folder, "server.log")
        open(log_path, "wb").close()
        process = self.driver.spawn([self.driver.args.server, "--port", "0", "--request-log", self.request_log,
                                     "--peak-log", self.peak_log, *switches], log_path)

        def address():
            text = (read_bytes(log_path) or b"").decode(errors="replace")
            match = re.search(r"^listening (127\.0\.0\.1:\d+)", text, re.M)
            if not match and process.poll() is not None:
                raise Failure(f"the demo server ended: {text}")
            return match.group(1) if match else None

        self.address = wait_for("the demo server's address", address, 60)
        return process

    def requested(self, url):
        """Whether the server was asked for the address or URL path (its reply may still be under way)."""
        path = urllib.request.unquote(urllib.parse.urlsplit(url).path)
        return f"GET {path}" in (read_bytes(self.request_log) or b"").decode(errors="replace").splitlines()

    def peak_transfers(self):
        """The most program archives the server has sent at the same time since it started."""
        text = (read_bytes(self.peak_log) or b"").decode().strip()
        check(text.isdigit(), f"the demo server's peak log holds {text!r}")
        return int(text)

    def boxes(self):
        """[(title, text)] of the message boxes the flow's launchers have shown, in order."""
        unescape = {"\\\\": "\\", "\\t": "\t", "\\r": "\r", "\\n": "\n"}
        shown = []
        for line in (read_bytes(self.message_log) or b"").decode().split("\n")[:-1]:
            title, _, text = line.partition("\t")
            shown.append(tuple(re.sub(r"\\[\\trn]", lambda m: unescape[m.group(0)], part) for part in (title, text)))
        return shown

    def fetch(self, url_path):
        with urllib.request.urlopen(f"http://{self.address}{url_path}", timeout=10) as reply:
            return reply.read()

    def hand_over_to(self, user):
        """Gives the flow's folders to `user` (the read-only check needs a user that permissions bind)."""
        self.user = user
        for root, folders, files in os.walk(self.folder):
            for name in folders + files:
                os.lchown(os.path.join(root, name), user, user)
        os.chown(self.folder, user, user)

    def running_launchers(self):
        """Processes running an executable of the program folder (the launcher, its helper, its successor)."""
        found = []
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    exe = os.readlink(f"/proc/{entry}/exe")
                except OSError:
                    continue
                if exe.startswith(self.program + os.sep) and not exe.endswith(" (deleted)"):
                    found.append(int(entry))
        return sorted(found)

    def end_strays(self):
        """Ends, by process id, what the flow's launchers started beyond the driver's own children."""
        for pid in self.running_launchers():
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass

    def start_launcher(self, log_name="launcher.log", address=None):
        env = self.driver.x_env()
        env.update({
            "QT_QPA_PLATFORM": "xcb",
            "XDG_CONFIG_HOME": self.config,
            "XDG_RUNTIME_DIR": self.runtime,
            "HOME": self.folder,
            "CF_UPDATE_HOST": address or self.address,
            "CF_FILES_HOST": address or self.address,
            "CF_MESSAGE_LOG": self.message_log,
        })
        if self.extra_path:
            env["PATH"] = self.extra_path + os.pathsep + env.get("PATH", "")
        if self.scale != 1:
            env["QT_FONT_DPI"] = str(round(96 * self.scale))
        argv = [self.exe] if self.core is None else ["taskset", "-c", str(self.core), self.exe]
        return self.driver.spawn(argv, os.path.join(self.folder, log_name), env=env, user=self.user)

    def main_window(self, launcher, timeout=30):
        def found():
            if launcher.poll() is not None:
                raise Failure(f"the launcher ended with {launcher.returncode} before its window showed")
            return self.driver.launcher_windows(launcher.pid)
        return wait_for("the launcher's main window", found, timeout)[0]

    def message_box(self, launcher, title=INFO_TITLE, timeout=40):
        def found():
            if launcher.poll() is not None:
                raise Failure(f"the launcher ended with {launcher.returncode} without a message box")
            return self.driver.windows(launcher.pid, name="^" + re.escape(title) + "$")
        return wait_for(f'a message box titled "{title}"', found, timeout)[0]

    def answer(self, window, key="Return"):
        self.driver.xdotool("windowfocus", "--sync", window)
        self.driver.xdotool("key", key)

    def wait_exit(self, process, timeout=20):
        wait_for("the launcher to end", lambda: process.poll() is not None, timeout)
        if process in self.driver.processes:
            self.driver.processes.remove(process)
        return process.returncode

    def shot(self, label):
        self.shots += 1
        return self.driver.grab(os.path.join(self.folder, f"{self.shots:02d}-{label}.png"))

    def settings(self):
        return read_settings(self.path(SETTINGS_NAME)) or {}


# ---- Flows

def first_start(driver, flow):
    """A fresh folder, no catalogue and no settings: fetched, written, shortcut made; returns the launcher."""
    launcher = flow.start_launcher()
    window = flow.main_window(launcher)
    return launcher, window


def fetch_time(flow):
    """上次读取配置时间 of the settings file (days), 0 without one."""
    match = re.match(r"[\d.]+", flow.settings().get("主界面", {}).get("上次读取配置时间", ""))
    return float(match.group(0)) if match else 0.0


def wait_first_start_written(flow):
    wait_for("box.txt and the settings file with 首次打开匣舟=假",
             lambda: os.path.exists(flow.path("box.txt"))
             and flow.settings().get("主界面", {}).get("首次打开匣舟") == "假", 30)


def check_list_painted(driver, flow, shot):
    png = read_png(shot)
    # The list fills the window below the banner (about 100 px at scale 1) left of the scroll bar.
    rows = dark_rows(png, 10, 110, 1200, 690)
    check(rows > 100, f"the program list looks empty ({rows} rows with text), see {shot}")


def flow_first_start(driver):
    """Flow 1: title hint, list, box.txt and 软件配置.ini, the first-run shortcut made once."""
    flow = Flow(driver, "1-first-start")
    # A slow catalogue reply keeps the title hint up long enough to be seen.
    flow.start_server("--rate", "12000")
    served = flow.fetch("/box/box.txt")
    launcher, window = first_start(driver, flow)

    def hint_shown():
        # box.txt is looked for before the title: the launcher takes the hint down before it
        # writes the catalogue, so a hint seen now was up while box.txt was still absent.
        catalogue_absent = not os.path.exists(flow.path("box.txt"))
        title = driver.window_name(window) or ""
        return (title, catalogue_absent) if FIRST_FETCH_HINT in title else None
    title, catalogue_absent = wait_for("the title hint of the first fetch", hint_shown, 20)
    flow.shot("title-hint")
    check(catalogue_absent, "the title says the local catalogue does not exist while box.txt is there")
    check(title.endswith(" - " + FIRST_FETCH_HINT), f"unexpected hint title {title!r}")
    plain = title[:-len(" - " + FIRST_FETCH_HINT)]
    check(plain.endswith("v" + OWN_VERSION), f"the hint is not added to the launcher's own title: {title!r}")
    wait_first_start_written(flow)
    wait_for("the title without the hint", lambda: driver.window_name(window) == plain, 20)
    shot = flow.shot("list")
    check_list_painted(driver, flow, shot)

    box = read_bytes(flow.path("box.txt"))
    check(box == served + b"\0", f"box.txt ({len(box)} bytes) is not the served catalogue in GBK and one zero byte")
    check(not os.path.exists(flow.path("box.rar")), "box.rar was left behind")
    raw = read_bytes(flow.path(SETTINGS_NAME))
    check(raw.startswith(b"\xff\xfe"), "软件配置.ini does not start with the UTF-16LE mark")
    fetched = fetch_time(flow)
    check(abs(fetched - ole_date_now()) < 1 / 24, f"上次读取配置时间={fetched} is not now")
    shortcuts = os.listdir(flow.desktop)
    check(shortcuts == [LAUNCHER_NAME + ".desktop"], f"desktop holds {shortcuts}")
    entry = read_bytes(os.path.join(flow.desktop, shortcuts[0])).decode()
    check(flow.exe in entry and re.search(r"^Exec=", entry, re.M), f"the shortcut does not start {flow.exe}:\n{entry}")

    # A second start of the same copy, after the first ended: no second shortcut, flag kept.
    flow.driver.end(launcher)
    os.remove(os.path.join(flow.desktop, shortcuts[0]))
    settings_before = read_bytes(flow.path(SETTINGS_NAME))
    launcher = flow.start_launcher("launcher-2.log")
    window = flow.main_window(launcher)
    # A start that is asked to come forward has finished its first showing.
    asker = flow.start_launcher("launcher-3.log")
    check(flow.wait_exit(asker) == 0, "the asking start did not end with 0")
    flow.shot("second-start")
    check(os.listdir(flow.desktop) == [], "the second start made the desktop shortcut again")
    check(flow.settings().get("主界面", {}).get("首次打开匣舟") == "假", "首次打开匣舟 lost")
    check(read_bytes(flow.path("box.txt")) == box, "box.txt changed on a start within the week")
    check(read_bytes(flow.path(SETTINGS_NAME)) == settings_before,
          "the settings file was rewritten by a start that changed nothing")


def flow_second_instance(driver):
    """Flow 5: a second start brings the first window forward and ends."""
    flow = Flow(driver, "5-second-instance")
    flow.start_server()
    first, window = first_start(driver, flow)
    wait_first_start_written(flow)
    # The keyboard focus goes to the root window; the second start must give it back to the first window.
    root = driver.xdotool("search", "--maxdepth", "0", "--name", "")[0]
    driver.xdotool("windowfocus", root)
    check(driver.xdotool("getwindowfocus") != [window], "the focus did not leave the launcher")
    # Without a window manager the launcher sets the focus itself, stamped with the time of the
    # last event it saw: the pointer crossing its window gives it one later than the focus change.
    driver.xdotool("mousemove", "--window", window, "300", "400")
    driver.xdotool("mousemove", "--window", window, "310", "410")
    check(driver.xdotool("getwindowfocus") != [window], "the pointer alone gave the launcher the focus")
    second = flow.start_launcher("launcher-2.log")
    code = flow.wait_exit(second)
    check(code == 0, f"the second start ended with {code}")
    check(first.poll() is None, "the first launcher ended")
    check(window in driver.launcher_windows(first.pid), "the first window is gone or hidden")
    check(driver.windows(second.pid) == [], "the second start showed a window")
    wait_for("the keyboard focus back on the first window", lambda: driver.xdotool("getwindowfocus") == [window], 10)
    flow.shot("after-second-start")


def check_nothing_written(flow, settings_before=None):
    for name in ("box.txt", "box.rar"):
        check(not os.path.exists(flow.path(name)), f"{name} was written although no catalogue came")
    check(os.listdir(flow.desktop) == [], "a desktop shortcut was made although the launcher could not start")
    if settings_before is not None:
        check(read_bytes(flow.path(SETTINGS_NAME)) == settings_before, "the settings file changed")


def check_boxes(flow, expected):
    """The launchers of the flow have shown exactly these (title, text) boxes, in this order."""
    shown = flow.boxes()
    check(shown == expected, f"message boxes shown: {shown}, expected {expected}")


# The program list below the banner, left of the scroll bar, and its ground while it lists nothing.
LIST_AREA = (10, 110, 1200, 690)
EMPTY_LIST_GROUND = ((239, 239, 239),)


def check_list_empty_around(driver, flow, box, label):
    """The list lists nothing: every pixel of it outside the box is its plain ground. Waits for
    the window to be painted; saves the screenshot as `label`."""
    bx, by, bw, bh = driver.geometry(box)
    x0, y0, x1, y1 = LIST_AREA
    hole = (max(x0, bx), max(y0, by), min(x1, bx + bw), min(y1, by + bh))
    hole_area = max(0, hole[2] - hole[0]) * max(0, hole[3] - hole[1])
    state = {}

    def painted_outside():
        png = read_png(driver.grab(os.path.join(flow.folder, "list.png")), last_row=y1)
        listed = (x1 - x0) * (y1 - y0) - pixels_like(png, *LIST_AREA, EMPTY_LIST_GROUND, tolerance=4)
        in_box = hole_area - (pixels_like(png, *hole, EMPTY_LIST_GROUND, tolerance=4) if hole_area else 0)
        state["outside"] = listed - in_box
        return state["outside"] == 0
    try:
        wait_for("the empty list painted around the message box", painted_outside, 15, interval=0.3)
    except Failure:
        shot = flow.shot(label)
        raise Failure(f"{state.get('outside')} pixels of the list outside the message box are not its empty ground "
                      f"15 s after the box showed, see {shot}")
    flow.shot(label)


def expect_fetch_failed_box(driver, flow, launcher, label):
    box = flow.message_box(launcher)
    check_boxes(flow, [(INFO_TITLE, FETCH_FAILED_TEXT)])
    check_list_empty_around(driver, flow, box, label)
    flow.answer(box)
    code = flow.wait_exit(launcher)
    check(code == 0, f"the launcher ended with {code} after the message")


def flow_server_down(driver):
    """Flow 8: the server down at the first start."""
    flow = Flow(driver, "8a-server-down")
    server = flow.start_server()
    driver.end(server)  # the address now refuses connections
    launcher = flow.start_launcher()
    expect_fetch_failed_box(driver, flow, launcher, "server-down")
    check_nothing_written(flow)


def flow_html_catalogue(driver):
    """Flow 8: the catalogue address answers 200 with an HTML error page."""
    flow = Flow(driver, "8b-html-catalogue")
    flow.start_server("--html-catalogue")
    launcher = flow.start_launcher()
    expect_fetch_failed_box(driver, flow, launcher, "html-catalogue")
    check_nothing_written(flow)


def prepared_folder(driver, name):
    """A flow whose program folder went through a first start; the launcher is ended again."""
    flow = Flow(driver, name)
    flow.start_server()
    launcher, _ = first_start(driver, flow)
    wait_first_start_written(flow)
    driver.end(launcher)
    return flow


def flow_settings_not_utf16(driver):
    """Flow 8: a settings file in UTF-8 and one cut short: their values are kept."""
    flow = prepared_folder(driver, "8c-settings-encoding")
    sections = flow.settings()
    sections.setdefault("使用次数", {})["澄枫·e2e-kept"] = "7"
    text = "\r\n".join(f"[{s}]\r\n" + "\r\n".join(f"{k}={v}" for k, v in values.items())
                       for s, values in sections.items()) + "\r\n"
    settings_path = flow.path(SETTINGS_NAME)
    for label, data in (("utf8", text.encode("utf-8")), ("utf8-mark", b"\xef\xbb\xbf" + text.encode("utf-8"))):
        with open(settings_path, "wb") as f:
            f.write(data)
        os.remove(os.path.join(flow.desktop, os.listdir(flow.desktop)[0])) if os.listdir(flow.desktop) else None
        launcher = flow.start_launcher(f"launcher-{label}.log")
        flow.main_window(launcher)
        asker = flow.start_launcher(f"launcher-{label}-ask.log")
        check(flow.wait_exit(asker) == 0, "the asking start did not end with 0")
        flow.shot(f"settings-{label}")
        driver.end(launcher)
        after = flow.settings()
        check(after.get("主界面", {}).get("首次打开匣舟") == "假",
              f"{label}: 首次打开匣舟 was not read, the first-run steps ran again")
        check(os.listdir(flow.desktop) == [], f"{label}: the first-run shortcut was made again")
        check(after.get("使用次数", {}).get("澄枫·e2e-kept") == "7", f"{label}: a use count was lost")
        check(after.get("主界面", {}).get("配置网址") == sections["主界面"].get("配置网址"),
              f"{label}: 配置网址 was lost")

    # Cut short in the middle of a UTF-16 unit, past the 主界面 section.
    full = settings_bytes(sections)
    cut = full.index("[使用次数]".encode("utf-16-le")) + 7
    with open(settings_path, "wb") as f:
        f.write(full[:cut])
    launcher = flow.start_launcher("launcher-truncated.log")
    flow.main_window(launcher)
    asker = flow.start_launcher("launcher-truncated-ask.log")
    check(flow.wait_exit(asker) == 0, "the asking start did not end with 0")
    flow.shot("settings-truncated")
    driver.end(launcher)
    after = read_settings(settings_path)
    check(after is not None, "the settings file is gone")
    check(after.get("主界面", {}).get("首次打开匣舟") == "假", "truncated: 首次打开匣舟 was not read")
    check(os.listdir(flow.desktop) == [], "truncated: the first-run shortcut was made again")


def flow_read_only_folder(driver):
    """Flow 8: a program folder the launcher cannot write to."""
    if os.geteuid() == 0 and not driver.as_nobody:
        raise Skip("running as root without setpriv: permissions do not bind root")
    user = NOBODY if os.geteuid() == 0 else None

    # With its catalogue and settings: it runs, and leaves the files as they were.
    flow = prepared_folder(driver, "8d-read-only-folder")
    if user is not None:
        flow.hand_over_to(user)
    box, settings = read_bytes(flow.path("box.txt")), read_bytes(flow.path(SETTINGS_NAME))
    os.chmod(flow.program, 0o555)
    os.chmod(flow.path(SETTINGS_NAME), 0o444)
    os.chmod(flow.path("box.txt"), 0o444)
    try:
        launcher = flow.start_launcher("launcher-read-only.log")
        flow.main_window(launcher)
        asker = flow.start_launcher("launcher-read-only-ask.log")
        check(flow.wait_exit(asker) == 0, "the asking start did not end with 0")
        check_list_painted(driver, flow, flow.shot("read-only-with-catalogue"))
        check(launcher.poll() is None, "the launcher ended in a read-only folder")
        check_boxes(flow, [])
        driver.end(launcher)
        check(read_bytes(flow.path("box.txt")) == box, "box.txt changed")
        check(read_bytes(flow.path(SETTINGS_NAME)) == settings, "the settings file changed")
    finally:
        os.chmod(flow.program, 0o755)

    # Without a catalogue: the archive cannot be saved; the user is told, nothing is left.
    flow = Flow(driver, "8e-read-only-no-catalogue")
    flow.start_server()
    if user is not None:
        flow.hand_over_to(user)
    os.chmod(flow.program, 0o555)
    try:
        launcher = flow.start_launcher()
        expect_fetch_failed_box(driver, flow, launcher, "read-only-no-catalogue")
        check_nothing_written(flow)
    finally:
        os.chmod(flow.program, 0o755)


SEARCH_BOX = (1030, 65)
PIN_ZONE_OF_SECOND_ROW = (1020, 153)
SEARCHED_PROGRAM = "澄枫·俄罗斯方块"  # in the demo catalogue of seed 1
SEARCHED_INITIALS = "elsfk"
DOWNLOAD_HINT = "还没有下载，正在下载中..下载完成后将自动打开"
# The result list's first row, where its current row is drawn in the selection colour.
RESULT_FIRST_ROW = (860, 95, 1230, 140)
RESULT_SELECTION = ((0x00, 0x60, 0xC0),)


def result_list_shown(driver, flow):
    """Whether the result list shows with its first row current."""
    png = read_png(driver.grab(os.path.join(flow.folder, "results.png")), last_row=RESULT_FIRST_ROW[3])
    return pixels_like(png, *RESULT_FIRST_ROW, RESULT_SELECTION, tolerance=8) > 1000


def flow_search_and_open(driver):
    """Flow 2: search by initials, open a result that is not installed: downloaded, unpacked, started."""
    flow = Flow(driver, "2-search-and-open")
    # The programs are Windows programs: they start through `wine`, here a stand-in that notes its call.
    bin_folder = os.path.join(flow.folder, "bin")
    os.makedirs(bin_folder)
    calls = os.path.join(flow.folder, "wine-calls.txt")
    # It notes too the signals it was started with ignored: the launcher's own ways with a signal
    # are not the program's.
    ignored = os.path.join(flow.folder, "wine-ignored-signals.txt")
    with open(os.path.join(bin_folder, "wine"), "w") as f:
        f.write(f'#!/bin/sh\nsed -n "s/^SigIgn:[[:space:]]*//p" /proc/$$/status > "{ignored}"\n'
                f'printf "%s|%s\\n" "$(pwd)" "$*" >> "{calls}"\n')
    os.chmod(os.path.join(bin_folder, "wine"), 0o755)
    flow.extra_path = bin_folder
    flow.start_server("--archive-size", "300000", "--rate", "150000")
    launcher, window = first_start(driver, flow)
    wait_first_start_written(flow)
    url = [u for u in catalogue_archives(flow) if urllib.request.unquote(u).endswith("/" + SEARCHED_PROGRAM + ".rar")]
    check(len(url) == 1, f"{SEARCHED_PROGRAM} is not in the demo catalogue")
    trees = archive_trees(flow, url, "served")

    click(driver, window, SEARCH_BOX)
    driver.xdotool("type", "--delay", "50", SEARCHED_INITIALS)
    # Each keystroke searches; the result list shows the matches with the first one current.
    wait_for("the result list", lambda: result_list_shown(driver, flow), 10, interval=0.2)
    flow.shot("results")
    # Enter with the result list showing locates the current result and opens it: not installed,
    # it is downloaded first, under the title's hint.
    driver.xdotool("key", "Return")
    wait_for("the download hint after one Enter", lambda: DOWNLOAD_HINT in (driver.window_name(window) or ""), 10)
    wait_for("the result list closed", lambda: not result_list_shown(driver, flow), 10, interval=0.2)
    flow.shot("downloading")
    wait_for("the program started", lambda: os.path.exists(calls), 60)
    flow.shot("opened")
    exe = flow.path(f"{SEARCHED_PROGRAM}/{SEARCHED_PROGRAM}.exe")
    call = read_bytes(calls).decode().splitlines()
    check(call == [f"{flow.path(SEARCHED_PROGRAM)}|{exe}"], f"wine was called as {call}")
    sigxfsz = 25
    check(int(read_bytes(ignored).decode().strip(), 16) & (1 << (sigxfsz - 1)) == 0,
          "the program was started with SIGXFSZ ignored, as the launcher's own writes have it")
    check(installed(flow) == [SEARCHED_PROGRAM], f"installed: {installed(flow)}")
    check_installed_as_served(flow, trees, [SEARCHED_PROGRAM])
    check(not any(n.endswith(".rar") for n in os.listdir(flow.program)), "the archive was left behind")
    wait_for("the use count saved", lambda: flow.settings().get("使用次数", {}).get(SEARCHED_PROGRAM) == "1", 20)
    # Pin the second row (the first program of the catalogue, behind the opened one).
    pinned = next(iter(local_programs(flow)))
    click(driver, window, PIN_ZONE_OF_SECOND_ROW)
    wait_for(f"{pinned} pinned in the settings", lambda: flow.settings().get("是否置顶", {}).get(pinned, "0") not in ("", "0", "假"), 10)
    flow.shot("pinned")
    # The use count and the pin survive a restart.
    driver.end(launcher)
    launcher = flow.start_launcher("launcher-2.log")
    flow.main_window(launcher)
    asker = flow.start_launcher("launcher-3.log")
    check(flow.wait_exit(asker) == 0, "the asking start did not end with 0")
    flow.shot("restarted")
    check(flow.settings().get("使用次数", {}).get(SEARCHED_PROGRAM) == "1", "the use count was lost on restart")
    check(flow.settings().get("是否置顶", {}).get(pinned, "0") not in ("", "0", "假"), "the pin was lost on restart")


# ---- Downloads: the buttons, the catalogue's archives and the installed folders

# Centres of the buttons in window pixels at scale 1 (Xvfb's 96 dpi).
DOWNLOAD_ALL_BUTTON = (947, 23)
UPDATE_CHECK_BUTTON = (1157, 23)


def click(driver, window, point, button=1):
    driver.xdotool("mousemove", "--window", window, str(point[0]), str(point[1]))
    driver.xdotool("click", str(button))


def local_catalogue(flow):
    """{section: values} of the local catalogue (box.txt)."""
    text = (read_bytes(flow.path("box.txt")) or b"").rstrip(b"\0").decode("gbk", errors="replace")
    return parse_ini_text(text)


def local_programs(flow):
    """{section: values} of the programs in the local catalogue, in its order: the list's order
    while no program is installed, used or pinned."""
    return {name: values for name, values in local_catalogue(flow).items() if "澄枫·" in name}


def catalogue_archives(flow):
    """Archive addresses of every program (and its 64-bit variant) of the local catalogue."""
    urls = []
    for values in local_programs(flow).values():
        main = values.get("下载地址", "")
        urls.append(main)
        x64 = values.get("X64下载地址", "")
        if x64:
            urls.append(x64 if "://" in x64 else main.rsplit("/", 1)[0] + "/" + x64)
    return urls


def archive_trees(flow, urls, label):
    """{folder: {relative path: bytes}} of the archives at urls, unpacked with bsdtar."""
    trees = {}
    scratch = os.path.join(flow.folder, "expected-" + label)
    for number, url in enumerate(urls):
        with urllib.request.urlopen(url, timeout=30) as reply:
            data = reply.read()
        target = os.path.join(scratch, str(number))
        os.makedirs(target)
        archive = target + ".rar"
        with open(archive, "wb") as f:
            f.write(data)
        subprocess.run(["bsdtar", "-xf", archive, "-C", target], check=True, capture_output=True)
        for folder in os.listdir(target):
            trees[folder] = folder_tree(os.path.join(target, folder))
    return trees


def folder_tree(folder):
    tree = {}
    for root, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(root, name)
            tree[os.path.relpath(path, folder)] = read_bytes(path)
    return tree


def installed(flow):
    """Program folders that hold their executable: what the launcher counts as installed."""
    def has_exe(name):
        return os.path.isfile(flow.path(f"{name}/{name[:-2] if name.endswith('64') else name}.exe"))
    return sorted(name for name in os.listdir(flow.program)
                  if "澄枫·" in name and not name.startswith(".") and os.path.isdir(flow.path(name)) and has_exe(name))


def downloads_quiet(flow, still=2.0, leftovers=()):
    """The installed folders once nothing is being unpacked or saved and the set has not changed
    for `still` seconds (a stopped transfer ends at its next progress report, well within that)."""
    state = {"last": None, "since": 0.0}

    def settled():
        names = os.listdir(flow.program)
        now = None if any(n.startswith(".") and n not in leftovers for n in names) else tuple(installed(flow))
        if now is None or now != state["last"]:
            state["last"], state["since"] = now, time.monotonic()
            return None
        return now if time.monotonic() - state["since"] >= still else None
    done = list(wait_for("the downloads to settle", settled, 120, interval=0.2))
    left = sorted(n for n in os.listdir(flow.program) if n.endswith(".rar"))
    if left:
        print(f"    archives left in the program folder: {left}")
    return done


def check_no_leftovers(flow):
    """No archive and no unpacking folder is left in the program folder."""
    left = sorted(n for n in os.listdir(flow.program) if n.endswith(".rar") or n.startswith(".unpacking-"))
    check(not left, f"left in the program folder: {left}")


def check_installed_as_served(flow, trees, names):
    for name in names:
        check(name in trees, f"{name} is installed but no archive holds it")
        check(folder_tree(flow.path(name)) == trees[name], f"{name} differs from its archive's content")


def downloads_under_way(driver, flow):
    """First start against the flow's server, download-all clicked, a first program installed;
    returns the launcher, its window and the served program folders."""
    launcher, window = first_start(driver, flow)
    wait_first_start_written(flow)
    trees = archive_trees(flow, catalogue_archives(flow), "served")
    click(driver, window, DOWNLOAD_ALL_BUTTON)
    wait_for("a first program installed", lambda: installed(flow), 60)
    return launcher, window, trees


def check_ended_half_way(flow, trees):
    flow.shot("ended")
    check_installed_as_served(flow, trees, installed(flow))
    check(len(installed(flow)) < len(trees), "every program was installed before the end")


def finish_after_restart(flow, trees, leftovers=()):
    """A new start's download-all installs every program as served."""
    launcher = flow.start_launcher("launcher-2.log")
    window = flow.main_window(launcher)
    click(flow.driver, window, DOWNLOAD_ALL_BUTTON)
    wait_for("every program installed", lambda: len(installed(flow)) == len(trees), 120, interval=0.2)
    done = downloads_quiet(flow, leftovers=leftovers)
    flow.shot("all-downloaded")
    check_installed_as_served(flow, trees, done)


# Programs of 200 kB served at 250 kB/s: downloads last long enough to be interrupted.
SLOW_DOWNLOADS = ("--archive-size", "200000", "--rate", "250000")


def flow_download_all(driver):
    """Flow 3: download-all with the catalogue's limit; stop-all half-way; download-all to the end."""
    flow = Flow(driver, "3-download-all")
    flow.start_server("--programs", "12", *SLOW_DOWNLOADS)
    launcher, window, trees = downloads_under_way(driver, flow)
    check(len(trees) >= 12, f"the catalogue names {len(trees)} program folders")
    flow.shot("downloading")
    # Read before the stop: a server thread sends on for a moment after its client let go, so a
    # peak after a stop and a new start would count transfers the launcher had already ended.
    # The driver fetched the archives it compares with one at a time, before the launcher began.
    limit = int(local_catalogue(flow).get("匣舟", {}).get("升级线程数", "0"))
    check(limit > 0, "the catalogue gives no 升级线程数")
    peak = flow.peak_transfers()
    check(peak <= limit, f"{peak} archives were sent at the same time, above the catalogue's limit of {limit}")
    check(limit == 1 or peak > 1, f"never more than {peak} archive at a time although the catalogue allows {limit}")
    click(driver, window, DOWNLOAD_ALL_BUTTON)  # 停止下载
    half = downloads_quiet(flow)
    flow.shot("stopped")
    check(0 < len(half) < len(trees), f"stopping half-way left {len(half)} of {len(trees)} installed")
    check_installed_as_served(flow, trees, half)

    click(driver, window, DOWNLOAD_ALL_BUTTON)
    wait_for("every program installed", lambda: len(installed(flow)) == len(trees), 120, interval=0.2)
    done = downloads_quiet(flow)
    flow.shot("all-downloaded")
    check(done == sorted(trees), f"installed {done}, served {sorted(trees)}")
    check_installed_as_served(flow, trees, done)
    check(launcher.poll() is None, "the launcher ended")


# The first row of the list in window pixels at scale 1: its status zone (下载), the label beside
# the zone's picture, and where a download's progress bar runs (the row's other zones while idle).
FIRST_ROW_STATUS_ZONE = (410, 119)
FIRST_ROW_STATUS_LABEL = (400, 108, 535, 130)
FIRST_ROW_PROGRESS_BAR = (560, 108, 1240, 130)
PROGRESS_BAR_COLOURS = ((0xE9, 0x83, 0x83), (0xAC, 0x1F, 0x24))  # its ground and its done part
# Below the last row of a short list: nothing there is hovered, so the rows show their plain colours.
LIST_BELOW_ROWS = (600, 600)
# A 1 MB archive at 200 kB/s transfers for about 5 s.
ROW_DOWNLOAD = ("--programs", "6", "--archive-size", "1000000", "--rate", "200000")


def first_row_state(driver, flow):
    """"downloading" while a progress bar fills the first row, else "idle" when its 下载 is drawn
    clickable (black) and "stopping" when it is drawn disabled (grey)."""
    png = read_png(driver.grab(os.path.join(flow.folder, "first-row.png")), last_row=FIRST_ROW_STATUS_LABEL[3])
    if pixels_like(png, *FIRST_ROW_PROGRESS_BAR, PROGRESS_BAR_COLOURS) > 1000:
        return "downloading"
    return "idle" if dark_rows(png, *FIRST_ROW_STATUS_LABEL, limit=100) else "stopping"


def flow_row_stop_and_download_again(driver):
    """Flow 3r: one row's 下载 clicked, clicked again mid-transfer; idle again, downloaded to the end."""
    flow = Flow(driver, "3r-row-stop-and-again")
    flow.start_server(*ROW_DOWNLOAD)
    launcher, window = first_start(driver, flow)
    wait_first_start_written(flow)
    name, values = next(iter(local_programs(flow).items()))
    archive = values["下载地址"]
    click(driver, window, FIRST_ROW_STATUS_ZONE)
    clicked = time.monotonic()
    wait_for(f"{name}'s archive requested", lambda: flow.requested(archive), 20)
    wait_for(f"{name}'s row downloading", lambda: first_row_state(driver, flow) == "downloading", 10, interval=0.2)
    flow.shot("downloading")
    # A second press on the same place within the double-click time is the double click only
    # (Windows semantics), never the stop's click: the stop comes as a click of its own.
    time.sleep(max(0.0, DOUBLE_CLICK_SECONDS - (time.monotonic() - clicked)))
    click(driver, window, FIRST_ROW_STATUS_ZONE)  # 点击停止下载
    driver.xdotool("mousemove", "--window", window, *map(str, LIST_BELOW_ROWS))
    try:
        # The worker lets go of the record at the transfer's next progress report.
        wait_for(f"{name}'s row idle", lambda: first_row_state(driver, flow) == "idle", 15, interval=0.2)
    except Failure:
        flow.shot("never-idle")
        raise Failure(f"the stopped row of {name} never became clickable again: its 下载 stays "
                      f"{first_row_state(driver, flow)} 15 s after the stop (screenshot never-idle)")
    flow.shot("stopped")
    check(installed(flow) == [], f"the stop came too late: {installed(flow)} installed")

    click(driver, window, FIRST_ROW_STATUS_ZONE)
    wait_for(f"{name} installed", lambda: installed(flow) == [name], 60, interval=0.2)
    done = downloads_quiet(flow)
    flow.shot("downloaded")
    check(done == [name], f"installed {done}")
    check_installed_as_served(flow, archive_trees(flow, [archive], "served"), done)
    check_no_leftovers(flow)
    check(launcher.poll() is None, "the launcher ended")


def flow_update_check(driver):
    """Flow 4: the update check with the newer catalogue; right-button upgrade of installed programs only."""
    flow = Flow(driver, "4-update-check")
    server = flow.start_server("--programs", "8")
    port = flow.address.split(":")[1]
    launcher, window = first_start(driver, flow)
    wait_first_start_written(flow)
    old_trees = archive_trees(flow, catalogue_archives(flow), "old")
    click(driver, window, DOWNLOAD_ALL_BUTTON)
    wait_for("every program installed", lambda: len(installed(flow)) == len(old_trees), 120, interval=0.2)
    downloads_quiet(flow)

    # The maker publishes newer versions of the programs at even positions.
    driver.end(server)
    flow.start_server("--programs", "8", "--newer", "--port", port)
    newer_box = flow.fetch("/box/box.txt")
    new_trees = archive_trees(flow, catalogue_archives(flow), "new")
    upgraded = sorted(name for name in new_trees if new_trees[name] != old_trees.get(name))
    check(upgraded, "the newer catalogue upgrades nothing")
    # Some programs, one of them with a newer version, are not installed any more.
    removed = [upgraded[0]] + [n for n in sorted(old_trees) if n not in upgraded][:1]
    for name in removed:
        shutil.rmtree(flow.path(name))

    fetched_before = fetch_time(flow)
    click(driver, window, UPDATE_CHECK_BUTTON)
    wait_for("box.txt from the newer catalogue", lambda: read_bytes(flow.path("box.txt")) == newer_box + b"\0", 30)
    # The right click is refused while the update check runs. Its new fetch time reaches the
    # settings file when the table rebuilt from the newer catalogue is saved, the check's last
    # step that lets other input in.
    wait_for("the update check's fetch time saved", lambda: fetch_time(flow) > fetched_before, 30)
    flow.shot("update-checked")
    click(driver, window, DOWNLOAD_ALL_BUTTON, button=3)
    kept_upgraded = [n for n in upgraded if n not in removed]
    check(kept_upgraded, "no installed program has a newer version")
    wait_for("the installed programs upgraded",
             lambda: all(folder_tree(flow.path(n)) == new_trees[n] for n in kept_upgraded
                         if os.path.isdir(flow.path(n))), 120, interval=0.3)
    now = downloads_quiet(flow)
    flow.shot("upgraded")
    check(now == sorted(n for n in old_trees if n not in removed), f"installed after the upgrade: {now}")
    check_installed_as_served(flow, new_trees, now)


def flow_self_upgrade(driver):
    """Flow 6: self-upgrade to the demo server's newer launcher; the new one runs with the settings kept."""
    flow = Flow(driver, "6-self-upgrade")
    # The newer launcher: the built one with its built-in version text raised (same length), so
    # that it does not take the upgrade again and its window title tells it from the old one.
    built = read_bytes(driver.args.launcher)
    old_text = OWN_VERSION.encode("utf-16-le")
    check(built.count(old_text) == 1, f"the launcher's version text {OWN_VERSION} is not found once in it")
    new_launcher = os.path.join(flow.folder, "newer-launcher")
    with open(new_launcher, "wb") as f:
        f.write(built.replace(old_text, NEWER_VERSION.encode("utf-16-le")))
    os.chmod(new_launcher, 0o755)
    flow.start_server("--launcher-version", "9.0.0.0", "--upgrade-exe", new_launcher)
    kept = {"主界面": {"配置网址": f"http://{flow.address}/box/box.rar", "首次打开匣舟": "假"},
            "使用次数": {"澄枫·e2e-kept": "7"}, "是否置顶": {"澄枫·e2e-kept": "1"}}
    with open(flow.path(SETTINGS_NAME), "wb") as f:
        f.write(settings_bytes(kept))
    old = flow.start_launcher()
    # The old launcher fetches the catalogue, sees 9.0.0.0, downloads the upgrade, starts its helper and ends.
    code = flow.wait_exit(old, 60)
    check(code == 0, f"the old launcher ended with {code}")
    newer = read_bytes(new_launcher)
    wait_for("the new launcher in place of the old", lambda: read_bytes(flow.exe) == newer, 30)

    def new_window():
        for pid in flow.running_launchers():
            if pid != old.pid:
                found = driver.launcher_windows(pid)
                if found:
                    return pid, found[0]
        return None
    pid, window = wait_for("the new launcher's window", new_window, 30)
    helper = flow.path("升级自身_" + LAUNCHER_NAME)
    wait_for("the helper copy deleted", lambda: not os.path.exists(helper), 30)
    flow.shot("new-launcher")
    title = driver.window_name(window)
    check(title.endswith("v" + NEWER_VERSION), f"the running launcher's title is {title!r}")
    check(len(driver.windows(pid)) == 1, "the new launcher shows more than its main window")
    check(not os.path.exists(flow.path("升级目录")), "the upgrade folder was left behind")
    check(not os.path.exists(flow.path("软件匣舟.rar")), "the upgrade archive was left behind")
    check(os.access(flow.exe, os.X_OK), "the new launcher is not executable")
    marker = (read_bytes(flow.path("upgrade-marker.txt")) or b"").decode()
    check(marker.strip() == "version=9.0.0.0", f"upgrade-marker.txt holds {marker!r}")
    after = flow.settings()
    for section, values in kept.items():
        for key, value in values.items():
            if key != "配置网址":
                check(after.get(section, {}).get(key) == value, f"[{section}] {key} was not kept: {after.get(section)}")
    check(flow.running_launchers() == [pid], f"launchers running: {flow.running_launchers()}")


def flow_bad_archives(driver):
    """Flow 8: a program archive cut short and one with an entry that leaves the folder."""
    flow = Flow(driver, "8f-bad-archives")
    # The demo catalogue of seed 1 starts with these two programs (their archives are checked below).
    probe = Flow(driver, "8f-catalogue")
    probe.start_server("--programs", "6")
    names = [n for n in parse_ini_text(probe.fetch("/box/box.txt").decode("gbk")) if "澄枫·" in n]
    cut, evil = names[0], names[1]
    flow.start_server("--programs", "6", "--cut", f"/soft/{cut}.rar", "--evil-archive", evil)
    launcher, window = first_start(driver, flow)
    wait_first_start_written(flow)
    urls = [u for u in catalogue_archives(flow) if f"/{cut}" not in urllib.request.unquote(u)]
    trees = archive_trees(flow, [u for u in urls if f"/{evil}" not in urllib.request.unquote(u)], "served")
    click(driver, window, DOWNLOAD_ALL_BUTTON)
    wait_for("the good programs installed", lambda: all(n in installed(flow) for n in trees), 120, interval=0.2)
    done = downloads_quiet(flow)
    flow.shot("bad-archives")
    check(cut not in done, f"{cut}, whose archive was cut short, counts as installed")
    # Neither archive is of use for unpacking by hand: both are deleted.
    check_no_leftovers(flow)
    for folder in (flow.folder, os.path.dirname(flow.folder), flow.program):
        check(not os.path.exists(os.path.join(folder, "demo-escape.txt")), f"an archive entry reached {folder}")
    check_installed_as_served(flow, trees, [n for n in done if n in trees])
    check(launcher.poll() is None, "the launcher ended")


def flow_ended_during_downloads(driver):
    """Flow 7: the launcher ends while downloads run: nothing half-installed counts at the next start."""
    # Ended from outside (flow 7t ends it through the tray's exit).
    flow = Flow(driver, "7-ended-during-downloads")
    flow.start_server("--programs", "10", *SLOW_DOWNLOADS)
    launcher, _, trees = downloads_under_way(driver, flow)
    launcher.kill()
    flow.wait_exit(launcher)
    check_ended_half_way(flow, trees)
    # What an unpacking cut off leaves (its folder and archive) is cleared by the next start.
    leftovers = {n for n in os.listdir(flow.program) if n.startswith(".")}
    if leftovers:
        print(f"    left by the ended launcher: {sorted(leftovers)}")
    finish_after_restart(flow, trees, leftovers)
    check_no_leftovers(flow)


# Where the driver's notification area sits on the 1400x900 screen, below the launcher's window.
TRAY_PLACE = (1300, 860)
TRAY_ICON_CENTRE = (TRAY_PLACE[0] + 16, TRAY_PLACE[1] + 16)


def start_tray(driver, flow):
    """A notification area on the bare Xvfb (tray_host.py), so that the tray icon can be clicked."""
    log_path = os.path.join(flow.folder, "tray.log")
    host = os.path.join(os.path.dirname(os.path.abspath(__file__)), "tray_host.py")
    process = driver.spawn([sys.executable, host, str(TRAY_PLACE[0]), str(TRAY_PLACE[1])], log_path,
                           env=driver.x_env())
    wait_for("the notification area", lambda: b"ready" in (read_bytes(log_path) or b""), 20)
    return log_path


def exit_through_tray(flow, launcher, tray_log, timeout):
    """The tray icon's right click and the confirmation box's default answer; the launcher ends
    with 0 within `timeout` seconds and leaves no process of the program folder behind."""
    driver = flow.driver
    wait_for("the tray icon docked", lambda: b"docked" in (read_bytes(tray_log) or b""), 20)
    driver.xdotool("mousemove", str(TRAY_ICON_CENTRE[0]), str(TRAY_ICON_CENTRE[1]))
    driver.xdotool("click", "3")
    question = flow.message_box(launcher)
    check_boxes(flow, [(INFO_TITLE, EXIT_QUESTION_TEXT)])
    flow.shot("exit-question")
    flow.answer(question)
    try:
        code = flow.wait_exit(launcher, timeout)
    except Failure:
        flow.shot("still-running")
        raise Failure(f"the launcher still runs {timeout} s after its exit was confirmed")
    check(code == 0, f"the launcher ended with {code}")
    check(flow.running_launchers() == [], "a process of the program folder still runs")


def flow_tray_exit_during_downloads(driver):
    """Flow 7t: the tray's exit while downloads run: the launcher ends, nothing half-installed counts."""
    flow = Flow(driver, "7t-tray-exit-during-downloads")
    flow.start_server("--programs", "10", *SLOW_DOWNLOADS)
    tray_log = start_tray(driver, flow)
    launcher, _, trees = downloads_under_way(driver, flow)
    exit_through_tray(flow, launcher, tray_log, 30)
    check_ended_half_way(flow, trees)
    finish_after_restart(flow, trees)


NEWS_PICTURE = "/NewsInfo/icon.svg"
NEWS_TIP = "/NewsInfo/icon.txt"


def flow_tray_exit_during_news(driver):
    """Flow 7n: the tray's exit while the banner's news request is held: the launcher ends at once and starts again."""
    flow = Flow(driver, "7n-tray-exit-during-news")
    flow.start_server("--programs", "6", "--stall", NEWS_PICTURE, "--stall", NEWS_TIP)
    tray_log = start_tray(driver, flow)
    launcher, _ = first_start(driver, flow)
    wait_for("the news picture requested", lambda: flow.requested(NEWS_PICTURE), 30)
    # The held request's reply never comes; ending must not wait for it.
    exit_through_tray(flow, launcher, tray_log, 10)
    again = flow.start_launcher("launcher-2.log")
    flow.main_window(again)
    flow.shot("started-again")


# ---- Scrolling the list

# The list's metrics in window pixels at scale 1: the banner's height (91 + 2), the gap above the
# first row, a row's pitch, the scroll bar's width; an x inside a row's name zone.
BANNER_HEIGHT = 93
ROW_GAP = 10
ROW_PITCH = 35
SCROLL_BAR_WIDTH = 24
NAME_X = 100
MISSING_PROGRAM_TEXT = "软件不存在，请检查："


def list_records(flow):
    """Folder names of the list's records in list order while nothing is installed, used or
    pinned: each program of the local catalogue, its 64-bit variant right behind it."""
    folders = []
    for section, values in local_programs(flow).items():
        folders.append(section)
        if values.get("X64下载地址"):
            folders.append(section + "64")
    return folders


def row_y(row, list_top):
    """The window y of the middle of a row's band, the list's first row drawn at list_top."""
    return list_top + row * ROW_PITCH + ROW_PITCH // 2


def list_top_at_end(rows, client_height):
    """Where the first row is drawn with the list scrolled as far down as it goes: its last row
    whole in the window, less than a row of room below it (at its top when all rows fit)."""
    visible = client_height - BANNER_HEIGHT - ROW_GAP
    hidden_rows = max(0, -(-(rows * ROW_PITCH - visible) // ROW_PITCH))
    return ROW_GAP + BANNER_HEIGHT - ROW_PITCH * hidden_rows


def folder_named_by_right_click(driver, flow, launcher, window, y):
    """A right click on the name of the row at window height y: the launcher looks for the
    program's folder, does not find it (nothing is installed) and says where it looked; returns
    that folder's name."""
    shown = len(flow.boxes())
    click(driver, window, (NAME_X, y), button=3)
    box = flow.message_box(launcher)
    boxes = flow.boxes()
    check(len(boxes) == shown + 1, f"message boxes shown: {boxes[shown:]}")
    flow.answer(box)
    wait_for("the message box closed", lambda: box not in driver.windows(launcher.pid, name="^" + re.escape(INFO_TITLE) + "$"), 10)
    title, text = boxes[-1]
    check(title == INFO_TITLE and text.startswith(MISSING_PROGRAM_TEXT), f"unexpected message box {boxes[-1]}")
    exe = text[len(MISSING_PROGRAM_TEXT):]
    folder = os.path.dirname(exe)
    check(os.path.dirname(folder) == os.path.realpath(flow.program), f"the message names {exe}, outside the program folder")
    return os.path.basename(folder)


def check_row_shows(driver, flow, launcher, window, y, expected, where):
    named = folder_named_by_right_click(driver, flow, launcher, window, y)
    check(named == expected, f"{where}: the row there is {named}, expected {expected}")


def turn_wheel(driver, window, button, notches):
    """Wheel notches over the list: button 4 away from the user, 5 towards, 6 left, 7 right."""
    driver.xdotool("mousemove", "--window", window, str(NAME_X), "300")
    driver.xdotool("click", "--repeat", str(notches), "--delay", "15", str(button))


def list_ends_above(driver, flow, window_width, end_y, client_height):
    """Whether the window shows no row text between end_y and its bottom (left of the scroll bar)."""
    png = read_png(driver.grab(os.path.join(flow.folder, "scrolled.png")), last_row=client_height)
    return dark_rows(png, 10, end_y + 1, window_width - SCROLL_BAR_WIDTH - 10, client_height) == 0


def flow_list_scrolling(driver):
    """Flow 9: the wheel and the thumb reach the last row of the demo list; a horizontal turn and a short list stay in place."""
    flow = Flow(driver, "9-list-scrolling")
    flow.start_server()
    launcher, window = first_start(driver, flow)
    wait_first_start_written(flow)
    records = list_records(flow)
    _, _, width, height = driver.geometry(window)
    top = ROW_GAP + BANNER_HEIGHT
    end_top = list_top_at_end(len(records), height)
    check(end_top < top, f"the {len(records)} rows of the demo catalogue fit the window: nothing to scroll")
    last_y = row_y(len(records) - 1, end_top)
    flow.shot("list-at-start")

    # A horizontal turn has no vertical part: the first row stays on top.
    turn_wheel(driver, window, 7, 5)
    turn_wheel(driver, window, 6, 5)
    check_row_shows(driver, flow, launcher, window, row_y(0, top), records[0], "after horizontal turns")

    # The wheel reaches the last row, and no further.
    turn_wheel(driver, window, 5, len(records) + 10)
    flow.shot("end-by-wheel")
    check_row_shows(driver, flow, launcher, window, last_y, records[-1], "at the end by the wheel")
    check(list_ends_above(driver, flow, width, last_y + ROW_PITCH // 2, height),
          "row text below the last row at the end by the wheel")

    # Back to the top, then the thumb dragged past the bar's end.
    turn_wheel(driver, window, 4, len(records) + 10)
    check_row_shows(driver, flow, launcher, window, row_y(0, top), records[0], "back at the top")
    bar_x = width - SCROLL_BAR_WIDTH // 2
    driver.xdotool("mousemove", "--window", window, str(bar_x), str(BANNER_HEIGHT + SCROLL_BAR_WIDTH + 10))
    driver.xdotool("mousedown", "1")
    try:
        driver.xdotool("mousemove", "--window", window, str(bar_x), str(height // 2))
        driver.xdotool("mousemove", "--window", window, str(bar_x), str(height - 1))
        # The bar follows the held thumb on a timer: the list ends above the window's bottom
        # once it has caught up.
        wait_for("the list at its end while the thumb is held at the bar's end",
                 lambda: list_ends_above(driver, flow, width, last_y + ROW_PITCH // 2, height), 10, interval=0.3)
    finally:
        driver.xdotool("mouseup", "1")
    flow.shot("end-by-thumb")
    check_row_shows(driver, flow, launcher, window, last_y, records[-1], "at the end by the thumb")
    driver.end(launcher)

    # A list that fits the window does not move under the wheel.
    flow = Flow(driver, "9s-short-list")
    flow.start_server("--programs", "6")
    launcher, window = first_start(driver, flow)
    wait_first_start_written(flow)
    records = list_records(flow)
    _, _, width, height = driver.geometry(window)
    check(list_top_at_end(len(records), height) == top, f"{len(records)} rows do not fit the window")
    turn_wheel(driver, window, 5, 5)
    flow.shot("short-list-after-wheel")
    check_row_shows(driver, flow, launcher, window, row_y(0, top), records[0], "the first row after the wheel")
    check_row_shows(driver, flow, launcher, window, row_y(len(records) - 1, top), records[-1],
                    "the last row after the wheel")


# ---- A click after the wheel, a kill while a program is moved into place, boxes, idle

# The 删除 zone of a row in window pixels at scale 1 (the first of the link zones, where a
# download's progress bar would start).
DELETE_X = 580
OWN_FILE = "我的设置.ini"


def unpack_into(flow, url, folder):
    """Unpacks the archive at url (as served) into folder with bsdtar."""
    with urllib.request.urlopen(url, timeout=60) as reply:
        data = reply.read()
    archive = os.path.join(flow.folder, "preinstall.rar")
    with open(archive, "wb") as f:
        f.write(data)
    subprocess.run(["bsdtar", "-xf", archive, "-C", folder], check=True, capture_output=True)
    os.remove(archive)


PIN_X = PIN_ZONE_OF_SECOND_ROW[0]
WHEEL_NOTCHES = 5


def list_to_top(driver, window):
    driver.xdotool("mousemove", "--window", window, str(NAME_X), "300")
    driver.xdotool("click", "--repeat", "40", "--delay", "1", "4")


def wheel_then_click(driver, window, x, hovered):
    """The list back at its top, the pointer on column x of the hovered row, then the wheel turned
    towards the user and the left button clicked with no gap between them (the click lands while
    the launcher still handles the turn). Returns the row under the pointer once the list has moved."""
    list_to_top(driver, window)
    driver.xdotool("mousemove", "--window", window, str(x), str(row_y(hovered, ROW_GAP + BANNER_HEIGHT)))
    driver.xdotool("click", "--repeat", str(WHEEL_NOTCHES), "--delay", "1", "5", "click", "1")
    return hovered + WHEEL_NOTCHES


def pinned_programs(flow):
    return sorted(name for name, value in flow.settings().get("是否置顶", {}).items() if value not in ("", "0", "假"))


def click_after_wheel_rounds(driver, flow, window, records, rounds, label):
    """Each round a wheel turn closely followed by a click on 删除 or 置顶: the program under the
    pointer once the list has moved is deleted or pinned, no other one."""
    for action, hovered in rounds:
        x = DELETE_X if action == "删除" else PIN_X
        gone_before = [n for n in records if not os.path.isdir(flow.path(n))]
        pinned_before = pinned_programs(flow)
        expected = records[wheel_then_click(driver, window, x, hovered)]
        where = f"{label}, {action} on row {hovered} then {WHEEL_NOTCHES} notches"
        if action == "删除":
            gone = wait_for(f"a program deleted ({where}, expected {expected})",
                            lambda: [n for n in records if not os.path.isdir(flow.path(n)) and n not in gone_before], 10)
            check(gone == [expected], f"{where}: deleted {gone}, expected {expected}")
        else:
            pinned = wait_for(f"a program pinned ({where}, expected {expected})",
                              lambda: [n for n in pinned_programs(flow) if n not in pinned_before], 10)
            check(pinned == [expected], f"{where}: pinned {pinned}, expected {expected}")
        flow.shot(f"{label}-{action}-{hovered}")


def flow_click_after_wheel(driver):
    """Flow 10a: a click right behind a wheel turn deletes or pins the program under the pointer once the list has moved, also while a download runs."""
    flow = Flow(driver, "10a-click-after-wheel")
    server = flow.start_server()
    port = flow.address.split(":")[1]
    launcher, _ = first_start(driver, flow)
    wait_first_start_written(flow)
    driver.end(launcher)
    records = list_records(flow)
    # The first rows' programs installed as served, each with a file of the user's own.
    installed_rows = 12
    urls = catalogue_archives(flow)
    for url in urls[:installed_rows]:
        unpack_into(flow, url, flow.program)
    for name in records[:installed_rows]:
        check(os.path.isdir(flow.path(name)), f"{name} was not unpacked")
        with open(flow.path(f"{name}/{OWN_FILE}"), "w") as f:
            f.write("mine\n")
    launcher = flow.start_launcher("launcher-2.log")
    window = flow.main_window(launcher)
    wait_for("the list painted", lambda: dark_rows(read_png(flow.shot("list")), 10, 110, 1200, 400) > 60, 30, interval=0.5)
    # Deleting moves no row; pinning would sort the table while no download runs.
    click_after_wheel_rounds(driver, flow, window, records, [("删除", 0), ("删除", 1), ("删除", 2)], "idle")

    # The same while a download transfers slowly: its row and the progress it reports are painted
    # meanwhile, and the table is not sorted until it ends.
    driver.end(server)
    flow.start_server("--rate", "250", "--port", port)
    downloading = installed_rows + 1
    archive = urls[downloading]
    list_to_top(driver, window)
    click(driver, window, (FIRST_ROW_STATUS_ZONE[0], row_y(downloading, ROW_GAP + BANNER_HEIGHT)))
    wait_for(f"{records[downloading]}'s archive requested", lambda: flow.requested(archive), 20)
    click_after_wheel_rounds(driver, flow, window, records,
                             [("置顶", 3), ("删除", 4), ("置顶", 5), ("删除", 6)], "downloading")
    check(records[downloading] not in installed(flow),
          f"the download of {records[downloading]} ended before the clicks: they did not meet a running download")


def row_status_clickable(driver, flow, row, label):
    """Whether the status label of the row (list at its top) is drawn clickable (dark), as it is
    for 下载 and 升级; 已是最新版 is drawn grey."""
    y = row_y(row, ROW_GAP + BANNER_HEIGHT)
    png = read_png(driver.grab(os.path.join(flow.folder, f"{label}.png")), last_row=y + 12)
    return dark_rows(png, FIRST_ROW_STATUS_LABEL[0], y - 11, FIRST_ROW_STATUS_LABEL[2], y + 11, limit=100) > 0


def flow_killed_while_moving_into_place(driver):
    """Flow 10b: an upgrade of a program of many files killed while it is moved into place: the next start shows it as needing its download, the user's files kept."""
    flow = Flow(driver, "10b-killed-while-moving-into-place")
    # The installed copy: the catalogue's versions as they were.
    old = Flow(driver, "10b-old-versions")
    old.start_server("--programs", "6", "--many-files", "30000")
    old_catalogue = parse_ini_text(old.fetch("/box/box.txt").decode("gbk"))
    flow.start_server("--programs", "6", "--many-files", "30000", "--newer")
    new_catalogue = parse_ini_text(flow.fetch("/box/box.txt").decode("gbk"))
    raised = [n for n in new_catalogue if "澄枫·" in n and new_catalogue[n].get("最新版本") != old_catalogue[n].get("最新版本")]
    check(raised, "no program has a newer version")
    name = raised[0]
    old_url = f"http://{old.address}/" + old_catalogue[name]["下载地址"].split("/", 3)[3]
    unpack_into(flow, old_url, flow.program)
    with open(flow.path(f"{name}/{OWN_FILE}"), "w") as f:
        f.write("mine\n")
    exe = flow.path(f"{name}/{name}.exe")
    old_exe = read_bytes(exe)
    check(old_exe, f"{name} was not unpacked")
    launcher, window = first_start(driver, flow)
    wait_first_start_written(flow)
    records = list_records(flow)
    row = records.index(name)
    staging = flow.path(".unpacking-" + name)
    new_file = flow.path(f"{name}/数据/0.dat")
    new_version = new_catalogue[name]["最新版本"].encode()
    click(driver, window, (FIRST_ROW_STATUS_ZONE[0], row_y(row, ROW_GAP + BANNER_HEIGHT)))
    # Killed as soon as the first new file is in the program's folder, the unpacked copy still
    # being moved.
    wait_for("the program's files being moved into place",
             lambda: os.path.isdir(staging) and read_bytes(new_file) == new_version, 120, interval=0.002)
    launcher.kill()
    flow.wait_exit(launcher)
    check(os.path.isdir(staging), "the move into place was over before the kill")
    moved = sum(1 for i in range(30000) if read_bytes(flow.path(f"{name}/数据/{i}.dat")) == new_version)
    print(f"    killed with {moved} of 30000 new files in place")
    exe_now = read_bytes(exe)
    if exe_now is not None:
        check(moved == 30000, f"the executable ({'new' if exe_now != old_exe else 'old'}) is there beside "
                              f"{moved} of 30000 new files: a half-installed program counts as installed")
    again = flow.start_launcher("launcher-2.log")
    window = flow.main_window(again)
    # The pointer below the rows (no window manager: the window lies at the screen's corner).
    driver.xdotool("mousemove", *map(str, LIST_BELOW_ROWS))
    wait_for("the list painted", lambda: dark_rows(read_png(flow.shot("restarted")), 10, 110, 1200, 300) > 30, 30, interval=0.5)
    check(name not in installed(flow), f"{name} counts as installed after the kill")
    try:
        wait_for(f"{name}'s row offering its download",
                 lambda: row_status_clickable(driver, flow, row, "status-after-restart"), 10, interval=0.5)
    except Failure:
        raise Failure(f"{name}'s row does not offer its download after the kill (see status-after-restart.png)")
    check(read_bytes(flow.path(f"{name}/{OWN_FILE}")) == b"mine\n", "the user's file is gone")
    check_no_leftovers(flow)
    # Its download puts it right.
    click(driver, window, (FIRST_ROW_STATUS_ZONE[0], row_y(row, ROW_GAP + BANNER_HEIGHT)))
    wait_for(f"{name} installed again", lambda: name in installed(flow) and not os.path.exists(staging), 120, interval=0.2)
    check(read_bytes(flow.path(f"{name}/数据/29999.dat")) == new_version, "the new version is not whole")
    check(read_bytes(flow.path(f"{name}/{OWN_FILE}")) == b"mine\n", "the user's file is gone")


EXPLANATION_LINK = (57, 77)
EXPLANATION_TITLE = "疑点说明"


def stacking_order(driver):
    """The screen's top-level windows, bottom first (X's own order: no window manager runs)."""
    result = subprocess.run(["xwininfo", "-root", "-children"], env=driver.x_env(), capture_output=True, text=True, timeout=10)
    ids = re.findall(r"^\s+(0x[0-9a-f]+)", result.stdout, re.M)
    return [int(i, 16) for i in reversed(ids)]  # xwininfo lists the top first


def marked_above(driver, window):
    """Whether the window asks the window manager to keep it above the others."""
    result = subprocess.run(["xprop", "-id", window, "_NET_WM_STATE"], env=driver.x_env(), capture_output=True, text=True, timeout=10)
    return "_NET_WM_STATE_ABOVE" in result.stdout


def flow_tray_exit_over_explanation(driver):
    """Flow 10c: the tray's exit while 疑点说明 is open: the confirmation opens on top and answers."""
    flow = Flow(driver, "10c-tray-exit-over-explanation")
    flow.start_server("--programs", "6")
    tray_log = start_tray(driver, flow)
    launcher, window = first_start(driver, flow)
    wait_first_start_written(flow)
    click(driver, window, EXPLANATION_LINK)
    explanation = wait_for("the explanation window", lambda: driver.windows(launcher.pid, name="^" + EXPLANATION_TITLE + "$"), 20)[0]
    flow.shot("explanation")
    check(marked_above(driver, explanation), "the explanation is not kept on top")
    wait_for("the tray icon docked", lambda: b"docked" in (read_bytes(tray_log) or b""), 20)
    driver.xdotool("mousemove", str(TRAY_ICON_CENTRE[0]), str(TRAY_ICON_CENTRE[1]))
    driver.xdotool("click", "3")
    question = flow.message_box(launcher)
    check_boxes(flow, [(INFO_TITLE, EXIT_QUESTION_TEXT)])
    time.sleep(0.3)
    flow.shot("exit-question")
    # A window manager keeps windows marked above over the others: the box is marked too, and
    # lies over the explanation.
    check(marked_above(driver, question), "the confirmation is not kept on top: it opens under the explanation")
    order = stacking_order(driver)
    question_id, explanation_id = int(question), int(explanation)
    if question_id in order and explanation_id in order:
        check(order.index(question_id) > order.index(explanation_id), "the confirmation lies under the explanation")
    flow.answer(question)
    code = flow.wait_exit(launcher, 20)
    check(code == 0, f"the launcher ended with {code}")


def cpu_seconds(pid):
    """User and system time the process used so far, in seconds."""
    fields = (read_bytes(f"/proc/{pid}/stat") or b"").rsplit(b")", 1)[-1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


# The strip of the banner that the logo slides along, in window pixels at scale 1: right of the
# links, left of the search box.
LOGO_PATH = (420, 0, 830, 90)


def logo_picture(driver, flow, window):
    """The rows of the logo's path on the screen now."""
    x, y, _, _ = driver.geometry(window)
    png = read_png(driver.grab(os.path.join(flow.folder, "logo.png")), last_row=y + LOGO_PATH[3])
    return list(map(bytes().join, rectangle_rows(png, x + LOGO_PATH[0], y + LOGO_PATH[1], x + LOGO_PATH[2], y + LOGO_PATH[3])))


def hide_through_tray(driver, launcher, window, tray_log):
    """The tray icon's left click; the main window is hidden afterwards."""
    wait_for("the tray icon docked", lambda: b"docked" in (read_bytes(tray_log) or b""), 20)
    driver.xdotool("mousemove", str(TRAY_ICON_CENTRE[0]), str(TRAY_ICON_CENTRE[1]))
    driver.xdotool("click", "1")
    wait_for("the window hidden to the tray", lambda: window not in driver.windows(launcher.pid), 10)


def flow_idle_cpu(driver):
    """Flow 10d: the logo slides while the window shows; hidden to the tray, the launcher uses next to no CPU."""
    flow = Flow(driver, "10d-idle-cpu")
    flow.start_server("--programs", "20")
    tray_log = start_tray(driver, flow)
    launcher, window = first_start(driver, flow)
    wait_first_start_written(flow)
    wait_for("the news picture fetched", lambda: flow.requested(NEWS_PICTURE), 30)
    driver.xdotool("mousemove", "1395", "5")
    before = logo_picture(driver, flow, window)
    wait_for("the logo sliding on", lambda: logo_picture(driver, flow, window) != before, 10)
    flow.shot("logo-sliding")
    hide_through_tray(driver, launcher, window, tray_log)
    state = {"last": cpu_seconds(launcher.pid)}

    def quiet_second():
        time.sleep(1)
        now = cpu_seconds(launcher.pid)
        used, state["last"] = now - state["last"], now
        return used < 0.005
    wait_for("a second without CPU use", quiet_second, 30, interval=0)
    flow.shot("idle")
    start = cpu_seconds(launcher.pid)
    time.sleep(10)
    used = cpu_seconds(launcher.pid) - start
    print(f"    {used:.2f} s of CPU in 10 s hidden")
    check(used <= 0.05, f"the hidden launcher used {used:.2f} s of CPU in 10 s ({used * 10:.1f} % of a core)")
    check(launcher.poll() is None, "the launcher ended")


# ---- The tray over boxes, and the window's place

UPGRADE_WINDOW_WIDTH = 600


# Two clicks on the tray icon closer together than this are one double click, which does nothing.
DOUBLE_CLICK_SECONDS = 0.5


def tray_click(driver, tray_log, button):
    """One click on the tray icon, never the second of a double click."""
    wait_for("the tray icon docked", lambda: b"docked" in (read_bytes(tray_log) or b""), 20)
    time.sleep(DOUBLE_CLICK_SECONDS)
    driver.xdotool("mousemove", str(TRAY_ICON_CENTRE[0]), str(TRAY_ICON_CENTRE[1]))
    driver.xdotool("click", str(button))


def check_hide_and_show_over(driver, flow, launcher, window, tray_log, box, label):
    """With `box` open over the main window: the tray's left click hides the window and the box
    stays; a second shows the window with the box in front of it."""
    tray_click(driver, tray_log, 1)
    wait_for(f"the window hidden under the {label}", lambda: window not in driver.windows(launcher.pid), 10)
    check(box in driver.windows(launcher.pid), f"the {label} went with the window")
    flow.shot(f"hidden-under-{label}")
    tray_click(driver, tray_log, 1)
    wait_for(f"the window shown again under the {label}", lambda: window in driver.windows(launcher.pid), 10)
    order = stacking_order(driver)
    check(int(box) in order and int(window) in order and order.index(int(box)) > order.index(int(window)),
          f"the {label} lies under the window shown again")
    flow.shot(f"shown-under-{label}")


def check_exit_over(driver, flow, launcher, tray_log, label):
    """The tray's right click asks for the exit over the open box, which ends the launcher with 0
    and closes the box, with no other box shown after."""
    shown = flow.boxes()
    titled = "^" + re.escape(INFO_TITLE) + "$"
    open_before = set(driver.windows(launcher.pid, name=titled))
    tray_click(driver, tray_log, 3)
    # The question is the box of its title that was not open before (the open box may bear it too).
    question = wait_for("the exit question", lambda: next(iter(set(driver.windows(launcher.pid, name=titled)) - open_before), None), 20)
    check_boxes(flow, shown + [(INFO_TITLE, EXIT_QUESTION_TEXT)])
    flow.shot(f"exit-over-{label}")
    flow.answer(question)
    code = flow.wait_exit(launcher, 20)
    check(code == 0, f"the launcher ended with {code}")
    check_boxes(flow, shown + [(INFO_TITLE, EXIT_QUESTION_TEXT)])
    check(flow.running_launchers() == [], "a process of the program folder still runs")


def flow_tray_over_self_upgrade(driver):
    """Flow 10e: the tray hides and shows over the self-upgrade window and its close question, and exits there; nothing is upgraded."""
    flow = Flow(driver, "10e-tray-over-self-upgrade")
    server = flow.start_server("--programs", "6")
    port = flow.address.split(":")[1]
    tray_log = start_tray(driver, flow)
    launcher, window = first_start(driver, flow)
    wait_first_start_written(flow)
    # The maker publishes a newer launcher, sent slowly enough to keep the window up.
    driver.end(server)
    flow.start_server("--programs", "6", "--port", port, "--launcher-version", "9.0.0.0",
                      "--upgrade-exe", driver.args.launcher, "--rate", "50000")
    click(driver, window, UPDATE_CHECK_BUTTON)

    def upgrade_window():
        found = [w for w in driver.windows(launcher.pid) if w != window and driver.geometry(w)[2] == UPGRADE_WINDOW_WIDTH]
        return found[0] if found else None
    upgrade = wait_for("the self-upgrade window", upgrade_window, 30)
    check_hide_and_show_over(driver, flow, launcher, window, tray_log, upgrade, "self-upgrade")
    # Closing the window during the download asks first.
    driver.xdotool("windowfocus", "--sync", upgrade)
    driver.xdotool("key", "Escape")
    question = flow.message_box(launcher)
    check_boxes(flow, [(INFO_TITLE, "当前正在升级中，确定退出升级吗？")])
    check_hide_and_show_over(driver, flow, launcher, window, tray_log, question, "upgrade-question")
    check_exit_over(driver, flow, launcher, tray_log, "upgrade-question")
    for leftover in ("升级目录", "软件匣舟.rar", "升级自身_" + LAUNCHER_NAME):
        check(not os.path.exists(flow.path(leftover)), f"{leftover} was left behind")


def serve_failing_first_row(driver, flow, probe_name):
    """Starts the flow's server, which fails the archive of the catalogue's first program (read
    from a probe server of the same catalogue); returns that program's name."""
    probe = Flow(driver, probe_name)
    probe.start_server("--programs", "6")
    first = next(n for n in parse_ini_text(probe.fetch("/box/box.txt").decode("gbk")) if "澄枫·" in n)
    flow.start_server("--programs", "6", "--fail", f"/soft/{first}.rar")
    return first


def open_failure_box(driver, flow, launcher, window, first):
    """A click on the first row's download, whose archive fails; returns its failure box."""
    check(next(iter(local_programs(flow))) == first, f"the first row is not {first}")
    click(driver, window, [round(c * flow.scale) for c in FIRST_ROW_STATUS_ZONE])
    title = wait_for("the failure box noted", lambda: next((t for t, text in flow.boxes() if text.startswith("下载失败")), None), 30)
    return flow.message_box(launcher, title=title)


def flow_tray_over_failure_box(driver):
    """Flow 10f: the tray hides, shows and exits over a download's failure box."""
    flow = Flow(driver, "10f-tray-over-failure-box")
    first = serve_failing_first_row(driver, flow, "10f-catalogue")
    tray_log = start_tray(driver, flow)
    launcher, window = first_start(driver, flow)
    wait_first_start_written(flow)
    box = open_failure_box(driver, flow, launcher, window, first)
    check_hide_and_show_over(driver, flow, launcher, window, tray_log, box, "failure-box")
    check_exit_over(driver, flow, launcher, tray_log, "failure-box")
    check(installed(flow) == [], f"installed: {installed(flow)}")


def x_property(driver, window, name):
    """The property as xprop prints it ("-root" for the root window), empty when it is not set."""
    where = ["-root"] if window == "-root" else ["-id", window]
    result = subprocess.run(["xprop", *where, name], env=driver.x_env(), capture_output=True, text=True, timeout=10)
    text = result.stdout.strip()
    return text if result.returncode == 0 and text.startswith(name) and not text.endswith("not found.") else ""


def client_place(driver, window):
    """Where the window's client area lies on the screen, as the X server has it."""
    result = subprocess.run(["xwininfo", "-id", window], env=driver.x_env(), capture_output=True, text=True, timeout=10)
    return tuple(int(re.search(rf"Absolute upper-left {axis}:\s+(-?\d+)", result.stdout).group(1)) for axis in "XY")


def start_window_manager(driver, flow):
    """openbox on the flow's screen (a flow without it is skipped)."""
    if not shutil.which("openbox"):
        raise Skip("openbox is missing (tools/install-deps.sh installs it)")
    driver.spawn(["openbox"], os.path.join(flow.folder, "openbox.log"), env=driver.x_env())
    wait_for("the window manager running", lambda: x_property(driver, "-root", "_NET_SUPPORTING_WM_CHECK"), 20)


def flow_window_place_after_tray(driver):
    """Flow 10g: under a window manager, a window dragged elsewhere comes back there from the tray."""
    flow = Flow(driver, "10g-window-place-after-tray")
    flow.start_server("--programs", "6")
    start_window_manager(driver, flow)
    tray_log = start_tray(driver, flow)
    launcher, window = first_start(driver, flow)
    wait_first_start_written(flow)
    wait_for("the window framed", lambda: x_property(driver, window, "_NET_FRAME_EXTENTS"), 10)
    placed = client_place(driver, window)
    # Dragged by its title bar, as a user drags it.
    x, y = placed[0] + 300, placed[1] - 10
    drag = ["mousemove", str(x), str(y), "sleep", "0.2", "mousedown", "1", "sleep", "0.2"]
    for step in range(1, 16):
        drag += ["mousemove", str(x + 6 * step), str(y + 5 * step), "sleep", "0.03"]
    driver.xdotool(*drag, "sleep", "0.2", "mouseup", "1")
    dragged = wait_for("the window dragged", lambda: client_place(driver, window) != placed and client_place(driver, window), 10)
    flow.shot("dragged")
    for round in range(2):
        tray_click(driver, tray_log, 1)
        wait_for("the window hidden", lambda: window not in driver.windows(launcher.pid), 10)
        # Only the tray icon stays visible, and it is not taken for a window of the launcher.
        check(driver.launcher_windows(launcher.pid) == [], "a window of the launcher is left visible in the tray")
        tray_click(driver, tray_log, 1)
        wait_for("the window shown again", lambda: window in driver.windows(launcher.pid), 10)
        # The window manager places a window mapped again; the launcher asked for its old place.
        try:
            wait_for("the window back where it was dragged to", lambda: client_place(driver, window) == dragged, 5)
        finally:
            flow.shot(f"shown-again-{round + 1}")
        check(client_place(driver, window) == dragged, "the window moved after it came back")
    check(launcher.poll() is None, "the launcher ended")


def active_window(driver):
    """The window the window manager has activated, 0 for none."""
    match = re.search(r"0x[0-9a-f]+", x_property(driver, "-root", "_NET_ACTIVE_WINDOW"))
    return int(match.group(0), 16) if match else 0


def managed_stacking_order(driver):
    """The window manager's clients, bottom first (it puts each in a frame of its own, which X stacks)."""
    return [int(i, 16) for i in re.findall(r"0x[0-9a-f]+", x_property(driver, "-root", "_NET_CLIENT_LIST_STACKING"))]


def check_box_above(driver, flow, launcher, window, box, label):
    """Once the window manager has dealt with the main window (it is the active window, or the box
    is, and it manages both), the box lies above it."""
    def settled():
        order = managed_stacking_order(driver)
        return active_window(driver) in (int(window), int(box)) and int(box) in order and int(window) in order and order
    order = wait_for(f"the window manager done with the window and the box {label}", settled, 10)
    flow.shot(label.replace(" ", "-"))
    check(order.index(int(box)) > order.index(int(window)), f"the failure box lies under the main window {label}")


def failure_box_under_window_manager(driver, flow, probe_name):
    """Under openbox with a tray, the first start's failure box of its first row, above the main
    window; returns the tray's log, the launcher, its main window and the box."""
    first = serve_failing_first_row(driver, flow, probe_name)
    start_window_manager(driver, flow)
    tray_log = start_tray(driver, flow)
    launcher, window = first_start(driver, flow)
    wait_first_start_written(flow)
    wait_for("the window framed", lambda: x_property(driver, window, "_NET_FRAME_EXTENTS"), 20)
    box = open_failure_box(driver, flow, launcher, window, first)
    wait_for("the box framed", lambda: x_property(driver, box, "_NET_FRAME_EXTENTS"), 20)
    check_box_above(driver, flow, launcher, window, box, "when it opened")
    return tray_log, launcher, window, box


def flow_failure_box_over_window(driver):
    """Flow 10h: under a window manager, a download's failure box stays above the main window shown again from the tray and clicked; a click on its row activates it."""
    flow = Flow(driver, "10h-failure-box-over-window")
    tray_log, launcher, window, box = failure_box_under_window_manager(driver, flow, "10h-catalogue")
    box_place = client_place(driver, box)
    for round in range(1, 3):
        tray_click(driver, tray_log, 1)
        wait_for("the window hidden", lambda: window not in driver.windows(launcher.pid), 10)
        check(box in driver.windows(launcher.pid), "the failure box went with the window")
        tray_click(driver, tray_log, 1)
        wait_for("the window shown again", lambda: window in driver.windows(launcher.pid), 10)
        check_box_above(driver, flow, launcher, window, box, f"after showing {round} from the tray")
        check(client_place(driver, box) == box_place, f"the failure box moved from {box_place} to {client_place(driver, box)}")
    # A click on the list raises and activates the main window; the box stays above it.
    click(driver, window, LIST_BELOW_ROWS)
    wait_for("the main window activated by the click", lambda: active_window(driver) == int(window), 10)
    check_box_above(driver, flow, launcher, window, box, "after a click on the list")
    # The failed row reads as idle while its worker waits for the answer; a click on it brings
    # the box that holds it forward, where it takes the keyboard.
    click(driver, window, FIRST_ROW_STATUS_ZONE)
    try:
        wait_for("the failure box activated by a click on its row", lambda: active_window(driver) == int(box), 10)
    finally:
        flow.shot("after-a-click-on-its-row")
    check_box_above(driver, flow, launcher, window, box, "after a click on its row")
    flow.answer(box)
    wait_for("the failure box answered", lambda: box not in driver.windows(launcher.pid), 10)
    check(launcher.poll() is None, "the launcher ended")
    check(installed(flow) == [], f"installed: {installed(flow)}")


def box_button_offset(driver, flow, box):
    """Where the box's only button shows, from its client area's corner: the middle of the dark
    pixels (label and edge) in the lower right quarter of the box, which must lie on top."""
    x, y = client_place(driver, box)
    _, _, width, height = driver.geometry(box)
    png = read_png(driver.grab(os.path.join(flow.folder, "box.png")), last_row=y + height)
    dark = [(x + width // 2 + i, y + height // 2 + j)
            for j, pixels in enumerate(rectangle_rows(png, x + width // 2, y + height // 2, x + width, y + height))
            for i, p in enumerate(pixels) if p[0] < 160 and p[1] < 160 and p[2] < 160]
    check(dark, "no button found in the lower right of the failure box")
    xs, ys = [p[0] for p in dark], [p[1] for p in dark]
    return (min(xs) + max(xs)) // 2 - x, (min(ys) + max(ys)) // 2 - y


def answer_by_click_on_button(driver, flow, launcher, box, button):
    """A click where the box's only button shows (box_button_offset): the box must take it as its answer."""
    x, y = client_place(driver, box)
    driver.xdotool("mousemove", str(x + button[0]), str(y + button[1]), "sleep", "0.2", "click", "1")
    try:
        wait_for("the failure box answered by a click on its 确定", lambda: box not in driver.windows(launcher.pid), 10)
    finally:
        flow.shot("after-the-click-on-its-button")
    check(launcher.poll() is None, "the launcher ended")


def flow_second_start_over_failure_box(driver):
    """Flow 10i: under a window manager, a second start brings the window hidden to the tray back where it was, with its download's failure box above it; a click on the box's 确定 answers it."""
    flow = Flow(driver, "10i-second-start-over-failure-box")
    tray_log, launcher, window, box = failure_box_under_window_manager(driver, flow, "10i-catalogue")
    button = box_button_offset(driver, flow, box)
    window_place, box_place = client_place(driver, window), client_place(driver, box)
    for round in range(1, 3):
        tray_click(driver, tray_log, 1)
        wait_for("the window hidden", lambda: window not in driver.windows(launcher.pid), 10)
        check(box in driver.windows(launcher.pid), "the failure box went with the window")
        label = f"after second start {round}"
        second_start_brings_back(driver, flow, launcher, window, label)
        check_box_above(driver, flow, launcher, window, box, label)
        try:
            wait_for("the window back where it was", lambda: client_place(driver, window) == window_place, 5)
        finally:
            flow.shot(f"second-start-{round}")
        check(client_place(driver, box) == box_place, f"the failure box moved from {box_place} to {client_place(driver, box)}")
    # A click where the box's 确定 shows lands on the box, which it answers.
    answer_by_click_on_button(driver, flow, launcher, box, button)
    check([text for _, text in flow.boxes() if not text.startswith("下载失败")] == [],
          f"other boxes shown: {flow.boxes()}")
    check(installed(flow) == [], f"installed: {installed(flow)}")



def keep_core_busy(driver, flow):
    """Pins the flow's launchers to one core and keeps that core busy with a loop beside them, as
    a loaded machine leaves the launcher a share of its core."""
    flow.core = max(os.sched_getaffinity(0))
    busy = driver.spawn([sys.executable, "-c", "while True: pass"], os.path.join(flow.folder, "busy.log"))
    os.sched_setaffinity(busy.pid, {flow.core})


def wm_state(driver, window):
    """The window's ICCCM state as the window manager set it ("Normal", "Iconic"), empty without one."""
    match = re.search(r"window state: (\w+)", subprocess.run(
        ["xprop", "-id", window, "WM_STATE"], env=driver.x_env(), capture_output=True, text=True, timeout=10).stdout)
    return match.group(1) if match else ""


def maximised(driver, window):
    state = x_property(driver, window, "_NET_WM_STATE")
    return "_NET_WM_STATE_MAXIMIZED_VERT" in state and "_NET_WM_STATE_MAXIMIZED_HORZ" in state


def minimise(driver, flow, launcher, window, label):
    """Minimises the main window as its title bar's button does; the window manager takes the
    failure box, kept above the window, along."""
    driver.xdotool("windowminimize", window)
    wait_for(f"the window minimised {label}", lambda: window not in driver.windows(launcher.pid), 10)


def second_start_brings_back(driver, flow, launcher, window, label):
    """A second start of the launcher, which must end with 0 and bring the window back."""
    second = flow.start_launcher(f"launcher-{label.replace(' ', '-')}.log")
    code = flow.wait_exit(second, timeout=30)
    check(code == 0, f"the second start ended with {code} {label}")
    wait_for(f"the window shown again by the second start {label}", lambda: window in driver.windows(launcher.pid), 10)


def minimised_rounds_over_failure_box(driver, flow, probe_name, rounds):
    """Under openbox with a tray and the launcher's core kept busy: the failure box open, then
    rounds of minimise and second start. The box must come back above the window each time, mapped
    and normal, and a click on its 确定 must answer it. Returns the launcher and its window."""
    keep_core_busy(driver, flow)
    _, launcher, window, box = failure_box_under_window_manager(driver, flow, probe_name)
    button = box_button_offset(driver, flow, box)
    for round in range(1, rounds + 1):
        label = f"after minimised round {round}"
        minimise(driver, flow, launcher, window, f"in round {round}")
        wait_for(f"the box minimised with the window in round {round}", lambda: box not in driver.windows(launcher.pid), 10)
        second_start_brings_back(driver, flow, launcher, window, label)
        try:
            wait_for(f"the failure box back on the screen {label}",
                     lambda: box in driver.windows(launcher.pid) and wm_state(driver, box) == "Normal", 10)
        finally:
            flow.shot(f"minimised-round-{round}")
        check_box_above(driver, flow, launcher, window, box, label)
    # The window is not held by a box out of sight: the box takes the click on its 确定.
    answer_by_click_on_button(driver, flow, launcher, box, button)
    return launcher, window


def flow_second_start_from_minimised(driver):
    """Flow 10j: under a window manager, with the launcher's core kept busy, a second start brings a minimised window back with its download's failure box above it, mapped and answerable, round after round; a window maximised before it was minimised comes back maximised."""
    flow = Flow(driver, "10j-second-start-from-minimised")
    launcher, window = minimised_rounds_over_failure_box(driver, flow, "10j-catalogue", 4)
    # Maximised by a double click on its title bar, as a user maximises it.
    x, y = client_place(driver, window)
    driver.xdotool("mousemove", str(x + 300), str(y - 10), "click", "--repeat", "2", "--delay", "80", "1")
    wait_for("the window maximised", lambda: maximised(driver, window), 10)
    size = driver.geometry(window)[2:]
    minimise(driver, flow, launcher, window, "when maximised")
    second_start_brings_back(driver, flow, launcher, window, "when maximised")
    try:
        wait_for("the window back at its maximised size", lambda: driver.geometry(window)[2:] == size, 5)
    finally:
        flow.shot("maximised-after-second-start")
    check(maximised(driver, window), "the window came back no longer maximised")
    check(driver.geometry(window)[2:] == size, f"the window came back at {driver.geometry(window)[2:]}, not {size}")


def flow_second_start_from_minimised_at_scale_2(driver):
    """Flow 10k: as 10j at scale 2 (192 dpi), with the launcher's core kept busy: a second start brings a minimised window back with its failure box above it, round after round."""
    flow = Flow(driver, "10k-second-start-from-minimised-scale-2")
    flow.scale = 2
    minimised_rounds_over_failure_box(driver, flow, "10k-catalogue", 6)

FLOWS = {
    "1": flow_first_start,
    "2": flow_search_and_open,
    "3": flow_download_all,
    "3r": flow_row_stop_and_download_again,
    "4": flow_update_check,
    "5": flow_second_instance,
    "6": flow_self_upgrade,
    "7": flow_ended_during_downloads,
    "7t": flow_tray_exit_during_downloads,
    "7n": flow_tray_exit_during_news,
    "8a": flow_server_down,
    "8b": flow_html_catalogue,
    "8c": flow_settings_not_utf16,
    "8d": flow_read_only_folder,
    "8f": flow_bad_archives,
    "9": flow_list_scrolling,
    "10a": flow_click_after_wheel,
    "10b": flow_killed_while_moving_into_place,
    "10c": flow_tray_exit_over_explanation,
    "10d": flow_idle_cpu,
    "10e": flow_tray_over_self_upgrade,
    "10f": flow_tray_over_failure_box,
    "10g": flow_window_place_after_tray,
    "10h": flow_failure_box_over_window,
    "10i": flow_second_start_over_failure_box,
    "10j": flow_second_start_from_minimised,
    "10k": flow_second_start_from_minimised_at_scale_2,
}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--launcher", required=True)
    parser.add_argument("--server", required=True)
    parser.add_argument("--grab", required=True)
    parser.add_argument("--source", required=True, help="the source tree")
    parser.add_argument("--out", required=True)
    parser.add_argument("--shard", metavar="K/N",
                        help="run only every N-th of the flows, starting with the K-th (1 <= K <= N)")
    parser.add_argument("flows", nargs="*", help="flows to run (default all): " + " ".join(FLOWS))
    args = parser.parse_args()
    flows = args.flows or list(FLOWS)
    if args.shard:
        shard, shards = (int(part) for part in args.shard.split("/"))
        if not 1 <= shard <= shards:
            parser.error(f"--shard {args.shard}: K must lie between 1 and N")
        flows = flows[shard - 1::shards]
    for tool in ("Xvfb", "xdotool"):
        if not shutil.which(tool):
            print(f"{tool} is missing (tools/install-deps.sh installs it)")
            return 1
    os.makedirs(args.out, exist_ok=True)
    if os.geteuid() == 0:
        # The read-only flow runs the launcher as nobody, who must reach the folders.
        os.chmod(args.out, os.stat(args.out).st_mode | stat.S_IXOTH | stat.S_IROTH)

    driver = Driver(args)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    results = []
    try:
        driver.start_xvfb()
        for name in flows:
            started = time.monotonic()
            print(f"flow {name}: {FLOWS[name].__doc__.strip()}", flush=True)
            try:
                FLOWS[name](driver)
                outcome = "PASS"
            except Skip as reason:
                outcome = f"SKIP ({reason})"
            except Failure as failure:
                outcome = f"FAIL: {failure}"
            except Exception:
                outcome = "FAIL: " + traceback.format_exc()
            finally:
                driver.end_all()
            results.append((name, outcome))
            print(f"  {outcome}  [{time.monotonic() - started:.1f} s]", flush=True)
    finally:
        driver.end_all(keep_xvfb=False)
    print("screenshots and logs:", driver.out)
    failed = [name for name, outcome in results if outcome.startswith("FAIL")]
    print("failed flows:", " ".join(failed) if failed else "none")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
