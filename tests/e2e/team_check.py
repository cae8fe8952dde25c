"""A window on a PostgreSQL store whose request waits on a colleague's lock,
under a real X server and window manager. Run by scripts/window-e2e-team
(scripts/window-e2e's display, session bus and environment, beside a
throw-away cluster of scripts/with-pg-cluster: QN_TEST_PG,
QN_TEST_PG_SUPERUSER); window_check.py's helpers are used as they are.

The colleague is another login of the store, in psql: it begins a change
(renames a document in a transaction) and holds it. The window then renames
the same document with F2, typing and Enter, and while that request waits:

  - busy: the X server's current cursor (XFixes) over the window is another
    image than before the request, and the usual one again after it; no box
    yet;
  - responsive: the window answers the accessibility bus at once (its main
    thread runs), a part of it that another window covered and uncovered is
    painted again as it was (the same cover on the stopped process stays
    unpainted, so the probe can tell a frozen window), and the area a resize
    gives it is drawn;
  - what is typed meanwhile (a click on the name filter and text) reaches
    the filter box, whether the request ends well or in a box;
  - the server shows the window's session waiting on a lock.

Twice: the colleague gives up in time (the window's rename then applies), and
the colleague holds past the store's lock limit (the window's box, after the
limit, names the colleague's login, program and since when, and the next
rename applies). In the second, a Delete key, a click on the List view and
one on Cancel made during the wait, before the click on the filter, must
come to nothing, then or later: they would run the window's commands in the
middle of the request, on a window the box changes.
"""

import ctypes
import ctypes.util
import os
import re
import signal
import subprocess
import sys
import time
import traceback

import pyatspi

from window_check import (DEMO, OUT, WORK, LAUNCHER, Demo, Failure, Screen, centre, descendants, expect,
                          extents, first_document_row, has, keys, pump, select_row, stop_all, type_text, wait_for,
                          xdo)

PG = os.environ.get("QN_TEST_PG", "")
SUPER = os.environ.get("QN_TEST_PG_SUPERUSER", "")
DB = "team_e2e"
WINDOW_LOGIN, COLLEAGUE = "alice", "bob"
# What the colleague's program calls itself to the server.
PROGRAM = "colleague"
BOX_TITLE = "Document Manager Demo"
# The store's lock limit (the demo's default): a request waiting longer is
# refused with who holds the row.
LOCK_LIMIT = 5.0


def psql(sql, login=SUPER, db="postgres"):
    return subprocess.run(["psql", "-X", "-q", "-tA", "-v", "ON_ERROR_STOP=1", "%s dbname=%s user=%s" % (PG, db, login),
                           "-c", sql], capture_output=True, text=True, check=True, timeout=30).stdout.strip()


def make_store():
    for login in ("steward", WINDOW_LOGIN, COLLEAGUE):
        psql("CREATE ROLE %s LOGIN" % login)
    psql("CREATE DATABASE %s OWNER steward" % DB)
    psql("CREATE ROLE docmanager_owner_%s NOLOGIN" % DB)
    psql("GRANT docmanager_owner_%s TO steward" % DB)
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    for login in (WINDOW_LOGIN, COLLEAGUE):
        subprocess.run([DEMO, "--store", "%s dbname=%s user=steward" % (PG, DB), "--create-store", "--grant", login,
                        "author"], env=env, check=True, capture_output=True, timeout=120)


class Colleague:
    """psql as another login of the store, holding a change open."""

    def __init__(self):
        self.proc = subprocess.Popen(["psql", "-X", "-q", "-tA", "-v", "ON_ERROR_STOP=1",
                                      "%s dbname=%s user=%s application_name=%s" % (PG, DB, COLLEAGUE, PROGRAM)],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                     text=True, bufsize=1)

    def ask(self, sql):
        """Sends sql and returns what psql printed before it was done."""
        self.proc.stdin.write(sql + "\n\\echo qn-done\n")
        self.proc.stdin.flush()
        lines = []
        while True:
            line = self.proc.stdout.readline()
            expect(line, "the colleague's psql ended: %s" % "".join(lines))
            if line.strip() == "qn-done":
                return "".join(lines).strip()
            lines.append(line)

    def hold(self, name):
        held = self.ask("BEGIN;\nSELECT docmanager.rename_document(server_ref, version, 'Held by %s') FROM"
                        " docmanager.documents WHERE name = '%s';\nSELECT pg_backend_pid();"
                        % (COLLEAGUE, name.replace("'", "''")))
        return held.splitlines()[-1]

    def give_up(self):
        self.ask("ROLLBACK;")

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(10)


