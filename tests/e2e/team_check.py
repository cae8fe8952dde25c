"""The demo's window on a team store whose row a colleague holds: run by
scripts/window-e2e-team (scripts/window-e2e's display, session bus and
environment, beside a throw-away PostgreSQL cluster: QN_TEST_PG,
QN_TEST_PG_SUPERUSER). The helpers are window_check.py's.

A rename of the held row waits on the server; meanwhile the window must
stay painted (a resize is drawn) and keep answering (the accessibility
tree, served by its event loop, answers at once), and the keys typed are
kept; at the lock's time limit a box names who holds the row, and the
window carries on.
"""

import os
import subprocess
import sys
import time
import traceback

import window_check as w

PG = os.environ.get("QN_TEST_PG", "")
SUPER = os.environ.get("QN_TEST_PG_SUPERUSER", "")


def psql(sql, db="postgres"):
    subprocess.run(["psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "%s dbname=%s user=%s" % (PG, db, SUPER), "-c", sql],
                   check=True, capture_output=True, timeout=30)


def make_store():
    for sql in ["CREATE ROLE team_author LOGIN", "CREATE DATABASE qn_e2e", "CREATE ROLE docmanager_owner_qn_e2e NOLOGIN",
                "GRANT docmanager_owner_qn_e2e TO team_author", "ALTER DATABASE qn_e2e OWNER TO team_author"]:
        psql(sql)
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    subprocess.run([w.DEMO, "--store", "%s dbname=qn_e2e user=team_author" % PG, "--create-store", "--grant",
                    "team_author", "author"], check=True, capture_output=True, env=env, timeout=60)


def text_of(acc):
    try:
        return acc.queryText().getText(0, -1)
    except Exception:
        return acc.name or ""


def box_saying(demo, part):
    for acc in w.descendants(w.pyatspi.Registry.getDesktop(0), skip_tables=True):
        try:
            if acc.getRole() in (w.pyatspi.ROLE_LABEL, w.pyatspi.ROLE_TEXT) and part in text_of(acc):
                return acc
        except Exception:
            pass
    return None


def answers_at_once(demo):
    t0 = time.monotonic()
    rows = demo.table().queryTable().nRows
    return rows > 0 and time.monotonic() - t0 < 1.0


def a_held_row_keeps_the_window_busy_painted_and_answering_then_names_the_holder(demo):
    row = w.first_document_row(demo)
    name = demo.cell(row, 0).name
    holder = subprocess.Popen(["psql", "-X", "-q", "%s dbname=qn_e2e user=%s application_name=colleague" % (PG, SUPER)],
                              stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, text=True)
    try:
        holder.stdin.write("BEGIN; SELECT 1 FROM docmanager.documents WHERE name = '%s' FOR UPDATE;\n" % name)
        holder.stdin.flush()
        time.sleep(1.0)
        w.select_row(demo, row)
        w.keys("F2", settle=0.6)
        w.wait_for(demo.editor_open, "the name editor after F2")
        w.type_text("Renamed while held")
        w.keys("Return", settle=0.1)
        started = time.monotonic()
        w.pump(1.0)
        # Waiting: the box has not come yet, the window answers and paints.
        w.expect(box_saying(demo, "holds") is None, "the request did not wait for the held row")
        w.expect(answers_at_once(demo), "the window did not answer while its request waited")
        x, y, width, height = (int(v) for v in w.extents(demo.window))
        w.xdo("windowsize", demo.wid, width + 120, height)
        w.pump(0.8)
        grown = w.Screen("team-waiting").region((x + width + 20, y + height // 2, 60, 20), margin=0)
        w.expect(len(set(grown)) > 1 or grown[:3] != b"\x00\x00\x00",
                 "the window did not paint the area a resize gave it while its request waited")
        w.xdo("windowsize", demo.wid, width, height)
        box = w.wait_for(lambda: box_saying(demo, "holds"), "a box naming who holds the row", 15)
        said = text_of(box)
        w.expect("%s (server process " % SUPER in said and "colleague) holds" in said and "Nothing was changed" in said,
                 "the box does not name the holder: %r" % said)
        w.expect(time.monotonic() - started > 2.0, "the box came before the lock's time limit")
        w.expect(demo.running(), "the demo ended")
        w.keys("Return", settle=0.6)
        w.expect(demo.running() and answers_at_once(demo), "the window did not carry on after the box")
    finally:
        holder.stdin.write("ROLLBACK;\n")
        holder.stdin.close()
        holder.wait(10)


def main():
    if not PG:
        print("team-check: no PostgreSQL cluster (run through scripts/window-e2e-team): skipped")
        return 0
    started = []
    for args in (["openbox", "--sm-disable"], [w.LAUNCHER, "--launch-immediately"]):
        log = open(os.path.join(w.OUT, os.path.basename(args[0]) + ".log"), "w")
        started.append(subprocess.Popen(args, stdout=log, stderr=subprocess.STDOUT))
    code = 0
    try:
        w.pump(1.0)
        make_store()
        fn = a_held_row_keeps_the_window_busy_painted_and_answering_then_names_the_holder
        demo = None
        t0 = time.monotonic()
        try:
            demo = w.Demo("--store", "%s dbname=qn_e2e user=team_author" % PG)
            fn(demo)
            print("ok    %s (%.1f s)" % (fn.__name__, time.monotonic() - t0))
        except Exception as e:
            reason = str(e) if isinstance(e, w.Failure) else traceback.format_exc()
            try:
                w.Screen("failed-" + fn.__name__)
            except Exception:
                pass
            print("FAIL  %s: %s" % (fn.__name__, reason))
            code = 1
        finally:
            if demo:
                demo.close()
    finally:
        w.stop_all(started)
    print("team-check: %s" % ("all checks passed" if code == 0 else "a check failed"))
    return code


if __name__ == "__main__":
    sys.exit(main())
