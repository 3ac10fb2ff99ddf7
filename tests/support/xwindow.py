#!/usr/bin/env python3
"""Finds the top-level windows of an X display by title and closes one the way a window manager
does (a WM_DELETE_WINDOW message), so that a program under Xvfb can be ended through its normal
close path. Uses libX11 through ctypes; needs nothing beyond the X client library.

    xwindow.py titles [--shown]          print the title of every top-level window, one a line
                                         (with --shown, "shown" or "hidden" after a tab)
    xwindow.py wait TITLE [SECONDS]      wait until a window with this title exists
    xwindow.py close TITLE               ask that window to close
    xwindow.py shown TITLE [SECONDS]     print "ready" once connected, then "shown" as soon as that
                                         window is shown (mapped)
    xwindow.py closeshown TITLE MS [SECONDS]
                                         wait until that window is shown (mapped), then ask it
                                         to close MS milliseconds later
    xwindow.py geometry TITLE            print the window's place on the screen: x y width height
    xwindow.py click TITLE X Y           click the left button at X, Y inside that window (XTest)
    xwindow.py type TEXT                 type TEXT into the window that has the focus (XTest;
                                         a line feed in TEXT presses Return)
    xwindow.py key KEYS                  press a key, with modifiers held, in the window that has
                                         the focus: X key names joined by "+" (ctrl+End, Escape)
A window matches when its title is TITLE or ends with " - " TITLE (a document title in front).
A command that acts (close, closeshown, click) ends only once the X server has carried it out.
Exit status 0 on success, 1 when no such window appears, 2 when the display cannot be opened.
"""

import ctypes
import ctypes.util
import sys
import time

Window = ctypes.c_ulong
Atom = ctypes.c_ulong
CLIENT_MESSAGE = 33
ANY_PROPERTY_TYPE = 0


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("window", Window),
        ("message_type", Atom),
        ("format", ctypes.c_int),
        ("data", ctypes.c_long * 5),
    ]


class XWindowAttributes(ctypes.Structure):
    _fields_ = [
        ("x", ctypes.c_int), ("y", ctypes.c_int),
        ("width", ctypes.c_int), ("height", ctypes.c_int),
        ("border_width", ctypes.c_int), ("depth", ctypes.c_int),
        ("visual", ctypes.c_void_p), ("root", Window),
        ("window_class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
        ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
        ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
        ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
        ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int),
        ("all_event_masks", ctypes.c_long), ("your_event_mask", ctypes.c_long),
        ("do_not_propagate_mask", ctypes.c_long), ("override_redirect", ctypes.c_int),
        ("screen", ctypes.c_void_p),
    ]


IS_VIEWABLE = 2


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


def load_x11():
    lib = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
    lib.XOpenDisplay.restype = ctypes.c_void_p
    lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    lib.XDefaultRootWindow.restype = Window
    lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    lib.XInternAtom.restype = Atom
    lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    lib.XQueryTree.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(Window),
                               ctypes.POINTER(Window), ctypes.POINTER(ctypes.POINTER(Window)),
                               ctypes.POINTER(ctypes.c_uint)]
    lib.XGetWindowProperty.argtypes = [ctypes.c_void_p, Window, Atom, ctypes.c_long,
                                       ctypes.c_long, ctypes.c_int, Atom, ctypes.POINTER(Atom),
                                       ctypes.POINTER(ctypes.c_int),
                                       ctypes.POINTER(ctypes.c_ulong),
                                       ctypes.POINTER(ctypes.c_ulong),
                                       ctypes.POINTER(ctypes.c_void_p)]
    lib.XFree.argtypes = [ctypes.c_void_p]
    lib.XSendEvent.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(XEvent)]
    lib.XFlush.argtypes = [ctypes.c_void_p]
    lib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    lib.XGetWindowAttributes.argtypes = [ctypes.c_void_p, Window,
                                         ctypes.POINTER(XWindowAttributes)]
    lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    lib.XTranslateCoordinates.argtypes = [ctypes.c_void_p, Window, Window, ctypes.c_int,
                                          ctypes.c_int, ctypes.POINTER(ctypes.c_int),
                                          ctypes.POINTER(ctypes.c_int), ctypes.POINTER(Window)]
    return lib


def load_xtst():
    lib = ctypes.cdll.LoadLibrary(ctypes.util.find_library("Xtst") or "libXtst.so.6")
    lib.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                         ctypes.c_int, ctypes.c_ulong]
    lib.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                         ctypes.c_ulong]
    lib.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                      ctypes.c_ulong]
    return lib