# The X server's view: the cursor it shows now (XFixes), and a plain window
# laid over others (override-redirect: the window manager leaves it alone).
class XSetWindowAttributes(ctypes.Structure):
    _fields_ = [("background_pixmap", ctypes.c_ulong), ("background_pixel", ctypes.c_ulong),
                ("border_pixmap", ctypes.c_ulong), ("border_pixel", ctypes.c_ulong), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("event_mask", ctypes.c_long),
                ("do_not_propagate_mask", ctypes.c_long), ("override_redirect", ctypes.c_int),
                ("colormap", ctypes.c_ulong), ("cursor", ctypes.c_ulong)]


class XFixesCursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                ("height", ctypes.c_ushort), ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("cursor_serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]


class X:
    def __init__(self):
        self.xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        self.xfixes = ctypes.CDLL(ctypes.util.find_library("Xfixes") or "libXfixes.so.3")
        self.xlib.XOpenDisplay.restype = ctypes.c_void_p
        self.xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.dpy = self.xlib.XOpenDisplay(None)
        expect(self.dpy, "cannot open the display")
        for f in ("XDefaultRootWindow", "XCreateSimpleWindow"):
            getattr(self.xlib, f).restype = ctypes.c_ulong
        self.xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.xlib.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                                  ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong,
                                                  ctypes.c_ulong]
        self.xlib.XChangeWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                                      ctypes.POINTER(XSetWindowAttributes)]
        for f in ("XMapRaised", "XDestroyWindow"):
            getattr(self.xlib, f).argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.xlib.XFree.argtypes = [ctypes.c_void_p]
        self.xfixes.XFixesQueryVersion.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                                   ctypes.POINTER(ctypes.c_int)]
        self.xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(XFixesCursorImage)
        self.xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
        major, minor = ctypes.c_int(5), ctypes.c_int(0)
        expect(self.xfixes.XFixesQueryVersion(self.dpy, ctypes.byref(major), ctypes.byref(minor)),
               "the X server has no XFixes")
        self.root = self.xlib.XDefaultRootWindow(self.dpy)

    def cursor(self):
        """The image of the cursor the server shows now (size, hot spot, pixels)."""
        image = self.xfixes.XFixesGetCursorImage(self.dpy)
        expect(image, "XFixes gave no cursor image")
        c = image.contents
        shape = (c.width, c.height, c.xhot, c.yhot, (c.name or b"").decode(), bytes(ctypes.string_at(c.pixels, c.width * c.height *
                                                                           ctypes.sizeof(ctypes.c_ulong))))
        self.xlib.XFree(image)
        return shape

    def busy(self, normal):
        """Whether the cursor shown now is another than the usual one. (The
        wait cursor of the Adwaita theme is animated: frames of 24 x 24 with
        the hot spot at the centre, which carry no name; its first image is
        a named 1 x 1 one. So the image is compared, not the name.)"""
        return self.cursor() != normal

    def usual(self, normal):
        return self.cursor() == normal

    def cover(self, box):
        x, y, w, h = (int(v) for v in box)
        win = self.xlib.XCreateSimpleWindow(self.dpy, self.root, x, y, w, h, 0, 0, 0xff00ff)
        attrs = XSetWindowAttributes(override_redirect=1)
        self.xlib.XChangeWindowAttributes(self.dpy, win, 1 << 9, ctypes.byref(attrs))  # CWOverrideRedirect
        self.xlib.XMapRaised(self.dpy, win)
        self.xlib.XSync(self.dpy, 0)
        return win

    def uncover(self, win):
        self.xlib.XDestroyWindow(self.dpy, win)
        self.xlib.XSync(self.dpy, 0)


