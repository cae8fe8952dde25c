"""The demo's window as people meet it, under a real X server and window
manager: what a screen reader reads through AT-SPI, and what the mouse and
the keyboard do (xdotool). Run by scripts/window-e2e, which provides the
display, the session bus and the environment:

  QN_E2E_DEMO      the docmanager-demo binary
  QN_E2E_OUT       where screenshots and the demo's logs go
  QN_E2E_WORK      a private temporary folder (stores, logs)
  QN_E2E_LAUNCHER  at-spi-bus-launcher

Each check runs against its own demo on a fresh store. A check named in
EXPECTED_FAIL reports XFAIL instead of failing (and XPASS when it passes):
those are the behaviours the window does not have yet.
"""

import os
import re
import subprocess
import sys
import time
import traceback

import pyatspi
from gi.repository import GLib

DEMO = os.environ["QN_E2E_DEMO"]
OUT = os.environ["QN_E2E_OUT"]
WORK = os.environ["QN_E2E_WORK"]
LAUNCHER = os.environ["QN_E2E_LAUNCHER"]
HERE = os.path.dirname(os.path.abspath(__file__))

# Behaviours the window does not have yet, with why.
EXPECTED_FAIL = {
    "a_screen_reader_hears_an_extended_selection":
        "Orca 43 records a newly focused cell's selected state when it takes the focus, by which time "
        "the row is selected, and drops the selected-state change that follows as a duplicate; a plain "
        "QTableView is heard the same (no 'selected'), only Qt's tree view, whose cells are transient "
        "objects, escapes it. No Qt 6.4 view has a selection count spoken: Qt 6.4 offers no accessible "
        "selection interface for AT-SPI's Selection",
}

# The tab stops of the browser, in order, and the name a person hears at each.
TAB_STOPS = [
    ("combo box", "Look in"),
    ("table", None),  # the list: any name
    ("push button", "Cancel"),
    ("push button", "Open"),
    (None, None),  # the toolbar: any role, any name but another control's
    ("combo box", "Status"),
    ("push button", "Filter"),
    ("text", "Document Name"),
    ("push button", "Clear Filter"),
    ("combo box", "Diagram Type"),
    ("push button", "Print..."),
]
VISIBLE_COLUMNS = ["Name", "Diagram", "Case", "Revision", "Status"]


class Failure(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise Failure(message)


def pump(seconds=0.0):
    """Lets AT-SPI events in for `seconds`."""
    ctx = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while True:
        while ctx.pending():
            ctx.iteration(False)
        if time.monotonic() >= end:
            return
        time.sleep(0.02)


def wait_for(predicate, what, timeout=6.0):
    end = time.monotonic() + timeout
    while True:
        try:
            value = predicate()
        except Exception:  # the tree may change under us; ask again
            value = None
        if value:
            return value
        if time.monotonic() >= end:
            raise Failure("timed out waiting for " + what)
        pump(0.05)


def xdo(*args):
    subprocess.run(["xdotool", *map(str, args)], check=True, timeout=20)


def keys(*names, settle=0.35):
    xdo("key", "--delay", "80", *names)
    pump(settle)


def type_text(text):
    xdo("type", "--delay", "60", text)
    pump(0.3)


def click(x, y, button=1, repeat=1, settle=0.35):
    # (--sync would wait for ever when the pointer is there already)
    xdo("mousemove", int(x), int(y))
    pump(0.08)
    xdo("click", "--repeat", repeat, "--delay", 90, button)
    pump(settle)


def pointer_away():
    xdo("mousemove", 1270, 1010)
    pump(0.15)


def extents(acc):
    e = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return (e.x, e.y, e.width, e.height)


def centre(acc):
    x, y, w, h = extents(acc)
    return x + w / 2, y + h / 2


def has(acc, state):
    return acc.getState().contains(state)


def descendants(acc, depth=0, skip_tables=True):
    """The accessible tree under acc, without the cells of tables and lists."""
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is None:
            continue
        yield child
        role = child.getRole()
        if skip_tables and role in (pyatspi.ROLE_TABLE, pyatspi.ROLE_LIST, pyatspi.ROLE_TREE_TABLE):
            continue
        if depth < 12:
            yield from descendants(child, depth + 1, skip_tables)


def label_of(acc):
    """What a screen reader says a control is: its name, except for a combo
    box, whose name on Linux is its current text and whose label is the one
    it is labelled by."""
    if acc.getRole() == pyatspi.ROLE_COMBO_BOX or not acc.name:
        for rel in acc.getRelationSet():
            if rel.getRelationType() == pyatspi.RELATION_LABELLED_BY:
                for i in range(rel.getNTargets()):
                    if rel.getTarget(i).getRole() == pyatspi.ROLE_LABEL:
                        return rel.getTarget(i).name.rstrip(":")  # "Look in:" reads as "Look in"
        if acc.getRole() == pyatspi.ROLE_COMBO_BOX:
            return ""
    return acc.name


class Screen:
    """A picture of the whole screen (1280 x 1024, RGB), compared by region."""

    width, height = 1280, 1024

    def __init__(self, name=None):
        self.pixels = subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:-"],
                                     capture_output=True, check=True, timeout=30).stdout
        if name:
            subprocess.run(["import", "-window", "root", os.path.join(OUT, name + ".png")], check=True, timeout=30)

    def region(self, box, margin=3):
        x, y, w, h = (int(v) for v in box)
        x0, x1 = max(0, x - margin), min(self.width, x + w + margin)
        rows = []
        for yy in range(max(0, y - margin), min(self.height, y + h + margin)):
            start = (yy * self.width + x0) * 3
            rows.append(self.pixels[start:start + (x1 - x0) * 3])
        return b"".join(rows)


