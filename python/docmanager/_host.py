"""The document manager as a Python host sees it: the module, QNDocManager,
the XML document object, the test user, the registry and the error service.

Every object belongs to the thread that created it (the module refuses calls
from any other). Dispatch ids are looked up by name once per interface and
then called by id.
"""

from __future__ import annotations

import ctypes
import enum
import os
from ctypes import POINTER, byref, c_int32, c_uint32, c_void_p
from dataclasses import dataclass
from typing import Any, Callable, Dict, List, Mapping, Optional, Union

from . import _binary as b

CLSID_DOCMANAGER = b.Guid.parse("BF673A2F-3B6A-4497-9203-E24D95315728")
CLSID_TEST_USER = b.Guid.parse("5E0F7C21-8B3D-4F6A-9C12-6D4B2A90E137")
IID_DOCMANAGER_EVENTS = b.Guid.parse("CECD09C7-F9FF-499E-8AC2-33AB81197BDD")
IID_TEST_USER_EVENTS = b.Guid.parse("5E0F7C23-8B3D-4F6A-9C12-6D4B2A90E137")
IID_XML_DOCUMENT = b.Guid.parse("6B1C3F52-0E7A-4C1D-9A41-2F8D5510C37E")
PROGID_DOCMANAGER = "QN380DocManager.QNDocManager"
PROGID_TEST_USER = "QN380DocManager.QNTestUser"

# Window platforms (QNSetWindowPlatform).
WINDOWS_DEFAULT = 0
WINDOWS_INSTALLED = 1
WINDOWS_NONE = 2

# Test user modifiers and buttons.
SHIFT = 1
CTRL = 2
LEFT_BUTTON = 1
RIGHT_BUTTON = 2


class EventId(enum.IntEnum):
    """The dispatch ids of QNDocManager's events."""

    CreateDocumentSet = 1
    ModifyDocumentSet = 2
    DeleteDocumentSet = 3
    CreateDocument = 4
    ModifyDocument = 5
    DeleteDocument = 6
    OpenDocument = 7
    SubmitDocument = 8
    CheckDocument = 9
    IssueDocument = 10
    WithdrawDocument = 11
    PrintDocument = 12
    PublishDocument = 13
    Cancel = 14


class DocManagerError(Exception):
    """A failed call: the error's number, source and description, and the
    result code the call returned."""

    def __init__(self, number: int, source: str, description: str, result: int) -> None:
        super().__init__("%s (error %d, from %s)" % (description, number, source or "?"))
        self.number = number
        self.source = source
        self.description = description
        self.result = result


@dataclass(frozen=True)
class Event:
    """One event of QNDocManager: its id and name, and the XML text of the
    set or document it concerns (None for Cancel)."""

    id: EventId
    name: str
    xml: Optional[str]


@dataclass(frozen=True)
class Row:
    key: str
    text: str
    selected: bool


@dataclass(frozen=True)
class NewDocumentFields:
    """What the New Document dialog shows: the name typed, the key of the
    set chosen, the case and the diagram class, and whether the diagram
    class may be changed."""

    name: str
    set_key: str
    case: str
    diagram: str
    diagram_enabled: bool


@dataclass(frozen=True)
class LogEntry:
    """One error report the component made to the host's error service."""

    source: str
    description: str
    help_file: str
    help_context: int
    number: int
    procedure: str
    style: int
    value: int
    flag: bool