class Display:
    def __init__(self):
        self.x = load_x11()
        self.d = self.x.XOpenDisplay(None)
        if not self.d:
            sys.stderr.write("xwindow: cannot open the display\n")
            sys.exit(2)
        self.root = self.x.XDefaultRootWindow(self.d)
        self.net_wm_name = self.x.XInternAtom(self.d, b"_NET_WM_NAME", 0)
        self.wm_name = self.x.XInternAtom(self.d, b"WM_NAME", 0)
        self.wm_protocols = self.x.XInternAtom(self.d, b"WM_PROTOCOLS", 0)
        self.wm_delete_window = self.x.XInternAtom(self.d, b"WM_DELETE_WINDOW", 0)

    def deliver(self):
        """Returns once the server has carried out every request sent so far.

        A flush only hands the requests to the socket. This tool exits right after it acts, and
        an X server that finds a client's connection closed before it has read what still waits
        there drops those requests: Xvfb does so when it is busy, for example with a program's
        first paint on a loaded machine, and the close (or click) is then never delivered. The
        answer to a round trip comes only after everything sent before it has been carried out.
        """
        self.x.XSync(self.d, 0)

    def children(self, window):
        root, parent = Window(), Window()
        kids = ctypes.POINTER(Window)()
        count = ctypes.c_uint()
        if not self.x.XQueryTree(self.d, window, ctypes.byref(root), ctypes.byref(parent),
                                 ctypes.byref(kids), ctypes.byref(count)):
            return []
        result = [kids[i] for i in range(count.value)]
        if kids:
            self.x.XFree(kids)
        return result

    def property_text(self, window, prop):
        actual_type, actual_format = Atom(), ctypes.c_int()
        items, remaining = ctypes.c_ulong(), ctypes.c_ulong()
        data = ctypes.c_void_p()
        if self.x.XGetWindowProperty(self.d, window, prop, 0, 4096, 0, ANY_PROPERTY_TYPE,
                                     ctypes.byref(actual_type), ctypes.byref(actual_format),
                                     ctypes.byref(items), ctypes.byref(remaining),
                                     ctypes.byref(data)) != 0 or not data.value:
            return None
        try:
            if actual_format.value != 8:
                return None
            return ctypes.string_at(data.value, items.value).decode("utf-8", "replace")
        finally:
            self.x.XFree(data)

    def title(self, window):
        text = self.property_text(window, self.net_wm_name)
        return text if text is not None else self.property_text(window, self.wm_name)

    def windows(self):
        """Top-level windows with a title: children of the root, or of a frame a manager made."""
        found = []
        for window in self.children(self.root):
            title = self.title(window)
            if title is not None:
                found.append((window, title))
                continue
            for inner in self.children(window):
                inner_title = self.title(inner)
                if inner_title is not None:
                    found.append((inner, inner_title))
        return found

    def find(self, title):
        for window, text in self.windows():
            if text == title or text.endswith(" - " + title):
                return window
        return None

    def shown(self, window):
        attributes = XWindowAttributes()
        if not self.x.XGetWindowAttributes(self.d, window, ctypes.byref(attributes)):
            return False
        return attributes.map_state == IS_VIEWABLE

    def geometry(self, window):
        attributes = XWindowAttributes()
        if not self.x.XGetWindowAttributes(self.d, window, ctypes.byref(attributes)):
            return None
        x, y, child = ctypes.c_int(), ctypes.c_int(), Window()
        self.x.XTranslateCoordinates(self.d, window, self.root, 0, 0, ctypes.byref(x),
                                     ctypes.byref(y), ctypes.byref(child))
        return x.value, y.value, attributes.width, attributes.height

    def click(self, window, x, y):
        place = self.geometry(window)
        if place is None:
            return False
        xtst = load_xtst()
        xtst.XTestFakeMotionEvent(self.d, -1, place[0] + x, place[1] + y, 0)
        xtst.XTestFakeButtonEvent(self.d, 1, 1, 0)
        xtst.XTestFakeButtonEvent(self.d, 1, 0, 0)
        self.deliver()
        return True

    def type_text(self, text):
        """Presses and releases the keys of `text`, with Shift where the character needs it."""
        self.x.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x.XkbKeycodeToKeysym.restype = ctypes.c_ulong
        self.x.XkbKeycodeToKeysym.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int,
                                              ctypes.c_int]
        xtst = load_xtst()
        return_key = 0xFF0D
        shift = self.x.XKeysymToKeycode(self.d, 0xFFE1)  # Shift_L
        for character in text:
            # Keysyms of Latin-1 characters are their codes.
            keysym = return_key if character == "\n" else ord(character)
            code = self.x.XKeysymToKeycode(self.d, keysym)
            if code == 0:
                sys.stderr.write("xwindow: no key for %r\n" % character)
                return False
            shifted = self.x.XkbKeycodeToKeysym(self.d, code, 0, 0) != keysym
            if shifted:
                xtst.XTestFakeKeyEvent(self.d, shift, 1, 0)
            xtst.XTestFakeKeyEvent(self.d, code, 1, 0)
            xtst.XTestFakeKeyEvent(self.d, code, 0, 0)
            if shifted:
                xtst.XTestFakeKeyEvent(self.d, shift, 0, 0)
            self.x.XFlush(self.d)
            time.sleep(0.01)
        self.deliver()
        return True

    def press_keys(self, keys):
        """Holds the modifiers of `keys` ("ctrl+End"), presses and releases its last key."""
        self.x.XStringToKeysym.restype = ctypes.c_ulong
        self.x.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        modifiers = {"ctrl": "Control_L", "shift": "Shift_L", "alt": "Alt_L"}
        codes = []
        for name in keys.split("+"):
            keysym = self.x.XStringToKeysym(modifiers.get(name.lower(), name).encode())
            code = self.x.XKeysymToKeycode(self.d, keysym) if keysym else 0
            if code == 0:
                sys.stderr.write("xwindow: no key %r\n" % name)
                return False
            codes.append(code)
        xtst = load_xtst()
        for code in codes:
            xtst.XTestFakeKeyEvent(self.d, code, 1, 0)
        for code in reversed(codes):
            xtst.XTestFakeKeyEvent(self.d, code, 0, 0)
        self.deliver()
        return True

    def close(self, window):
        event = XEvent()
        event.xclient.type = CLIENT_MESSAGE
        event.xclient.window = window
        event.xclient.message_type = self.wm_protocols
        event.xclient.format = 32
        event.xclient.data[0] = self.wm_delete_window
        event.xclient.data[1] = 0  # CurrentTime
        self.x.XSendEvent(self.d, window, 0, 0, ctypes.byref(event))
        self.deliver()