class Demo:
    """One demo host on a fresh store, its window found through AT-SPI."""

    count = 0

    def __init__(self, *args, window="Open Document", env=None):
        Demo.count += 1
        self.name = "demo%d" % Demo.count
        self.store = os.path.join(WORK, self.name + ".sqlite")
        self.out_path = os.path.join(OUT, self.name + ".out")
        self.log = open(os.path.join(OUT, self.name + ".log"), "w")
        self.out = open(self.out_path, "w")
        self.proc = subprocess.Popen([DEMO, "--store", self.store, *args], stdout=self.out, stderr=self.log,
                                     env=dict(os.environ, **env) if env else None)
        self.focus = []  # (role name, name) of every object that took the focus
        pyatspi.Registry.registerEventListener(self._focused, "object:state-changed:focused")
        self.app = wait_for(self._find_app, "the demo on the accessibility bus", 20)
        self.window = wait_for(lambda: self.find_in(self.app, pyatspi.ROLE_DIALOG, window),
                               "the %s window" % window, 20)
        self.wid = None
        if env and env.get("QT_QPA_PLATFORM") == "wayland":
            return  # no X window to find
        # --all: the window of this demo *and* of this title (by default
        # xdotool takes either, and the first is then the browser under a dialog).
        self.wid = subprocess.run(["xdotool", "search", "--sync", "--all", "--pid", str(self.proc.pid), "--name",
                                   "^%s$" % window], capture_output=True, text=True, timeout=20).stdout.split()[0]
        xdo("windowactivate", "--sync", self.wid)
        pump(0.5)

    def _find_app(self):
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.get_process_id() == self.proc.pid:
                return app
        return None

    def _focused(self, event):
        if event.detail1 != 1:
            return
        try:
            self.focus.append((event.source.getRoleName(), event.source.name or "", event.source))
        except Exception:
            pass

    @staticmethod
    def find_in(root, role, name=None, showing=True):
        for acc in descendants(root):
            if acc.getRole() == role and (name is None or acc.name == name) and \
                    (not showing or has(acc, pyatspi.STATE_SHOWING)):
                return acc
        return None

    def find(self, role, name=None):
        return self.find_in(self.window, role, name)

    def need(self, role, name=None):
        acc = self.find(role, name)
        expect(acc is not None, "no %s %r in the window" % (pyatspi.Role(role).value_nick if hasattr(pyatspi.Role(role), 'value_nick') else role, name))
        return acc

    def button(self, name):
        return self.need(pyatspi.ROLE_PUSH_BUTTON, name)

    def table(self):
        return self.need(pyatspi.ROLE_TABLE)

    def cell(self, row, column=0):
        return self.table().queryTable().getAccessibleAt(row, column)

    def row_of(self, name):
        t = self.table().queryTable()
        for r in range(t.nRows):
            if t.getAccessibleAt(r, 0).name == name:
                return r
        return None

    def names(self):
        t = self.table().queryTable()
        return [t.getAccessibleAt(r, 0).name for r in range(t.nRows)]

    def selected_rows(self):
        t = self.table().queryTable()
        return [r for r in range(t.nRows) if t.isRowSelected(r)]

    def running(self):
        return self.proc.poll() is None

    def focused(self):
        return self.focus[-1] if self.focus else None

    def editor_open(self):
        f = self.focused()
        return f is not None and f[0] == "text" and f[1] != "Document Name" and \
            has(f[2], pyatspi.STATE_SHOWING) and has(f[2], pyatspi.STATE_FOCUSED)

    def close(self):
        if self.proc.returncode is not None and self.out.closed:
            return
        pyatspi.Registry.deregisterEventListener(self._focused, "object:state-changed:focused")
        if self.running():
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.out.close()
        self.log.close()

    def output(self):
        with open(self.out_path) as f:
            return f.read()


def slow_click(demo, row):
    """A click on the label of an already selected row, and no second click."""
    x, y = centre(demo.cell(row, 0))
    click(x, y, settle=0.05)
    pump(1.0)  # longer than any double-click interval


def select_row(demo, row):
    x, y = centre(demo.cell(row, 0))
    click(x, y, settle=0.8)  # the pause keeps the next click from making a double click


def first_document_row(demo):
    t = demo.table().queryTable()
    for r in range(t.nRows):
        if t.getAccessibleAt(r, 1).name and t.getAccessibleAt(r, 4).name:  # a document has a status
            return r
    raise Failure("no document row")


# A line of Orca's debug output with what it spoke, then its voice.
SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*?)' ?(\{.*)?$")


