"""The Python host module against the real in-process server: the module is
named by QN_DOCMANAGER_MODULE; every window runs on the test user's headless
platform, so no display is needed."""

import os
import shutil
import subprocess
import sys
import threading
import warnings

import pytest

import docmanager
from docmanager import CTRL, RIGHT_BUTTON, DocManagerError, EventId, MenuCommand

PLANT = """<?xml version="1.0"?>
<Workgroup>
  <DocumentSet Name="Pumps" ServerReference="S1">
    <Document Name="Pump A" ServerReference="D10" Status="1" Privileges="387" DiagramClass="PFD" Parent="S1"/>
    <Document Name="Pump B" ServerReference="D11" Status="3" Privileges="387" DiagramClass="PFD" Parent="S1"/>
  </DocumentSet>
  <Document Name="Overview" ServerReference="D1" Status="1" Privileges="15" DiagramClass="PFD"/>
  <Document Name="Layout" ServerReference="D2" Status="2" Privileges="387" DiagramClass="PID"/>
</Workgroup>"""
TEMPLATES = '<Templates><Template Name="PFD"/><Template Name="PID"/></Templates>'
NO = 7


def _error_of(call):
    try:
        call()
    except DocManagerError as e:
        return e
    return None


@pytest.fixture(scope="module")
def module():
    return docmanager.Module()


@pytest.fixture
def reports(module):
    logs = []
    module.set_error_service(logs.append, lambda line: None)
    yield logs
    module.set_error_service(None)
    # Everything of the test has been let go: nothing keeps the module busy.
    assert module.can_unload()


@pytest.fixture
def session(module, reports):
    """A test user and the manager it drives, loaded with the plant."""
    user = module.test_user()
    manager = module.doc_manager()
    manager.set_name("Plant")
    manager.set_allow_all_document_statii(True)
    manager.drawing_templates(TEMPLATES)
    manager.load_workgroup(PLANT)
    yield user, manager
    manager.close()
    user.close()


def test_the_user_browses_and_each_command_reaches_the_python_sink(session):
    user, manager = session
    seen = {}

    def play(form):
        if form == "frmDocNew":
            # In a set of PFD documents the diagram class is fixed.
            user.type("txtName", "Pump curve")
            with pytest.raises(DocManagerError, match="cbDiagram is disabled"):
                user.choose("cbDiagram", "PID")
            user.click("cmdOK")
            return
        seen["rows"] = user.rows()
        seen["level"] = user.level
        user.look_in("#S1")
        seen["set rows"] = [row.key for row in user.rows()]
        # Ctrl adds a row to the selection; Open then works on the selection.
        user.click_row("#D10#1")
        user.click_row("#D11#3", CTRL)
        seen["selected"] = [row.key for row in user.rows() if row.selected]
        seen["commands"] = user.commands()
        assert user.enabled("cmdPrint")
        user.double_click_row("#D10#1")
        # The context menu: the entry is chosen before the right click.
        user.next_menu_choice(MenuCommand.DocPrint)
        user.click_row("#D11#3", 0, RIGHT_BUTTON)
        user.tool("NewDocument")
        user.click("cmdCancel")

    user.on_shown(play)
    manager.connect(lambda event: None)
    manager.display()

    assert [r.text for r in seen["rows"]] == ["Pumps", "Layout", "Overview"]
    assert seen["level"] == "Plant"
    assert seen["set rows"] == ["#D10#1", "#D11#3"]
    assert seen["selected"] == ["#D10#1", "#D11#3"]
    # Two documents selected: they may be printed together, not opened or renamed.
    commands = seen["commands"]
    assert (commands["cmdOpen"], commands[MenuCommand.DocRename], commands["cmdPrint"]) == (False, False, True)
    # A Current and a Checked one share no step; they may still be deleted together.
    assert commands[MenuCommand.DocDelete]
    assert not any(commands[c] for c in (MenuCommand.DocSubmit, MenuCommand.DocIssue, MenuCommand.DocWithdraw))
    assert commands["tool:UpOneLevel"]
    assert [e.id for e in manager.events] == [EventId.OpenDocument, EventId.PrintDocument,
                                              EventId.CreateDocument, EventId.Cancel]
    assert 'ServerReference="D10"' in manager.events[0].xml
    created = manager.events[2].xml
    assert 'Name="Pump curve"' in created and 'DiagramClass="PFD"' in created and 'Parent="S1"' in created
    assert manager.events[3].xml is None


