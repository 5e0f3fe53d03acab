#!/usr/bin/env python3
"""A minimal notification area (the freedesktop XEmbed system tray) for a bare X server.

    DISPLAY=:N tray_host.py X Y

Owns the selection _NET_SYSTEM_TRAY_S0, announces itself with the MANAGER message and docks every
icon that asks into a window of its own at X,Y on the screen, side by side, 32 pixels each. Prints
"ready" once it owns the selection. Ends when the X connection ends or on SIGTERM.
"""

import ctypes
import ctypes.util
import sys

ICON_SIZE = 32
CLIENT_MESSAGE = 33
STRUCTURE_NOTIFY_MASK = 1 << 17
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
SYSTEM_TRAY_REQUEST_DOCK = 0
CW_OVERRIDE_REDIRECT = 1 << 9


class SetWindowAttributes(ctypes.Structure):
    _fields_ = [("background_pixmap", ctypes.c_ulong), ("background_pixel", ctypes.c_ulong),
                ("border_pixmap", ctypes.c_ulong), ("border_pixel", ctypes.c_ulong),
                ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
                ("event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("colormap", ctypes.c_ulong), ("cursor", ctypes.c_ulong)]


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("client", ClientMessage), ("pad", ctypes.c_long * 24)]


def main():
    x, y = int(sys.argv[1]), int(sys.argv[2])
    xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XDefaultRootWindow.restype = ctypes.c_ulong
    xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    xlib.XCreateSimpleWindow.restype = ctypes.c_ulong
    xlib.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                         ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong,
                                         ctypes.c_ulong]
    for name, argtypes in {
        "XMapWindow": [ctypes.c_void_p, ctypes.c_ulong],
        "XChangeWindowAttributes": [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_void_p],
        "XSelectInput": [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long],
        "XSetSelectionOwner": [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong],
        "XSendEvent": [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p],
        "XReparentWindow": [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int, ctypes.c_int],
        "XResizeWindow": [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_uint, ctypes.c_uint],
        "XNextEvent": [ctypes.c_void_p, ctypes.c_void_p],
        "XFlush": [ctypes.c_void_p],
    }.items():
        getattr(xlib, name).argtypes = argtypes

    display = xlib.XOpenDisplay(None)
    if not display:
        print("cannot open the display", flush=True)
        return 1
    root = xlib.XDefaultRootWindow(display)
    selection = xlib.XInternAtom(display, b"_NET_SYSTEM_TRAY_S0", 0)
    opcode = xlib.XInternAtom(display, b"_NET_SYSTEM_TRAY_OPCODE", 0)
    manager = xlib.XInternAtom(display, b"MANAGER", 0)

    tray = xlib.XCreateSimpleWindow(display, root, x, y, ICON_SIZE * 4, ICON_SIZE, 0, 0, 0x808080)
    # A panel of its own: a window manager neither frames nor moves it.
    attributes = SetWindowAttributes(override_redirect=1)
    xlib.XChangeWindowAttributes(display, tray, CW_OVERRIDE_REDIRECT, ctypes.byref(attributes))
    xlib.XSelectInput(display, tray, STRUCTURE_NOTIFY_MASK | SUBSTRUCTURE_NOTIFY_MASK)
    xlib.XMapWindow(display, tray)
    xlib.XSetSelectionOwner(display, selection, tray, 0)

    announce = Event()
    announce.client.type = CLIENT_MESSAGE
    announce.client.window = root
    announce.client.message_type = manager
    announce.client.format = 32
    announce.client.data[:] = [0, selection, tray, 0, 0]
    xlib.XSendEvent(display, root, 0, STRUCTURE_NOTIFY_MASK, ctypes.byref(announce))
    xlib.XFlush(display)
    print("ready", flush=True)

    docked = []
    event = Event()
    while True:
        xlib.XNextEvent(display, ctypes.byref(event))
        message = event.client
        if (event.type == CLIENT_MESSAGE and message.message_type == opcode
                and message.data[1] == SYSTEM_TRAY_REQUEST_DOCK):
            icon = message.data[2] & 0xFFFFFFFF
            if icon not in docked:  # an icon may ask again; it keeps its place
                docked.append(icon)
            xlib.XReparentWindow(display, icon, tray, docked.index(icon) * ICON_SIZE, 0)
            xlib.XResizeWindow(display, icon, ICON_SIZE, ICON_SIZE)
            xlib.XMapWindow(display, icon)
            xlib.XFlush(display)
            print(f"docked {icon:#x}", flush=True)


if __name__ == "__main__":
    sys.exit(main())