class Orca:
    """The screen reader on this desktop (orca_run.py): what it spoke since a
    mark, read from its debug output."""

    log = os.path.join(OUT, "orca-debug.log")
    proc = None

    @classmethod
    def start(cls):
        cls.proc = subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "orca_run.py"),
                                     os.path.join(WORK, "orca"), cls.log],
                                    stdout=subprocess.DEVNULL, stderr=open(cls.log + ".err", "w"))
        wait_for(lambda: os.path.exists(cls.log) and "SPEECH OUTPUT" in open(cls.log).read(),
                 "the screen reader to start", 30)

    @classmethod
    def mark(cls):
        return os.path.getsize(cls.log)

    @classmethod
    def spoken(cls, since):
        with open(cls.log, encoding="utf-8", errors="replace") as f:
            f.seek(since)
            text = f.read()
        out = []
        for line in text.splitlines():
            m = SPOKEN.search(line)
            if m and m.group(1).strip():
                out.append(m.group(1).strip())
        return out


# ---- checks ------------------------------------------------------------

CHECKS = []


def check(fn):
    CHECKS.append(fn)
    return fn


def say(*names, settle=0.8):
    at = Orca.mark()
    keys(*names, settle=settle)
    return Orca.spoken(at)


def said_twice(spoken):
    """Utterances of one step that say the same thing again: a repeated
    utterance, or a name said again with only its kind after it
    ("Cancel push button." then "Cancel button.")."""
    seen, twice = set(), []
    for text in spoken:
        key = text.rstrip(".").lower()
        for kind in (" button", " drop-down list", " list", " toolbar", " window", " text box"):
            if key.endswith(kind):
                key = key[:-len(kind)]
        key = key.replace(" push", "").replace(" combo box", "").replace(":", "").strip()
        if key in seen:
            twice.append(text)
        seen.add(key)
    return twice


# The screen reader's table: from a document row selected by a click (the
# list has the focus), each step's keys, what Orca must say (each text a
# part of one utterance) and what it must not (parts of any utterance).
SPEECH_TABLE = [
    ("Tab to Cancel", ("Tab",), ["Cancel push button"], ["Cancel button"]),
    ("back to the list", ("shift+Tab",), ["table with 19 rows 5 columns"], ["items", "Elements list"]),
    ("a row: its cells, no description", ("Down",), ["Block flow diagram", "PFD", "Submitted"],
     ["Diagram:", "Status:"]),
    ("Ctrl+Down moves only the focus", ("ctrl+Down",), ["Control room"], ["selected"]),
    ("Ctrl+Space selects it beside the first", ("ctrl+space",), ["selected"], []),
    ("Shift+Down extends from there", ("shift+Down",), ["Drainage"], []),
    ("F2: the rename editor", ("Home", "F2"), ["Rename text"], []),
    ("Escape closes it", ("Escape",), ["table with 19 rows"], []),
    ("Tab to the toolbar", ("Tab", "Tab", "Tab"), ["Up one level push button"], ["Toolbar toolbar"]),
    ("Right: the next tool", ("Right",), ["Create a new document set push button"], []),
    ("Right again", ("Right",), ["Create a new document push button"], []),
    ("Left: back", ("Left",), ["Create a new document set push button"], []),
    ("End, Left, Left: List", ("End", "Left", "Left"), ["List push button"], []),
    ("Space on List: List view, one item a row", ("space",), ["List with 19 items"], ["95", "items"]),
]


@check
def a_screen_reader_hears_each_step_once(demo):
    select_row(demo, first_document_row(demo))
    failures = []
    for what, sequence, must, must_not in SPEECH_TABLE:
        spoken = say(*sequence)
        print("      orca | %-42s | %-22s | %s" % (what, " ".join(sequence), " / ".join(spoken)))
        for part in must:
            if not any(part in text for text in spoken):
                failures.append("%s: %r not said (%s)" % (what, part, spoken))
        for part in must_not:
            # "items" must not be said for the table but is for List view's count.
            if part == "items" and any("List with 19 items" in t for t in spoken):
                continue
            if any(part in text for text in spoken):
                failures.append("%s: %r said (%s)" % (what, part, spoken))
        twice = said_twice(spoken)
        if twice:
            failures.append("%s: said twice %s (%s)" % (what, twice, spoken))
    expect(not failures, "; ".join(failures))


@check
def a_screen_reader_hears_an_extended_selection(demo):
    select_row(demo, first_document_row(demo))
    heard = []
    for _ in range(2):
        spoken = say("shift+Down")
        print("      orca | %-42s | %-22s | %s" % ("Shift+Down extends the selection", "shift+Down", " / ".join(spoken)))
        heard += spoken
    expect(any("selected" in t for t in heard), "Shift+Down did not say selected: %s" % heard)


@check
def every_focusable_control_is_named(demo):
    unnamed = []
    for acc in descendants(demo.window):
        if has(acc, pyatspi.STATE_FOCUSABLE) and has(acc, pyatspi.STATE_SHOWING) and not label_of(acc):
            unnamed.append(acc.getRoleName())
    expect(not unnamed, "focusable controls without a name: %s" % unnamed)
    for role, name in [(pyatspi.ROLE_COMBO_BOX, n) for n in ("Look in", "Status", "Diagram Type")]:
        expect(any(label_of(a) == name for a in descendants(demo.window) if a.getRole() == role),
               "no combo box a screen reader calls %r" % name)