def test_the_user_fills_the_new_document_dialog_field_by_field(session):
    user, manager = session
    seen = {}

    def fill(dialogs_before):
        if dialogs_before == 0:
            # Given up with Cancel: nothing reaches the host.
            user.fill_new_document(name="Thrown away", press="cmdCancel")
            return
        seen["proposed"] = user.new_document_fields()
        seen["sets"] = user.entries("cbHierarchy")
        seen["diagrams"] = user.entries("cbDiagram")
        with pytest.raises(DocManagerError, match="no entry"):
            user.choose("cbHierarchy", "#S9")
        with pytest.raises(DocManagerError, match="no control"):
            user.value("txtNothing")
        user.fill_new_document(name="Cooling loop", set_key="#S1", diagram="PID", press=None)
        seen["filled"] = user.new_document_fields()
        seen["commands"] = user.commands()
        user.click("cmdOK")

    def play(form):
        if form == "frmDocNew":
            fill(seen.setdefault("dialogs", 0))
            seen["dialogs"] += 1
            return
        user.tool("NewDocument")
        user.tool("NewDocument")

    user.on_shown(play)
    manager.connect(lambda event: None)
    manager.display()

    assert seen["dialogs"] == 2
    # At the workgroup level the dialog proposes a free name there.
    proposed = seen["proposed"]
    assert proposed.set_key == "Plant" and proposed.diagram == "PFD" and proposed.diagram_enabled
    assert proposed.name
    assert seen["sets"][0] == "Plant\tPlant" and "#S1\tPumps" in seen["sets"]
    assert seen["diagrams"] == ["PFD", "PID"]
    assert seen["filled"] == docmanager.NewDocumentFields("Cooling loop", "#S1", "", "PID", True)
    commands = seen["commands"]
    assert commands["cmdOK"] and commands["cmdCancel"] and commands["txtName"]
    assert [e.id for e in manager.events] == [EventId.CreateDocument]
    created = manager.events[0].xml
    assert 'Name="Cooling loop"' in created and 'DiagramClass="PID"' in created and 'Parent="S1"' in created


def test_a_message_box_takes_the_queued_answer_and_the_records_show_it(session):
    user, manager = session

    def play(form):
        user.next_answer(NO)
        user.next_menu_choice("mnuDocDelete")
        user.click_row("#D2#2", 0, RIGHT_BUTTON)
        # A rename typed in place becomes ModifyDocument.
        user.click_row("#D2#2")
        user.start_rename("#D2#2")
        user.end_rename("Layout 2")

    user.on_shown(play)
    manager.connect({"ModifyDocument": lambda event: None})
    manager.display()
    records = user.records()
    box = [r for r in records if "Confirm Delete" in r]
    assert len(box) == 1 and box[0].endswith("\t7"), records
    assert [e.id for e in manager.events] == [EventId.ModifyDocument]
    assert 'Name="Layout 2"' in manager.events[0].xml


def test_what_a_user_could_not_do_and_a_failed_call_raise_the_components_error(module, session):
    user, manager = session
    errors = []

    def play(form):
        for action in (lambda: user.click_row("#D99#1"), lambda: user.tool("NoSuchTool"),
                       lambda: user.key("f13")):
            with pytest.raises(DocManagerError) as caught:
                action()
            errors.append(caught.value)

    user.on_shown(play)
    manager.display()
    assert [e.number for e in errors] == [5, 5, 5]
    assert "#D99#1" in errors[0].description and errors[0].source == "QNTestUser"
    # Outside a modal run there is no form to act on.
    with pytest.raises(DocManagerError, match="no form is shown"):
        user.click("cmdOpen")

    manager.unload_form()
    with pytest.raises(DocManagerError) as caught:
        _ = manager.allow_create
    assert caught.value.number == 91 and caught.value.result == docmanager._binary.E_EXCEPTION
    # Another thread is refused before anything runs.
    outcome = []
    worker = threading.Thread(target=lambda: outcome.append(_error_of(lambda: manager.current_filter)))
    worker.start()
    worker.join()
    assert outcome[0].result == docmanager._binary._code(0x8001010E)
    # Refused by the interface before anything runs: the wrong kind of value.
    with pytest.raises(DocManagerError) as caught:
        manager.invoke("Refresh", docmanager._binary.INVOKE_METHOD, "not a document")
    assert caught.value.number == 13