class PgDemo(Demo):
    """Demo's window on the team store, as WINDOW_LOGIN."""

    def __init__(self):
        Demo.count += 1
        self.name = "team%d" % Demo.count
        self.out_path = os.path.join(OUT, self.name + ".out")
        self.log = open(os.path.join(OUT, self.name + ".log"), "w")
        self.out = open(self.out_path, "w")
        self.proc = subprocess.Popen([DEMO, "--store", "%s dbname=%s user=%s" % (PG, DB, WINDOW_LOGIN)],
                                     stdout=self.out, stderr=self.log)
        self.focus = []
        pyatspi.Registry.registerEventListener(self._focused, "object:state-changed:focused")
        self.app = wait_for(self._find_app, "the demo on the accessibility bus", 20)
        self.window = wait_for(lambda: self.find_in(self.app, pyatspi.ROLE_DIALOG, "Open Document"),
                               "the Open Document window", 20)
        self.wid = subprocess.run(["xdotool", "search", "--sync", "--all", "--pid", str(self.proc.pid), "--name",
                                   "^Open Document$"], capture_output=True, text=True, timeout=20).stdout.split()[0]
        xdo("windowactivate", "--sync", self.wid)
        pump(0.5)

    def box_text(self):
        """The texts of the demo's message box, or None when none shows."""
        for i in range(self.app.childCount):
            w = self.app.getChildAtIndex(i)
            if w is not None and w.name == BOX_TITLE and has(w, pyatspi.STATE_SHOWING):
                return "\n".join(a.name for a in descendants(w) if a.getRole() == pyatspi.ROLE_LABEL and a.name)
        return None

    def answers(self):
        """Whether the window's thread answers the accessibility bus, at once."""
        t0 = time.monotonic()
        return self.table().queryTable().nRows > 0 and time.monotonic() - t0 < 1.0

    def tool(self, name):
        """A button of the toolbar, by its name."""
        for acc in descendants(self.window):
            if acc.getRole() in (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON) and acc.name == name:
                return acc
        raise Failure("no tool %r in the window" % name)

    def filter_text(self):
        box = self.need(pyatspi.ROLE_TEXT, "Document Name").queryText()
        return box.getText(0, -1)


def idle_cursor(x, demo):
    xdo("mousemove", *(int(v) for v in centre(demo.table())))
    pump(0.3)
    return x.cursor()


def repaints(x, demo, box, before):
    """Covers box and uncovers it; true when the window paints it again as before."""
    win = x.cover(box)
    pump(0.2)
    x.uncover(win)
    end = time.monotonic() + 1.5
    while time.monotonic() < end:
        pump(0.1)
        if Screen().region(box, margin=0) == before:
            return True
    return False