@check
def the_table_offers_the_columns_people_see(demo):
    t = demo.table().queryTable()
    headers = [t.getColumnDescription(c) for c in range(t.nColumns)]
    expect(headers == VISIBLE_COLUMNS, "the table's columns are %s" % headers)
    hidden = [a for a in descendants(demo.window) if a.getRole() in (pyatspi.ROLE_LIST, pyatspi.ROLE_TABLE)
              and a.name == demo.table().name and not has(a, pyatspi.STATE_SHOWING)]
    expect(not hidden, "the hidden list view is offered too")


@check
def every_tab_stop_announces_a_named_focus(demo):
    select_row(demo, first_document_row(demo))  # the list has the focus; Print is enabled
    del demo.focus[:]
    heard = []
    for _ in TAB_STOPS:
        keys("Tab", settle=0.25)
        f = demo.focused()
        heard.append((f[0], label_of(f[2])) if f else ("-", "-"))
    stops = TAB_STOPS[2:] + TAB_STOPS[:2]  # from Cancel round to the list
    for (role, name), (got_role, got_name) in zip(stops, heard):
        expect(got_name, "a tab stop announced no name: %s" % heard)
        if role:
            expect(got_role == role, "expected a %s, heard %s" % (role, heard))
        if name:
            expect(got_name == name, "expected %r, heard %s" % (name, heard))
    toolbar = heard[2][1]
    expect(toolbar not in [n for _, n in heard if n != toolbar] and toolbar != "Look in",
           "the toolbar is announced under another control's name: %r" % toolbar)


@check
def a_context_menu_announces_its_entries(demo):
    row = first_document_row(demo)
    select_row(demo, row)
    x, y = centre(demo.cell(row, 0))
    del demo.focus[:]
    click(x, y, button=3, settle=0.8)
    heard = []
    for _ in range(4):
        keys("Down", settle=0.3)
        f = demo.focused()
        heard.append((f[0], f[1]) if f else ("-", "-"))
    keys("Escape")
    expect(all(r == "menu item" and n for r, n in heard), "moving in the menu announced %s" % heard)
    expect(heard[0][1] == "Open", "the first entry announced is not Open: %s" % heard)
    expect(len(set(n for _, n in heard)) >= 3, "the menu announced the same entry again: %s" % heard)


@check
def a_double_click_on_the_selected_row_opens_it(demo):
    row = first_document_row(demo)
    name = demo.cell(row, 0).name
    select_row(demo, row)
    x, y = centre(demo.cell(row, 0))
    click(x, y, repeat=2, settle=0.2)
    wait_for(lambda: not demo.running(), "the demo to open the document and end")
    expect(('Name="%s"' % name) in demo.output(), "the opened document is not %r: %s" % (name, demo.output()))


@check
def a_slow_click_renames_and_typing_after_a_click_does_not(demo):
    row = first_document_row(demo)
    select_row(demo, row)
    # A click on the selected row, then typing at once: type-ahead, no editor.
    x, y = centre(demo.cell(row, 0))
    click(x, y, settle=0.05)
    type_text("Dr")
    pump(1.0)
    expect(not demo.editor_open(), "typing right after a click went into a name editor")
    expect(demo.selected_rows() == [demo.row_of("Drainage")], "type-ahead did not reach Drainage")
    # A slow click on the selected row opens the editor.
    slow_click(demo, demo.row_of("Drainage"))
    wait_for(demo.editor_open, "the name editor after a slow click")
    keys("Escape")
    expect(demo.running() and not demo.editor_open(), "Escape did not just close the editor")


@check
def cancel_during_a_rename_ends_it_and_then_cancels(demo):
    row = first_document_row(demo)
    name = demo.cell(row, 0).name
    select_row(demo, row)
    slow_click(demo, row)
    wait_for(demo.editor_open, "the name editor")
    keys("ctrl+a")
    type_text("Typed name")
    cancel = demo.button("Cancel")
    click(*centre(cancel), settle=0.8)
    expect(demo.running(), "Cancel during a rename closed the window")
    expect(not demo.editor_open(), "the editor stayed open after Cancel")
    expect(demo.row_of(name) is not None, "the old name %r is gone: %s" % (name, demo.names()))
    expect(demo.row_of("Typed name") is None, "the typed name was applied")
    click(*centre(demo.button("Cancel")), settle=0.3)
    wait_for(lambda: not demo.running(), "the second Cancel to close the window")


@check
def clicking_another_row_applies_the_typed_name(demo):
    row = first_document_row(demo)
    select_row(demo, row)
    slow_click(demo, row)
    wait_for(demo.editor_open, "the name editor")
    keys("ctrl+a")
    type_text("Aa by a click")
    other = row + 1
    click(*centre(demo.cell(other, 0)), settle=0.8)
    wait_for(lambda: demo.row_of("Aa by a click") is not None, "the new name in the list")
    expect(not demo.editor_open(), "the editor stayed open")
    # Moving the focus to the name box applies it too. (The new names sort
    # first among the documents, so the row stays in view.)
    row = demo.row_of("Aa by a click")
    if demo.selected_rows() != [row]:
        select_row(demo, row)
    slow_click(demo, row)
    wait_for(demo.editor_open, "the name editor again")
    keys("ctrl+a")
    type_text("Ab by the focus")
    click(*centre(demo.need(pyatspi.ROLE_TEXT, "Document Name")), settle=0.8)
    wait_for(lambda: demo.row_of("Ab by the focus") is not None, "the name applied by the focus")