def test_a_handler_may_replace_the_argument_and_a_failing_one_is_reported(session, reports):
    user, manager = session
    user.on_shown(lambda form: user.double_click_row("#D1#1"))
    seen_by_second = []

    def first(event):
        return '<Document Name="Replaced"/>'

    def second(event):
        seen_by_second.append(event.xml)
        raise RuntimeError("the store is locked")

    manager.connect({"OpenDocument": first})
    manager.connect({"OpenDocument": second})
    with pytest.raises(RuntimeError, match="the store is locked"):
        manager.display()
    assert seen_by_second == ['<Document Name="Replaced"/>']
    failed = [r for r in reports if r.procedure == "__QNDocManager.OpenDocument"]
    assert len(failed) == 1
    assert failed[0].description == "the store is locked" and failed[0].source == "RuntimeError"


def test_messages_pass_as_text_or_documents_and_selection_comes_back(module, session):
    user, manager = session
    doc = module.xml_document(PLANT.replace("Overview", "Overview (doc)"))
    manager.load_workgroup(doc)
    # An object property is set by reference, to an object or to none.
    manager.set_workspace(doc)
    manager.set_workspace(None)
    selections = []

    def play(form):
        user.click_row("#D1#1")
        selections.append(manager.current_selection_xml)

    user.on_shown(play)
    manager.display()
    assert 'ServerReference="D1"' in selections[0] and "Overview (doc)" in selections[0]
    with pytest.raises(DocManagerError):
        module.xml_document("<not closed")


def test_objects_are_created_through_the_registry_by_progid_and_guid(module, tmp_path):
    registry = str(tmp_path / "registry")
    module.register(registry)
    try:
        user = docmanager.create(docmanager.PROGID_TEST_USER, registry)
        manager = docmanager.create(str(docmanager.CLSID_DOCMANAGER), registry)
        assert isinstance(user, docmanager.TestUser) and isinstance(manager, docmanager.DocManager)
        user.on_shown(lambda form: user.click("cmdCancel"))
        manager.connect(lambda event: None)
        manager.set_name("Plant")
        manager.load_workgroup(PLANT)
        manager.display()
        assert [e.id for e in manager.events] == [EventId.Cancel]
        manager.close()
        user.close()
        with pytest.raises(docmanager.RegistryError):
            docmanager.create("No.Such.Class", registry)
        fifo = str(tmp_path / "fifo")
        os.mkfifo(fifo)
        with pytest.raises(docmanager.RegistryError, match="not a regular file"):
            docmanager.create(docmanager.PROGID_DOCMANAGER, fifo)
        # A module that is no longer the registered file is not loaded.
        copy = str(tmp_path / "copy.so")
        shutil.copy(module.path, copy)
        with open(registry) as f:
            text = f.read()
        with open(registry, "w") as f:
            f.write(text.replace(os.path.realpath(module.path), copy))
        with pytest.raises(docmanager.RegistryError, match="not the one registered"):
            docmanager.create(docmanager.PROGID_DOCMANAGER, registry)
    finally:
        module.unregister(registry)


def test_a_manager_made_before_the_test_user_is_played_at_its_next_display(module, reports):
    previous = module.set_window_platform(docmanager.WINDOWS_NONE)
    try:
        manager = module.doc_manager()
        manager.set_name("Plant")
        manager.load_workgroup(PLANT)
        user = module.test_user()
        shown = []
        user.on_shown(lambda form: (shown.append(form), user.click("cmdCancel")))
        manager.connect(lambda event: None)
        manager.display()
        assert shown == ["frmDocManager"] and [e.id for e in manager.events] == [EventId.Cancel]
        # Without a test user the window is back on the platform it was made
        # for, which has no user: it closes at once.
        user.close()
        manager.display()
        assert shown == ["frmDocManager"] and len(manager.events) == 1
        manager.close()
    finally:
        module.set_window_platform(previous)


@pytest.mark.parametrize("error", [RuntimeError("the store is locked"), SystemExit(3), KeyboardInterrupt()],
                         ids=["RuntimeError", "SystemExit", "KeyboardInterrupt"])
@pytest.mark.parametrize("where", ["handler", "on_shown", "dialog"])
def test_what_a_callable_raises_ends_display_and_is_raised_again(session, reports, error, where):
    user, manager = session
    after = []

    def fail(*_):
        raise error

    def play(form):
        if form == "frmDocNew":
            fail()
        if where == "on_shown":
            fail()
        user.tool("NewDocument") if where == "dialog" else user.double_click_row("#D1#1")
        # The failure unloaded the window under the user's feet.
        after.append(user.form_name)

    playing = user.on_shown(play)
    manager.connect({"OpenDocument": fail if where == "handler" else (lambda event: None)})
    with pytest.raises(type(error)) as raised:
        manager.display()
    assert raised.value is error
    # The window was unloaded, and is gone until the next display.
    assert after == ([] if where == "on_shown" else ["frmDocManager"])
    with pytest.raises(DocManagerError) as gone:
        _ = manager.allow_create
    assert gone.value.number == 91
    assert [e.id for e in manager.events] == ([EventId.OpenDocument] if where == "handler" else [])
    # The failure is not raised again by the next display.
    playing.disconnect()
    user.on_shown(lambda form: None)
    manager.display()