def main(argv):
    if len(argv) < 2 or argv[1] not in ("titles", "wait", "close", "closeshown", "shown",
                                        "geometry", "click", "type", "key"):
        sys.stderr.write(__doc__)
        return 2
    display = Display()
    if argv[1] == "titles":
        for window, title in display.windows():
            if "--shown" in argv[2:]:
                print("%s\t%s" % (title, "shown" if display.shown(window) else "hidden"))
            else:
                print(title)
        return 0
    if argv[1] == "type":
        if len(argv) != 3:
            sys.stderr.write(__doc__)
            return 2
        return 0 if display.type_text(argv[2].replace("\\n", "\n")) else 1
    if argv[1] == "key":
        if len(argv) != 3:
            sys.stderr.write(__doc__)
            return 2
        return 0 if display.press_keys(argv[2]) else 1
    if len(argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    title = argv[2]
    if argv[1] == "wait":
        deadline = time.monotonic() + (float(argv[3]) if len(argv) > 3 else 30.0)
        while time.monotonic() < deadline:
            if display.find(title) is not None:
                return 0
            time.sleep(0.1)
        return 1
    if argv[1] in ("geometry", "click"):
        window = display.find(title)
        if window is None:
            return 1
        if argv[1] == "geometry":
            print(*display.geometry(window))
            return 0
        if len(argv) < 5:
            sys.stderr.write(__doc__)
            return 2
        return 0 if display.click(window, int(argv[3]), int(argv[4])) else 1
    if argv[1] == "shown":
        # Polled often: a start-up benchmark measures the time to this line.
        print("ready", flush=True)
        deadline = time.monotonic() + (float(argv[3]) if len(argv) > 3 else 30.0)
        while time.monotonic() < deadline:
            window = display.find(title)
            if window is not None and display.shown(window):
                print("shown", flush=True)
                return 0
            time.sleep(0.001)
        return 1
    if argv[1] == "closeshown":
        if len(argv) < 4:
            sys.stderr.write(__doc__)
            return 2
        # Polled often, so that a close meant for the moment the window appears comes then.
        deadline = time.monotonic() + (float(argv[4]) if len(argv) > 4 else 30.0)
        while time.monotonic() < deadline:
            window = display.find(title)
            if window is not None and display.shown(window):
                time.sleep(float(argv[3]) / 1000.0)
                display.close(window)
                return 0
            time.sleep(0.002)
        return 1
    window = display.find(title)
    if window is None:
        return 1
    display.close(window)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