@check
def a_header_click_shows_the_new_order_and_its_indicator(demo):
    t = demo.table().queryTable()
    header = t.getColumnHeader(4)
    expect(header is not None and header.name == "Status", "column 5 is not Status")
    pointer_away()
    box_rows = extents(demo.table())
    box_header = extents(header)
    before = Screen("header-before")
    click(*centre(header), settle=0.1)
    pointer_away()
    pump(0.4)
    after = Screen("header-after")
    expect(before.region(box_rows) != after.region(box_rows), "the new order was not painted")
    expect(before.region(box_header, 0) != after.region(box_header, 0),
           "no sort indicator on the Status header")
    click(*centre(header), settle=0.1)
    pointer_away()
    pump(0.4)
    again = Screen()
    expect(again.region(box_header, 0) != after.region(box_header, 0),
           "the indicator does not show the other direction")


def focus_unseen(demo, stops):
    """The tab stops, of `stops` from the focused one on, at which the
    screen shows nothing of the focus: the control looks the same with the
    focus and once Tab has moved it on."""
    pointer_away()
    unseen = []
    for _ in range(stops):
        f = demo.focused()
        if not f:
            keys("Tab")
            continue
        # The focus in the list is on a row; the list shows it.
        acc = demo.table() if f[0] in ("list item", "table cell", "table") else f[2]
        box = extents(acc)
        with_focus = Screen()
        keys("Tab")
        pointer_away()
        without = Screen()
        if with_focus.region(box) == without.region(box):
            unseen.append(label_of(f[2]) or f[1] or f[0])
    return unseen


@check
def every_tab_stop_shows_where_the_focus_is(demo):
    select_row(demo, first_document_row(demo))
    unseen = focus_unseen(demo, len(TAB_STOPS))
    expect(not unseen, "no visible focus at %s" % unseen)
    # The New Document dialog alike.
    demo.close()
    dialog = Demo("--new", window="New Document")
    try:
        keys("Tab")  # a focus event to start from
        stops = [a for a in descendants(dialog.window)
                 if has(a, pyatspi.STATE_FOCUSABLE) and has(a, pyatspi.STATE_SHOWING)
                 and has(a, pyatspi.STATE_SENSITIVE) and a.getRole() != pyatspi.ROLE_LIST]
        expect(len(stops) >= 4, "the dialog offers %d tab stops" % len(stops))
        unseen = focus_unseen(dialog, len(stops))
        expect(not unseen, "no visible focus in the New Document dialog at %s" % unseen)
    finally:
        dialog.close()


@check
def the_toolbar_works_from_the_keyboard(demo):
    name = [demo.cell(r, 0).name for r in demo.selected_rows()]
    click(*centre(demo.button("Open")), button=2)  # a middle click gives the focus and presses nothing
    keys("Tab")  # the toolbar comes after Open
    f = demo.focused()
    expect(f is not None and f[1] != "Open", "the toolbar did not take the focus")
    box = extents(f[2])
    pointer_away()
    first = Screen()
    keys("Right")
    second = Screen()
    expect(first.region(box) != second.region(box), "Right moved no visible highlight")
    # End is Commands: Down opens its menu.
    del demo.focus[:]
    keys("End", "Down", settle=0.8)
    keys("Down", settle=0.3)
    f = demo.focused()
    expect(f is not None and f[0] == "menu item", "Down on Commands opened no menu (focus %s)" %
           (f[:2] if f else None,))
    keys("Escape", settle=0.5)
    # Home, then Right up to List (the fourth tool; Up one level is disabled
    # at the top level): Space shows the list view.
    keys("Home", "Right", "Right", "Right")
    keys("space", settle=0.8)
    table = demo.find(pyatspi.ROLE_TABLE)
    expect(table is None, "Space on List did not switch the view")
    # Enter stays with the default button: Open, on the selected set.
    click(*centre(demo.button("Open")), button=2)
    keys("Tab")
    keys("Return", settle=0.8)
    look_in = demo.need(pyatspi.ROLE_COMBO_BOX)
    expect(name and look_in.name == name[0], "Enter in the toolbar did not open %s (Look in: %r)" %
           (name, look_in.name))


@check
def the_menu_key_opens_the_menu_at_the_selected_row(demo):
    row = first_document_row(demo)
    select_row(demo, row)
    cell = extents(demo.cell(row, 0))
    table = extents(demo.table())
    pointer_away()
    for combo in ("Menu", "shift+F10"):
        del demo.focus[:]
        keys(combo, settle=0.8)
        keys("Down", settle=0.3)
        f = demo.focused()
        expect(f is not None and f[0] == "menu item", "%s opened no menu" % combo)
        x, y, _, _ = extents(f[2])
        tx, ty, tw, th = table
        expect(tx <= x <= tx + tw and ty <= y <= ty + th,
               "%s opened the menu at %d,%d, outside the list %s (row at %s)" % (combo, x, y, table, cell))
        keys("Escape", settle=0.5)


@check
def f2_renames_where_rename_is_allowed(demo):
    row = first_document_row(demo)
    select_row(demo, row)
    keys("F2", settle=0.6)
    wait_for(demo.editor_open, "the name editor after F2")
    keys("Escape")
    expect(demo.running() and not demo.editor_open(), "Escape did not just close the editor")
    # A reader may rename nothing: F2 opens no editor.
    demo.close()
    reader = Demo("--role", "reader")
    try:
        select_row(reader, first_document_row(reader))
        keys("F2", settle=0.8)
        expect(not reader.editor_open(), "F2 opened an editor for a reader")
    finally:
        reader.close()