def paints_what_a_resize_gives(demo):
    """Widens the window and back; true when the new area was drawn (not left black)."""
    x, y, width, height = (int(v) for v in extents(demo.window))
    xdo("windowsize", demo.wid, width + 120, height)
    try:
        end = time.monotonic() + 1.5
        while time.monotonic() < end:
            pump(0.1)
            grown = Screen().region((x + width + 20, y + height // 2, 60, 20), margin=0)
            if len(set(grown)) > 1 or grown[:3] != b"\x00\x00\x00":
                return True
        Screen("team-lock-resize-unpainted")
        return False
    finally:
        xdo("windowsize", demo.wid, width, height)
        pump(0.3)


def rename_waits(demo, x, colleague, name, new_name, typed, hold_past_limit):
    """Renames `name` in the window while the colleague holds it, clicking on
    the name filter and typing `typed` during the wait; returns the times
    seen (seconds from Enter) and leaves the outcome to the caller."""
    row = demo.row_of(name)
    expect(row is not None, "%r is not in the list: %s" % (name, demo.names()))
    select_row(demo, row)
    keys("F2", settle=0.5)
    wait_for(demo.editor_open, "the name editor after F2")
    keys("ctrl+a")
    type_text(new_name)
    normal = idle_cursor(x, demo)
    # The part of the window painted: the buttons at the bottom, well away
    # from the list (where the rename changes text) and the pointer.
    box = extents(demo.button("Cancel"))
    before = Screen().region(box, margin=0)
    colleague.hold(name)
    held_at = time.time()
    t0 = time.monotonic()
    keys("Return", settle=0.0)
    times = {}

    # Busy: a wait cursor over the window within a second.
    busy = wait_for(lambda: x.cursor() if x.busy(normal) else None, "the busy cursor while the request waits", 2.0)
    times["busy"] = time.monotonic() - t0
    times["cursors"] = "%s %dx%d hot %d,%d -> %s %dx%d hot %d,%d" % (
        normal[4] or "(unnamed)", normal[0], normal[1], normal[2], normal[3],
        busy[4] or "(unnamed)", busy[0], busy[1], busy[2], busy[3])
    # It is the colleague's lock that the window's request waits on.
    waiting = psql("SELECT count(*) FROM pg_stat_activity WHERE usename = '%s' AND wait_event_type = 'Lock'"
                   % WINDOW_LOGIN)
    expect(waiting == "1", "the window's login is not waiting on a lock (%s sessions)" % waiting)
    expect(demo.box_text() is None, "a box before the request's wait was over: %s" % demo.box_text())
    # Responsive: the accessibility bus is answered, and an uncovered part
    # is painted again, while the request still waits.
    expect(demo.answers(), "the window did not answer while its request waited")
    expect(repaints(x, demo, box, before), "the window did not paint an uncovered part while it waited")
    expect(x.busy(normal), "the request was over before the probes ended (%.1f s): %r" % (time.monotonic() - t0, x.cursor()[:5]))
    times["painted"] = time.monotonic() - t0
    if hold_past_limit:
        expect(paints_what_a_resize_gives(demo), "the window did not draw the area a resize gave it while it waited")
        # Commands meanwhile, which must not run: Delete on the selected
        # row, a click on the List view (the window's own, which no host
        # guards), a click on Cancel (which would close the window).
        keys("Delete", settle=0.0)
        for target in (demo.tool("List"), demo.button("Cancel")):
            xdo("mousemove", *(int(v) for v in centre(target)))
            xdo("click", 1)
    # Typed meanwhile: a click on the name filter and text.
    xdo("mousemove", *(int(v) for v in centre(demo.need(pyatspi.ROLE_TEXT, "Document Name"))))
    xdo("click", 1)
    xdo("type", "--delay", "40", typed)
    xdo("mousemove", *(int(v) for v in centre(demo.table())))
    expect(x.busy(normal), "the request was over before the typing ended")
    if not hold_past_limit:
        Screen("team-lock-waiting")
        colleague.give_up()
        times["released"] = time.monotonic() - t0
        wait_for(lambda: x.usual(normal), "the usual cursor once the colleague gave up", 3.0)
        times["done"] = time.monotonic() - t0
    else:
        Screen("team-lock-waiting-past-the-limit")
        text = wait_for(demo.box_text, "the box saying who holds the row", LOCK_LIMIT + 5)
        times["box"] = time.monotonic() - t0
        times["text"] = text
        times["held_at"] = held_at
    return times


def a_request_waiting_on_a_colleagues_lock(x):
    colleague = Colleague()
    demo = PgDemo()
    try:
        first = first_document_row(demo)
        name = demo.cell(first, 0).name
        demo.need(pyatspi.ROLE_TEXT, "Document Name")

        # 1. The colleague gives up within the lock limit: the rename applies
        # after the wait, and what was typed meanwhile is in the filter box.
        t = rename_waits(demo, x, colleague, name, "Renamed while held", "Dra", hold_past_limit=False)
        expect(demo.box_text() is None, "a box after a wait within the limit: %s" % demo.box_text())
        wait_for(lambda: demo.filter_text() == "Dra", "the typed text in the filter box (it has %r)" %
                 demo.filter_text(), 3.0)
        wait_for(lambda: demo.row_of("Renamed while held") is not None, "the rename applied after the wait", 3.0)
        print("      cursor %s" % t["cursors"])
        print("      within the limit: busy cursor at %.2f s, painted at %.2f s, released at %.2f s, done at %.2f s"
              % (t["busy"], t["painted"], t["released"], t["done"]))
        keys("ctrl+a", "BackSpace", settle=0.3)

        # 2. The colleague holds past the limit: the box names them and since
        # when; once they give up, the next rename applies.
        name = "Renamed while held"
        t = rename_waits(demo, x, colleague, name, "Renamed after the box", "Ren", hold_past_limit=True)
        text = t["text"]
        Screen("team-lock-box")
        expect(t["box"] > LOCK_LIMIT * 0.8, "the box came before the lock's limit (%.1f s)" % t["box"])
        expect(re.search(r"row that %s \(server process \d+, %s\) holds" % (COLLEAGUE, PROGRAM), text),
               "the box does not name %s and its program: %s" % (COLLEAGUE, text))
        # Since when: a time of day between the colleague's change and the
        # wait (the window's local time, to the second).
        since = re.search(r"(?:since before|begun at) (\d\d):(\d\d):(\d\d)", text)
        expect(since, "the box does not say since when: %s" % text)
        said = int(since.group(1)) * 3600 + int(since.group(2)) * 60 + int(since.group(3))
        local = time.localtime(t["held_at"])
        held = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec
        expect(held - 1 <= said <= held + 2, "the box says since %s, the colleague held it from %s" %
               (since.group(0), time.strftime("%H:%M:%S", local)))
        expect("othing was changed" in text, "the box does not say nothing changed: %s" % text)
        print("      past the limit: busy cursor at %.2f s, painted at %.2f s, box at %.2f s: %s"
              % (t["busy"], t["painted"], t["box"], text.replace("\n", " ")))
        keys("Return", settle=0.5)
        wait_for(lambda: demo.box_text() is None, "the box to close")
        # What was typed while the request waited is in the filter box, and
        # the commands given meanwhile came to nothing: the window is there,
        # no other box came, the row is still there.
        wait_for(lambda: demo.filter_text() == "Ren", "the text typed during a wait that ended in a box in the "
                 "filter box (it has %r)" % demo.filter_text(), 3.0)
        pump(0.5)
        expect(demo.running(), "the window closed after the box (the click on Cancel made during the wait ran)")
        expect(demo.box_text() is None, "another box after the first: %s" % demo.box_text())
        expect(demo.find(pyatspi.ROLE_TABLE) is not None, "the list left the details view (the click on List "
               "made during the wait ran)")
        kept = psql("SELECT count(*) FROM docmanager.documents WHERE name = '%s'" % name, db=DB)
        expect(kept == "1", "Delete given during the wait deleted %r (%s left)" % (name, kept))
        # (The window's refresh after the box applies the filter as it
        # stands: the rows named "Ren..." stay.)
        colleague.give_up()
        # The window carries on: the same rename, now free, applies.
        row = wait_for(lambda: demo.row_of(name) is not None and demo.row_of(name) + 1, "the row again") - 1
        if demo.editor_open():
            keys("Escape")
        select_row(demo, row)
        keys("F2", settle=0.5)
        wait_for(demo.editor_open, "the name editor after the box")
        keys("ctrl+a")
        type_text("Renamed after the box")
        keys("Return")
        wait_for(lambda: demo.row_of("Renamed after the box") is not None, "the rename once the row is free", 6.0)
        held = psql("SELECT name FROM docmanager.documents WHERE name = 'Renamed after the box'", db=DB)
        expect(held == "Renamed after the box", "the store does not hold the rename: %r" % held)
    finally:
        demo.close()
        colleague.close()


def frozen_window_is_seen(x):
    """The repaint probe on a stopped process: it must not pass."""
    demo = PgDemo()
    try:
        box = extents(demo.button("Cancel"))
        before = Screen().region(box, margin=0)
        os.kill(demo.proc.pid, signal.SIGSTOP)
        try:
            painted = repaints(x, demo, box, before)
        finally:
            os.kill(demo.proc.pid, signal.SIGCONT)
        expect(not painted, "a stopped window looked repainted: the probe cannot tell")
    finally:
        demo.close()


def main():
    if not PG:
        print("team-check: no PostgreSQL cluster (run through scripts/window-e2e-team): skipped")
        return 0
    started = []
    failed = []
    try:
        for args in (["openbox", "--sm-disable"], [LAUNCHER, "--launch-immediately"]):
            log = open(os.path.join(OUT, os.path.basename(args[0]) + ".log"), "w")
            started.append(subprocess.Popen(args, stdout=log, stderr=subprocess.STDOUT))
        pump(1.0)
        make_store()
        x = X()
        for check in (frozen_window_is_seen, a_request_waiting_on_a_colleagues_lock):
            t0 = time.monotonic()
            try:
                check(x)
                print("ok    %s (%.1f s)" % (check.__name__, time.monotonic() - t0))
            except Exception as e:
                reason = str(e) if isinstance(e, Failure) else traceback.format_exc()
                try:
                    Screen("failed-" + check.__name__)
                except Exception:
                    pass
                print("FAIL  %s: %s (%.1f s)" % (check.__name__, reason, time.monotonic() - t0))
                failed.append(check.__name__)
            sys.stdout.flush()
    finally:
        stop_all(started)
    if failed:
        print("team-check: %d check(s) failed: %s" % (len(failed), ", ".join(failed)))
        return 1
    print("team-check: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