class Module:
    """The loaded module QN380DocumentManager.so. path defaults to the
    environment variable QN_DOCMANAGER_MODULE. The module stays loaded for
    the life of the process."""

    def __init__(self, path: Optional[str] = None) -> None:
        path = path or os.environ.get("QN_DOCMANAGER_MODULE")
        if not path:
            raise ValueError("no module given, and QN_DOCMANAGER_MODULE is not set")
        self.path = path
        self.cdll = ctypes.CDLL(path)
        self.lib = b.Library(self.cdll)
        c = self.cdll
        self._get_class_object = c.DllGetClassObject
        self._get_class_object.restype = c_int32
        self._get_class_object.argtypes = [POINTER(b.Guid), POINTER(b.Guid), POINTER(c_void_p)]
        for name in ("DllCanUnloadNow", "DllRegisterServer", "DllUnregisterServer"):
            getattr(c, name).restype = c_int32
            getattr(c, name).argtypes = []
        c.QNSetRegistryFile.restype = c_int32
        c.QNSetRegistryFile.argtypes = [ctypes.c_char_p]
        c.QNSetWindowPlatform.restype = c_int32
        c.QNSetWindowPlatform.argtypes = [c_int32]
        c.QNSetErrorService.restype = c_int32
        c.QNSetErrorService.argtypes = [c_void_p]
        c.QNSetTrace.restype = None
        c.QNSetTrace.argtypes = [c_int32]
        c.qn_xml_document_create.restype = c_int32
        c.qn_xml_document_create.argtypes = [POINTER(c_void_p)]
        self._error_service: Optional[b.Callbacks] = None
        # What test users' on_shown callables raised during a Display.
        self.play_failures: List[BaseException] = []

    # ---- Objects

    def create(self, clsid: b.Guid) -> int:
        """A new object of the class, as a dispatch pointer the caller owns."""
        factory = c_void_p()
        r = self._get_class_object(byref(clsid), byref(b.IID_CLASS_FACTORY), byref(factory))
        if r < 0 or not factory.value:
            raise DocManagerError(r, "DllGetClassObject", "the module has no class %s" % clsid, r)
        out = c_void_p()
        table = b.vtbl(factory.value, b.ClassFactoryVtbl)
        r = table.create_instance(factory.value, None, byref(b.IID_DISPATCH), byref(out))
        b.release(factory.value)
        if r < 0 or not out.value:
            raise DocManagerError(r, "create_instance", "the class factory refused to create %s" % clsid, r)
        return out.value

    def doc_manager(self) -> "DocManager":
        return DocManager(self, self.create(CLSID_DOCMANAGER))

    def test_user(self) -> "TestUser":
        """While it lives, every display() runs on its headless platform."""
        return TestUser(self, self.create(CLSID_TEST_USER))

    def xml_document(self, text: Optional[str] = None) -> "XmlDocument":
        out = c_void_p()
        r = self.cdll.qn_xml_document_create(byref(out))
        if r < 0:
            raise DocManagerError(r, "qn_xml_document_create", "no XML document", r)
        doc = XmlDocument(self, out.value)
        if text is not None and not doc.load_xml(text):
            raise DocManagerError(5, "QNXmlDocument", "the text does not parse: " + doc.parse_error, b.E_FAIL)
        return doc

    # ---- Module settings

    def can_unload(self) -> bool:
        return self.cdll.DllCanUnloadNow() == b.OK

    def set_window_platform(self, choice: int) -> int:
        return self.cdll.QNSetWindowPlatform(choice)

    def set_trace(self, on: Optional[bool]) -> None:
        """Trace lines of the default error service: on, off, or (None) as
        QN_DOCMANAGER_TRACE says."""
        self.cdll.QNSetTrace(-1 if on is None else int(bool(on)))

    def register(self, registry: Optional[str] = None) -> None:
        self._registry_call("DllRegisterServer", registry)

    def unregister(self, registry: Optional[str] = None) -> None:
        self._registry_call("DllUnregisterServer", registry)

    def _registry_call(self, name: str, registry: Optional[str]) -> None:
        self.cdll.QNSetRegistryFile(registry.encode() if registry else None)
        try:
            r = getattr(self.cdll, name)()
        finally:
            self.cdll.QNSetRegistryFile(None)
        if r < 0:
            raise DocManagerError(r, name, "%s failed (0x%08X)" % (name, r & 0xFFFFFFFF), r)

    def set_error_service(self, log: Optional[Callable[[LogEntry], None]],
                          trace: Optional[Callable[[str], None]] = None) -> None:
        """Every error report (log) and trace line (trace) of the component
        goes to these callables; set_error_service(None) puts back the
        component's own service. A callable that raises makes the
        component's call fail with that error."""
        if log is None:
            self.cdll.QNSetErrorService(None)
            self._error_service = None
            return
        lib = self.lib

        def on_invoke(member: int, kind: int, values: List[Any], result: Any, exception: Any) -> int:
            try:
                got = [_read(self, v) for v in values]
                if member == 1:
                    log(LogEntry(str(got[0]), str(got[1]), str(got[2]), int(got[3]), int(got[4]), str(got[5]),
                                 int(got[6]), int(got[7]), bool(got[8])))
                elif trace is not None:
                    trace(str(got[0]))
                return b.OK
            except Exception as e:  # noqa: BLE001 - goes back to the component as the host's error
                return _fill_exception(lib, exception, e)

        service = b.Callbacks([], {"Log": 1, "Trace": 2}, on_invoke)
        r = self.cdll.QNSetErrorService(service.pointer)
        if r < 0:
            raise DocManagerError(r, "QNSetErrorService", "the error service was refused", r)
        self._error_service = service