@check
def a_selection_made_through_the_accessible_table_reaches_the_window(demo):
    print_button = demo.button("Print...")
    expect(not has(print_button, pyatspi.STATE_SENSITIVE), "Print is enabled with a set selected")
    table = demo.table().queryTable()
    row = first_document_row(demo)
    # As assistive technology moves a selection: the set's row out, the
    # document's in.
    expect(table.removeRowSelection(0) and table.addRowSelection(row), "the table refused the selection")
    pump(0.5)
    expect(demo.selected_rows() == [row], "the rows selected are %s, not %d" % (demo.selected_rows(), row))
    wait_for(lambda: has(demo.button("Print..."), pyatspi.STATE_SENSITIVE),
             "Print to follow a document selected through AT-SPI")


def allowed_actions(wid):
    text = subprocess.run(["xprop", "-id", wid, "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_STATE"],
                          capture_output=True, text=True, timeout=20).stdout
    return text


def normal_and_shown(wid):
    state = subprocess.run(["xprop", "-id", wid, "_NET_WM_STATE"], capture_output=True, text=True,
                           timeout=20).stdout
    shown = "IsViewable" in subprocess.run(["xwininfo", "-id", wid], capture_output=True, text=True,
                                           timeout=20).stdout
    return shown and not any(s in state for s in ("HIDDEN", "MAXIMIZED", "FULLSCREEN"))


def minimise_and_maximise_do_not_stay(wid, what, maximise=True):
    # openbox keeps its minimise and maximise actions and buttons whatever
    # the window's Motif functions say, so what matters is what the window
    # does when they are used: it does not stay minimised or maximised.
    xdo("windowminimize", "--sync", wid)
    wait_for(lambda: normal_and_shown(wid), "%s back from minimise" % what)
    if maximise:
        # A double click on the title bar maximises under openbox; the states
        # the window passes through are watched, so a click that missed the
        # title bar cannot pass for a maximise undone.
        info = subprocess.run(["xwininfo", "-id", wid], capture_output=True, text=True, timeout=20).stdout
        g = dict(line.strip().split(":", 1) for line in info.splitlines() if line.count(":") == 1)
        x = int(g["Absolute upper-left X"]) + int(g["Width"]) // 2
        y = int(g["Absolute upper-left Y"]) - 10
        spy = subprocess.Popen(["xprop", "-spy", "-id", wid, "_NET_WM_STATE"], stdout=subprocess.PIPE, text=True)
        try:
            pump(0.2)
            click(x, y, repeat=2, settle=1.0)
            wait_for(lambda: normal_and_shown(wid), "%s back from maximise" % what)
            pump(0.3)
        finally:
            spy.terminate()
        seen = spy.communicate(timeout=20)[0]
        expect("MAXIMIZED" in seen, "the double click on the title bar did not maximise %s: %s" % (what, seen))


@check
def the_browser_can_be_resized_and_has_no_control_box(demo):
    Screen("browser-under-the-window-manager")
    props = allowed_actions(demo.wid)
    expect("_NET_WM_ACTION_RESIZE" in props, "the browser cannot be resized: %s" % props)
    minimise_and_maximise_do_not_stay(demo.wid, "the browser")


@check
def the_new_document_dialog_has_a_fixed_border_and_no_task_bar_button(demo):
    demo.close()
    dialog = Demo("--new", window="New Document")
    try:
        Screen("new-document-under-the-window-manager")
        props = allowed_actions(dialog.wid)
        expect("_NET_WM_ACTION_RESIZE" not in props, "the dialog can be resized: %s" % props)
        expect("MAXIMIZE" not in props, "the dialog offers maximise: %s" % props)
        expect("_NET_WM_STATE_SKIP_TASKBAR" in props, "the dialog is shown in the task bar: %s" % props)
        minimise_and_maximise_do_not_stay(dialog.wid, "the dialog", maximise=False)
        # The dialog's own X window leaves its owner's controls as they were:
        # drawn by the owner's window, not each made a native window.
        owner = subprocess.run(["xdotool", "search", "--all", "--pid", str(dialog.proc.pid), "--name",
                                "^Open Document$"], capture_output=True, text=True, timeout=20).stdout.split()
        expect(owner, "no Open Document window under the dialog")
        tree = subprocess.run(["xwininfo", "-tree", "-id", owner[0]], capture_output=True, text=True,
                              timeout=20).stdout
        expect("0 children" in tree, "the owner's controls became windows: %s" % tree)
    finally:
        dialog.close()


# ---- under a second window manager (xfwm4, which honours the Motif hints)

WM_CHECKS = []


def wm_check(fn):
    WM_CHECKS.append(fn)
    return fn


def geometry(wid):
    info = subprocess.run(["xwininfo", "-id", wid], capture_output=True, text=True, timeout=20).stdout
    g = dict(line.strip().split(":", 1) for line in info.splitlines() if line.count(":") == 1)
    return (int(g["Absolute upper-left X"]), int(g["Absolute upper-left Y"]), int(g["Width"]), int(g["Height"]))