def test_an_event_name_that_is_no_event_is_refused_at_connect(session):
    user, manager = session
    with pytest.raises(docmanager.UnknownEventError, match="did you mean OpenDocument") as refused:
        manager.connect({"OpenDocumnet": lambda event: None})
    assert isinstance(refused.value, DocManagerError) and isinstance(refused.value, ValueError)
    with pytest.raises(TypeError):
        manager.connect({"OpenDocument": "not callable"})
    # EventIds are names too.
    user.on_shown(lambda form: user.double_click_row("#D1#1"))
    opened = []
    manager.connect({EventId.OpenDocument: lambda event: opened.append(event.name) or manager.unload_form()})
    manager.display()
    assert opened == ["OpenDocument"]


def test_a_call_from_another_thread_is_refused_as_such(session):
    user, manager = session
    # Never looked up yet: the refusal comes from the name lookup itself.
    docmanager.DocManager._ids.pop("LoadWorkgroup", None)
    outcome = []

    def call():
        try:
            manager.load_workgroup(PLANT)
        except DocManagerError as e:
            outcome.append(e)

    worker = threading.Thread(target=call)
    worker.start()
    worker.join()
    assert isinstance(outcome[0], docmanager.WrongThreadError)
    assert "thread other than the one that created it" in str(outcome[0])
    manager.load_workgroup(PLANT)


def test_the_server_is_found_in_the_registry_then_beside_the_package(module, tmp_path, monkeypatch):
    monkeypatch.delenv("QN_DOCMANAGER_MODULE")
    monkeypatch.setenv("XDG_CONFIG_HOME", str(tmp_path))
    module.register()
    try:
        assert docmanager.find_server() == os.path.realpath(module.path)
    finally:
        module.unregister()
    from docmanager import _installed, _location

    beside = os.path.relpath(module.path, os.path.dirname(_location.__file__))
    monkeypatch.setattr(_installed, "SERVER_FROM_PACKAGE", beside)
    assert os.path.samefile(docmanager.find_server(), module.path)
    monkeypatch.setattr(_installed, "SERVER_FROM_PACKAGE", None)
    if not any(os.path.isfile(p) for p in _location._usual_places()):
        with pytest.raises(docmanager.ServerNotFoundError, match="no class registered as QN380DocManager.QNDocManager"):
            docmanager.find_server()


@pytest.mark.parametrize("order, warned", [
    (["name", "load"], None),
    (["load", "name"], "loaded without a name"),
    (["load"], "loaded without a name"),
    (["name"], "before load_workgroup"),
    (["name", "load", "refresh"], None),
])
def test_a_call_order_that_shows_an_empty_window_is_warned_of(module, reports, order, warned):
    user = module.test_user()
    manager = module.doc_manager()
    levels = []
    user.on_shown(lambda form: levels.append(user.level))
    calls = {"name": lambda: manager.set_name("Plant"), "load": lambda: manager.load_workgroup(PLANT),
             "refresh": lambda: manager.refresh(PLANT)}
    for step in order:
        calls[step]()
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        manager.display()
    messages = [str(w.message) for w in caught if issubclass(w.category, docmanager.CallOrderWarning)]
    if warned is None:
        assert messages == [] and levels == ["Plant"]
    else:
        # The window was indeed empty: no level chosen.
        assert len(messages) == 1 and warned in messages[0] and levels == [""]
    manager.close()
    user.close()


def test_a_host_that_exits_with_its_objects_open_exits_cleanly(module):
    # The server outlives the interpreter: an error service or a sink still
    # installed at exit must not be called back into a Python that is gone.
    script = (
        "import docmanager\n"
        "module = docmanager.Module()\n"
        "module.set_error_service(lambda entry: None, lambda line: None)\n"
        "user = module.test_user()\n"
        "manager = module.doc_manager()\n"
        "manager.connect(lambda event: None)\n"
        "user.on_shown(lambda form: None)\n"
        "manager.set_name('Plant')\n"
        "manager.load_workgroup('<Workgroup/>')\n"
        "manager.display()\n"
        "print('exiting')\n"
    )
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    assert done.stdout == "exiting\n"