def create(class_name: str, registry: Optional[str] = None) -> Union["DocManager", "TestUser"]:
    """An object created through the registry, by ProgID or class GUID: the
    registry names the module, which is loaded only when it is still the
    file that was registered (same size and time)."""
    from ._registry import find_module

    path, clsid = find_module(class_name, registry)
    module = Module(path)
    if clsid == CLSID_TEST_USER:
        return TestUser(module, module.create(clsid))
    if clsid == CLSID_DOCMANAGER:
        return DocManager(module, module.create(clsid))
    raise DocManagerError(b.E_CLASS_NOT_AVAILABLE, "registry", "no Python face for class %s" % clsid,
                          b.E_CLASS_NOT_AVAILABLE)


# ---- Values


class _Nothing:
    """An object argument that is no object (None leaves an argument off)."""

    def __repr__(self) -> str:
        return "NOTHING"


NOTHING = _Nothing()

Plain = Union[None, _Nothing, bool, int, float, str, "Dispatch"]


def _fill_exception(lib: b.Library, exception: Any, error: BaseException) -> int:
    if exception:
        record = exception.contents
        number = getattr(error, "number", None)
        record.number = number if isinstance(number, int) else 1000
        record.source = lib.new_text(type(error).__name__)
        record.description = lib.new_text(str(error))
        record.help_file = None
        record.help_context = 0
        record.result = b.E_EXCEPTION
    return b.E_EXCEPTION


def _value(module: Module, v: Plain) -> b.Value:
    """v as a new value (owning its text or reference)."""
    out = b.Value()
    if v is None:
        out.kind = b.KIND_ERROR
        out.u.error = b.E_PARAM_NOT_FOUND  # left off: an optional argument's default
    elif v is NOTHING:
        out.kind = b.KIND_OBJECT
        out.u.object = None
    elif isinstance(v, bool):
        out.kind = b.KIND_BOOL
        out.u.boolean = b.TRUE if v else b.FALSE
    elif isinstance(v, int):
        out.kind = b.KIND_I4
        out.u.i4 = v
    elif isinstance(v, float):
        out.kind = b.KIND_R8
        out.u.r8 = v
    elif isinstance(v, str):
        out.kind = b.KIND_TEXT
        out.u.text = module.lib.new_text(v)
    elif isinstance(v, Dispatch):
        out.kind = b.KIND_OBJECT
        b.add_ref(v.pointer)
        out.u.object = v.pointer
    else:
        raise TypeError("no binary value for %r" % (v,))
    return out


def _read(module: Module, v: b.Value) -> Any:
    """A value (followed when by reference) as Python; objects are wrapped
    with a reference of their own."""
    if v.kind & b.KIND_BYREF:
        if v.kind & ~b.KIND_BYREF == b.KIND_VALUE and v.u.pvalue:
            return _read(module, v.u.pvalue.contents)
        raise TypeError("unexpected by-reference kind %d" % v.kind)
    kind = v.kind
    if kind in (b.KIND_EMPTY, b.KIND_NULL):
        return None
    if kind == b.KIND_BOOL:
        return v.u.boolean != 0
    if kind == b.KIND_I2:
        return v.u.i2
    if kind == b.KIND_I4:
        return v.u.i4
    if kind == b.KIND_R8:
        return v.u.r8
    if kind == b.KIND_TEXT:
        return module.lib.text_of(v.u.text)
    if kind in (b.KIND_OBJECT, b.KIND_UNKNOWN):
        if not v.u.object:
            return None
        b.add_ref(v.u.object)
        doc = b.query(v.u.object, IID_XML_DOCUMENT)
        if doc:
            b.release(v.u.object)
            return XmlDocument(module, doc)
        return Dispatch(module, v.u.object)
    if kind == b.KIND_ERROR:
        return None
    raise TypeError("unexpected value kind %d" % kind)