@wm_check
def xfwm4_frames_the_windows_as_declared(demo):
    props = allowed_actions(demo.wid)
    expect("_NET_WM_ACTION_RESIZE" in props, "the browser cannot be resized: %s" % props)
    expect("MAXIMIZE" not in props and "MINIMIZE" not in props,
           "the browser, which declares no control box, offers %s" % props)
    demo.close()
    dialog = Demo("--new", window="New Document")
    try:
        Screen("new-document-under-xfwm4")
        props = allowed_actions(dialog.wid)
        for action in ("RESIZE", "MAXIMIZE", "MINIMIZE"):
            expect("_NET_WM_ACTION_" + action not in props, "the dialog offers %s: %s" % (action, props))
        expect("_NET_WM_STATE_SKIP_TASKBAR" in props, "the dialog is in the task bar: %s" % props)
        owner = subprocess.run(["xdotool", "search", "--all", "--pid", str(dialog.proc.pid), "--name",
                                "^Open Document$"], capture_output=True, text=True, timeout=20).stdout.split()
        expect(owner, "no Open Document window under the dialog")
        ox, oy, ow, oh = geometry(owner[0])
        dx, dy, dw, dh = geometry(dialog.wid)
        off = (abs((dx + dw / 2) - (ox + ow / 2)), abs((dy + dh / 2) - (oy + oh / 2)))
        expect(max(off) <= 40, "the dialog is not centred on its owner: %s off" % (off,))
    finally:
        dialog.close()


# ---- under Wayland (weston's headless backend, the accessibility bus)

WAYLAND_CHECKS = []
WAYLAND_ENV = {}  # the weston socket of this run


def wayland_check(fn):
    WAYLAND_CHECKS.append(fn)
    return fn


def press(acc):
    action = acc.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("press", "click", "Press"):
            return action.doAction(i)
    return action.doAction(0)


def read_png(path):
    """(width, height, rows of RGB bytes) of an 8-bit RGB or RGBA PNG."""
    import struct
    import zlib
    with open(path, "rb") as f:
        data = f.read()
    pos, packed = 8, b""
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        pos += 12 + n
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            expect(depth == 8 and colour in (2, 6), "a PNG of depth %d, colour type %d" % (depth, colour))
            bpp = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            packed += body
    raw = zlib.decompress(packed)
    stride = width * bpp
    rows, prev, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line) if bpp == 3 else bytes(v for j, v in enumerate(line) if j % 4 != 3))
        prev = line
    return width, height, rows


def weston_windows():
    """title -> (x, y, width, height) of each top-level window weston shows."""
    text = subprocess.run(["weston-debug", "scene-graph"], capture_output=True, text=True, timeout=20,
                          env=dict(os.environ, **WAYLAND_ENV)).stdout
    found = {}
    for m in re.finditer(r"top-level window '([^']*)' of [^\n]*\n\s*position: \((-?\d+), (-?\d+)\) -> "
                         r"\((-?\d+), (-?\d+)\)", text):
        x0, y0, x1, y1 = map(int, m.groups()[1:])
        found[m.group(1)] = (x0, y0, x1 - x0, y1 - y0)
    return found


def weston_screenshot():
    shots = os.path.join(WORK, "shots")
    os.makedirs(shots, exist_ok=True)
    for old in os.listdir(shots):
        os.remove(os.path.join(shots, old))
    subprocess.run(["weston-screenshooter"], cwd=shots, check=True, timeout=20, env=dict(os.environ, **WAYLAND_ENV))
    name = os.listdir(shots)[0]
    os.replace(os.path.join(shots, name), os.path.join(OUT, "wayland-new-document.png"))
    return read_png(os.path.join(OUT, "wayland-new-document.png"))


def title_ink(rows, box):
    """The columns of the title bar's top rows (the bar is the window's
    first 20 pixels) drawn in another colour than the bar's own, as runs
    (first, last), relative to the window's left edge."""
    x, y, w, _ = box
    bar = [rows[y + dy][x * 3:(x + w) * 3] for dy in range(2, 18)]
    ground = bar[0][6:9]  # left of the title, below the edge
    inked = [any(r[i * 3:i * 3 + 3] != ground for r in bar) for i in range(w)]
    runs, start = [], None
    for i, ink in enumerate(inked + [False]):
        if ink and start is None:
            start = i
        elif not ink and start is not None:
            runs.append((start, i - 1))
            start = None
    return runs


@wayland_check
def wayland_the_window_and_the_dialog_work(demo):
    x11 = subprocess.run(["xdotool", "search", "--pid", str(demo.proc.pid)], capture_output=True, text=True,
                         timeout=20).stdout.split()
    expect(not x11, "the demo opened X windows, not Wayland ones: %s" % x11)
    t = demo.table().queryTable()
    expect(t.nRows == 19 and t.nColumns == 5, "the table has %d rows, %d columns" % (t.nRows, t.nColumns))
    press(demo.button("Cancel"))
    # The demo ends once its store's reader has let go, which a loaded
    # machine can take seconds over.
    pressed = time.monotonic()
    wait_for(lambda: not demo.running(), "Cancel to close the window", 20)
    if time.monotonic() - pressed > 3:
        print("      wayland | the demo took %.1f s to end after Cancel" % (time.monotonic() - pressed))
    dialog = Demo("--new", window="New Document", env=demo.env)
    try:
        names = [a.name for a in descendants(dialog.window) if a.getRole() == pyatspi.ROLE_PUSH_BUTTON]
        expect("OK" in names and "Cancel" in names, "the dialog's buttons are %s" % names)
        # The frame as declared: one title, whole and centred, and no
        # buttons beside it (Qt's own decorations put three there and cut
        # the title at the first).
        windows = wait_for(lambda: (lambda w: w if "New Document" in w and "Open Document" in w else None)(
            weston_windows()), "weston to show both windows")
        box, owner = windows["New Document"], windows["Open Document"]
        width, height, rows = weston_screenshot()
        runs = title_ink(rows, box)
        expect(runs, "nothing drawn in the dialog's title bar %s" % (box,))
        first, last = runs[0][0], runs[-1][1]
        expect(last - first < box[2] // 2, "the dialog's title bar draws more than a title: %s" % runs)
        expect(abs(first - (box[2] - 1 - last)) <= 4, "the dialog's title is not whole and centred: %s in %d px" %
               (runs, box[2]))
        # Where it opens is weston's to choose (a client can only name the
        # dialog's parent): said, not checked.
        off = (box[0] + box[2] / 2 - owner[0] - owner[2] / 2, box[1] + box[3] / 2 - owner[1] - owner[3] / 2)
        print("      wayland | dialog %s over its owner %s: centres %+d, %+d px apart (weston's choice)" %
              (box, owner, off[0], off[1]))
        press(dialog.need(pyatspi.ROLE_PUSH_BUTTON, "Cancel"))
        # The dialog goes; its owner, the browser, stays.
        wait_for(lambda: dialog.find_in(dialog.app, pyatspi.ROLE_DIALOG, "New Document") is None,
                 "Cancel to close the dialog")
        expect(dialog.find_in(dialog.app, pyatspi.ROLE_DIALOG, "Open Document") is not None,
               "the browser went with the dialog")
    finally:
        dialog.close()


def run_checks(checks, only, failed, make_demo, prefix=""):
    for fn in checks:
        name = fn.__name__
        if only and name not in only:
            continue
        demo = None
        t0 = time.monotonic()
        try:
            demo = make_demo()
            fn(demo)
            if name in EXPECTED_FAIL:
                print("XPASS %s (%.1f s)" % (name, time.monotonic() - t0))
            else:
                print("ok    %s (%.1f s)" % (name, time.monotonic() - t0))
        except Exception as e:
            reason = str(e) if isinstance(e, Failure) else traceback.format_exc()
            try:
                Screen("failed-" + name)
            except Exception:
                pass
            if name in EXPECTED_FAIL:
                print("XFAIL %s: %s (%s)" % (name, reason, EXPECTED_FAIL[name]))
            else:
                print("FAIL  %s: %s (%.1f s)" % (name, reason, time.monotonic() - t0))
                failed.append(name)
        finally:
            if demo:
                demo.close()
        sys.stdout.flush()


def stop(p):
    if p.poll() is None:
        p.terminate()
        try:
            p.wait(5)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()



def stop_all(processes):
    """Ends what a run started, the latest first; one that does not end within
    5 s is killed."""
    for p in reversed(processes):
        p.terminate()
    for p in processes:
        try:
            p.wait(5)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()

def main():
    started = []

    def start(*args):
        log = open(os.path.join(OUT, os.path.basename(args[0]) + ".log"), "w")
        p = subprocess.Popen(list(args), stdout=log, stderr=subprocess.STDOUT)
        started.append(p)
        return p

    only = sys.argv[1:]
    failed = []
    try:
        openbox = start("openbox", "--sm-disable")
        start(LAUNCHER, "--launch-immediately")
        pump(1.0)
        if not only or any(name.startswith("a_screen_reader") for name in only):
            Orca.start()
            started.append(Orca.proc)
        run_checks(CHECKS, only, failed, Demo)
        # The window manager's checks again under xfwm4.
        if not only or any(fn.__name__ in only for fn in WM_CHECKS):
            stop(openbox)
            xfwm4 = start("xfwm4", "--compositor=off", "--sm-client-disable")
            pump(1.0)
            run_checks(WM_CHECKS, only, failed, Demo)
            stop(xfwm4)
        # Wayland: weston with its headless backend, on its own socket.
        if not only or any(fn.__name__ in only for fn in WAYLAND_CHECKS):
            socket = "qn-wayland-%d" % os.getpid()
            # pixman: a renderer that can take screenshots; --debug: the
            # screenshooter and the scene graph, for this run's own socket.
            start("weston", "--backend=headless-backend.so", "--use-pixman", "--debug", "--socket=" + socket,
                  "--idle-time=0", "--width=1280", "--height=1024")
            wait_for(lambda: os.path.exists(os.path.join(os.environ["XDG_RUNTIME_DIR"], socket)),
                     "weston's socket", 20)
            env = {"QT_QPA_PLATFORM": "wayland", "WAYLAND_DISPLAY": socket}
            WAYLAND_ENV["WAYLAND_DISPLAY"] = socket

            def wayland_demo():
                d = Demo(env=env)
                d.env = env
                return d
            run_checks(WAYLAND_CHECKS, only, failed, wayland_demo)
    finally:
        stop_all(started)
    if failed:
        print("window-e2e: %d check(s) failed: %s" % (len(failed), ", ".join(failed)))
        return 1
    print("window-e2e: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