class Dispatch:
    """An object of the module, called through its dispatch interface. Ids
    are looked up by name once per class and interface."""

    _ids: Dict[str, int]

    def __init_subclass__(cls, **kwargs: Any) -> None:
        super().__init_subclass__(**kwargs)
        cls._ids = {}

    def __init__(self, module: Module, pointer: int) -> None:
        self.module = module
        self.pointer: Optional[int] = pointer
        self._table = b.vtbl(pointer, b.DispatchVtbl)
        self._connections: List["Connection"] = []

    def close(self) -> None:
        """Disconnects its sinks and lets go of the object (also when
        garbage collected)."""
        if self.pointer:
            for connection in self._connections:
                connection.disconnect()
            self._connections = []
            b.release(self.pointer)
            self.pointer = None

    def __del__(self) -> None:
        try:
            self.close()
        except Exception:  # noqa: BLE001 - interpreter shutdown
            pass

    def __enter__(self) -> "Dispatch":
        return self

    def __exit__(self, *exc: Any) -> None:
        self.close()

    def _live(self) -> int:
        if not self.pointer:
            raise ValueError("the object has been closed")
        return self.pointer

    def dispatch_id(self, name: str) -> int:
        ids = type(self)._ids
        found = ids.get(name)
        if found is None:
            data = name.encode("utf-16-le")
            units = (ctypes.c_uint16 * max(1, len(name)))()
            ctypes.memmove(units, data, len(data))
            out = c_int32()
            r = self._table.id_of_name(self._live(), units, len(data) // 2, b.LCID, byref(out))
            if r < 0:
                raise DocManagerError(438, type(self).__name__, "no member %s" % name, r)
            found = ids[name] = out.value
        return found

    def invoke(self, name: str, kind: int, *args: Plain) -> Any:
        """Calls the member by name (its id looked up once); trailing None
        arguments are left off. A failure raises DocManagerError."""
        member = self.dispatch_id(name)
        trimmed = list(args)
        while trimmed and trimmed[-1] is None:
            trimmed.pop()
        n = len(trimmed)
        values = (b.Value * max(1, n))()
        try:
            for i, a in enumerate(trimmed):
                values[i] = _value(self.module, a)
            call_args = b.Args(values, n)
            result = b.Value()
            record = b.Exception_()
            bad = c_uint32()
            r = self._table.invoke(self._live(), member, b.LCID, kind, byref(call_args), byref(result),
                                   byref(record), byref(bad))
            if r < 0:
                error = DocManagerError(
                    record.number if record.description else r,
                    self.module.lib.text_of(record.source) or type(self).__name__,
                    self.module.lib.text_of(record.description) or "%s failed (0x%08X)" % (name, r & 0xFFFFFFFF),
                    r,
                )
                if record.description or record.source:
                    self.module.lib.exception_clear(byref(record))
                raise error
            try:
                return _read(self.module, result)
            finally:
                self.module.lib.value_clear(byref(result))
        finally:
            for i in range(n):
                self.module.lib.value_clear(byref(values[i]))

    def _get(self, name: str, *args: Plain) -> Any:
        return self.invoke(name, b.INVOKE_GET | b.INVOKE_METHOD, *args)

    def _put(self, name: str, value: Plain) -> None:
        self.invoke(name, b.INVOKE_PUT, value)

    def _method(self, name: str, *args: Plain) -> Any:
        return self.invoke(name, b.INVOKE_METHOD, *args)

    def _connect(self, events: b.Guid, names: Dict[str, int],
                 on_invoke: Callable[[int, int, List[Any], Any, Any], int]) -> "Connection":
        container = b.query(self._live(), b.IID_CONNECTION_POINT_CONTAINER)
        if not container:
            raise DocManagerError(b.E_NO_INTERFACE, type(self).__name__, "the object raises no events",
                                  b.E_NO_INTERFACE)
        point = c_void_p()
        r = b.vtbl(container, b.ContainerVtbl).find_connection_point(container, byref(events), byref(point))
        b.release(container)
        if r < 0:
            raise DocManagerError(r, type(self).__name__, "no connection point for %s" % events, r)
        sink = b.Callbacks([events], names, on_invoke)
        cookie = c_uint32()
        r = b.vtbl(point.value, b.ConnectionPointVtbl).advise(point.value, sink.pointer, byref(cookie))
        if r < 0:
            b.release(point.value)
            raise DocManagerError(r, type(self).__name__, "the sink was refused", r)
        connection = Connection(point.value, cookie.value, sink)
        self._connections.append(connection)
        return connection


class Connection:
    """An advised sink; disconnect() (or closing its object) ends it."""

    def __init__(self, point: int, cookie: int, sink: b.Callbacks) -> None:
        self._point: Optional[int] = point
        self._cookie = cookie
        self.sink = sink

    def disconnect(self) -> None:
        if self._point:
            b.vtbl(self._point, b.ConnectionPointVtbl).unadvise(self._point, self._cookie)
            b.release(self._point)
            self._point = None


class XmlDocument(Dispatch):
    """The platform's XML document (QNXmlDocument)."""

    @property
    def xml(self) -> str:
        return self._get("xml")

    def load_xml(self, text: str) -> bool:
        return bool(self._method("loadXML", text))

    @property
    def parse_error(self) -> str:
        return self._get("parseError")


Handler = Callable[[Event], Any]
Message = Union[str, XmlDocument]


class DocManager(Dispatch):
    """QNDocManager. Every event raised is kept in events, in order, and
    given to the connected handlers."""

    def __init__(self, module: Module, pointer: int) -> None:
        super().__init__(module, pointer)
        self.events: List[Event] = []

    def connect(self, handlers: Union[Handler, Mapping[str, Handler]]) -> Connection:
        """A sink of Python callables: one for every event, or a mapping from
        event names to callables. A callable gets the Event; what it returns,
        when not None (a text or an XmlDocument), replaces the event's
        argument for the sinks after it and the component. An exception it
        raises fails the event call, which the component reports to its
        error service."""
        module = self.module
        lib = module.lib

        def on_invoke(member: int, kind: int, values: List[Any], result: Any, exception: Any) -> int:
            try:
                event_id = EventId(member)
                xml = None
                if values:
                    got = _read(module, values[0])
                    if isinstance(got, Dispatch):
                        with got:
                            xml = got.xml if isinstance(got, XmlDocument) else None
                    elif got is not None:
                        xml = str(got)
                event = Event(event_id, event_id.name, xml)
                self.events.append(event)
                handler = handlers.get(event_id.name) if isinstance(handlers, Mapping) else handlers
                answer = handler(event) if handler else None
                if answer is not None and values and values[0].kind == (b.KIND_VALUE | b.KIND_BYREF):
                    inner = values[0].u.pvalue
                    fresh = _value(module, answer)
                    lib.value_clear(inner)
                    inner.contents.kind = fresh.kind
                    inner.contents.u.bits = fresh.u.bits
                return b.OK
            except Exception as e:  # noqa: BLE001 - reported by the component
                return _fill_exception(lib, exception, e)

        names = {e.name: int(e) for e in EventId}
        return self._connect(IID_DOCMANAGER_EVENTS, names, on_invoke)


    # Properties
    @property
    def current_filter(self) -> str:
        return self._get("CurrentFilter")

    @property
    def doc_name_filter(self) -> str:
        return self._get("DocNameFilter")

    @property
    def doc_status_filter(self) -> str:
        return self._get("DocStatusFilter")

    @property
    def current_selection_xml(self) -> Optional[str]:
        got = self._get("CurrentSelectionXML")
        if isinstance(got, XmlDocument):
            with got:
                return got.xml
        return got

    @current_selection_xml.setter
    def current_selection_xml(self, value: Message) -> None:
        self._put("CurrentSelectionXML", value)

    @property
    def allow_create(self) -> bool:
        return self._get("AllowCreate")

    @allow_create.setter
    def allow_create(self, allow: bool) -> None:
        self._put("AllowCreate", bool(allow))

    def set_allow_all_document_statii(self, allow: bool) -> None:
        self._put("AllowAllDocumentStatii", bool(allow))

    def set_name(self, name: str) -> None:
        self._put("Name", name)

    def set_workspace(self, workspace: Optional[Dispatch]) -> None:
        """The host's workspace object (None: none), given to the case
        catalog when the New Document dialog fills its case box."""
        self.invoke("WorkSpace", b.INVOKE_PUTREF, NOTHING if workspace is None else workspace)

    # Methods
    def drawing_templates(self, templates: Message) -> None:
        doc = self.module.xml_document(templates) if isinstance(templates, str) else templates
        self._method("DrawingTemplates", doc)

    def load_workgroup(self, message: Message) -> None:
        self._method("LoadWorkgroup", message)

    def refresh(self, message: Optional[Message]) -> None:
        doc = self.module.xml_document(message) if isinstance(message, str) else message
        if doc is None:
            raise DocManagerError(91, "QNDocManager", "Refresh needs a document", b.E_POINTER)
        self._method("Refresh", doc)

    def display(self, new_document: bool = False) -> None:
        """Returns when the window has gone. What a test user's on_shown
        callable raised during the call is raised here again (the first of
        them), so a failed check inside it fails the test."""
        failures = self.module.play_failures
        failures.clear()
        self._method("Display", bool(new_document))
        if failures:
            first = failures[0]
            failures.clear()
            raise first

    def unload_form(self) -> None:
        self._method("UnloadForm")


class TestUser(Dispatch):
    """The test user (qn_test_user.h): while it lives, every display() runs
    on its headless platform. Act inside on_shown's callable, which runs
    each time a form is shown modally and gets the form's name."""

    def on_shown(self, play: Callable[[str], None]) -> Connection:
        lib = self.module.lib
        module = self.module

        def on_invoke(member: int, kind: int, values: List[Any], result: Any, exception: Any) -> int:
            try:
                play(str(_read(module, values[0])))
                return b.OK
            except Exception as e:  # noqa: BLE001 - reported by the component, raised again by display
                module.play_failures.append(e)
                return _fill_exception(lib, exception, e)

        return self._connect(IID_TEST_USER_EVENTS, {"Shown": 1}, on_invoke)


    @property
    def form_name(self) -> str:
        return self._get("FormName")

    def look_in(self, key: str) -> None:
        self._method("LookIn", key)

    def click_row(self, key: str, modifiers: int = 0, button: int = LEFT_BUTTON) -> None:
        self._method("ClickRow", key, modifiers, button)

    def double_click_row(self, key: str) -> None:
        self._method("DoubleClickRow", key)

    def click_empty(self, button: int = LEFT_BUTTON) -> None:
        self._method("ClickEmpty", button)

    def click(self, name: str) -> None:
        self._method("Click", name)

    def tool(self, key: str) -> None:
        self._method("Tool", key)

    def next_menu_choice(self, entry: str) -> None:
        """"" dismisses the next pop-up menu."""
        self._method("NextMenuChoice", entry)

    def next_answer(self, answer: int) -> None:
        self._method("NextAnswer", answer)

    def start_rename(self, key: str) -> None:
        self._method("StartRename", key)

    def end_rename(self, text: str) -> None:
        self._method("EndRename", text)

    def cancel_rename(self) -> None:
        self._method("CancelRename")

    def type(self, name: str, text: str) -> None:
        self._method("Type", name, text)

    def choose(self, name: str, entry: str) -> None:
        self._method("Choose", name, entry)

    def key(self, name: str) -> None:
        self._method("Key", name)

    def value(self, name: str) -> str:
        """What a field of the top form shows (an image combo: its key)."""
        return self._get("Value", name)

    def entries(self, name: str) -> List[str]:
        """A drop-down list's entries; an image combo's as "KEY\\tTEXT"."""
        return self._get("Entries", name).splitlines()

    def new_document_fields(self) -> NewDocumentFields:
        """The New Document dialog's fields, read while it is shown."""
        return NewDocumentFields(self.value("txtName"), self.value("cbHierarchy"), self.value("cbCase"),
                                 self.value("cbDiagram"), self.enabled("cbDiagram"))

    def fill_new_document(self, name: Optional[str] = None, set_key: Optional[str] = None,
                          case: Optional[str] = None, diagram: Optional[str] = None,
                          press: Optional[str] = "cmdOK") -> None:
        """Fills the New Document dialog as a user does: the set (by key)
        first, since choosing it fills the others, then the case, the diagram
        class and the name, each only when given; then presses press ("cmdOK", "cmdCancel", or None to
        leave the dialog shown)."""
        if set_key is not None:
            self.choose("cbHierarchy", set_key)
        if case is not None:
            self.choose("cbCase", case)
        if diagram is not None:
            self.choose("cbDiagram", diagram)
        if name is not None:
            self.type("txtName", name)
        if press is not None:
            self.click(press)

    def rows(self) -> List[Row]:
        count = self._get("RowCount")
        return [Row(self._get("RowKey", i), self._get("RowText", i), self._get("RowSelected", i))
                for i in range(1, count + 1)]

    @property
    def level(self) -> str:
        return self._get("Level")

    def commands(self) -> Dict[str, bool]:
        text = self._get("Commands")
        return {name: on == "1" for name, _, on in (line.partition("=") for line in text.splitlines())}

    def enabled(self, name: str) -> bool:
        return self._get("Enabled", name)

    def records(self) -> List[str]:
        return [self._get("Record", i) for i in range(1, self._get("RecordCount") + 1)]
