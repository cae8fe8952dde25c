"""The document manager as a Python host sees it: the module, QNDocManager,
the XML document object, the test user, the registry and the error service.

Every object belongs to the thread that created it (the module refuses calls
from any other, and WrongThreadError says so). Dispatch ids are looked up by
name once per interface and then called by id.
"""

from __future__ import annotations

import atexit
import ctypes
import difflib
import enum
import os
import threading
import warnings
import weakref
from ctypes import POINTER, byref, c_int32, c_uint32, c_void_p
from dataclasses import dataclass
from typing import Any, Callable, Dict, Final, List, Mapping, Optional, TypeVar, Union

from . import _binary as b
from ._errors import DocManagerError, WrongThreadError
from ._location import find_server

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
    """The dispatch ids of QNDocManager's events; the names are the names
    connect() takes.

    >>> EventId.PrintDocument, EventId["Cancel"].value
    (<EventId.PrintDocument: 12>, 14)
    """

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


class Status(enum.IntEnum):
    """The statuses a document's Status attribute carries, as decimal text;
    the window shows any other number as Current.

    >>> Status(int("3")).name, "%d" % Status.Issued
    ('Checked', '4')
    """

    Current = 1
    Submitted = 2
    Checked = 3
    Issued = 4


class MenuCommand:
    """The command entries of the document and document-set context menus,
    by the command each runs: the entry names next_menu_choice() takes and
    commands() and enabled() report.

    >>> MenuCommand.DocChecked
    'mnuDocChecked'
    """

    DocOpen: Final = "mnuDocOpen"
    DocPublish: Final = "mnuDocPublish"
    DocPrint: Final = "mnuDocPrint"
    DocDelete: Final = "mnuDocDelete"
    DocRename: Final = "mnuDocRename"
    DocSubmit: Final = "mnuDocSubmit"
    DocChecked: Final = "mnuDocChecked"
    DocIssue: Final = "mnuDocIssue"
    DocWithdraw: Final = "mnuDocWithdraw"
    DocSetOpen: Final = "mnuDocSetOpen"
    DocSetPrint: Final = "mnuDocSetPrint"
    DocSetDelete: Final = "mnuDocSetDelete"
    DocSetRename: Final = "mnuDocSetRename"


class UnknownEventError(DocManagerError, ValueError):
    """connect() was given a name that is no event of QNDocManager."""

    def __init__(self, name: object) -> None:
        close = difflib.get_close_matches(str(name), [e.name for e in EventId], 1)
        hint = " (did you mean %s?)" % close[0] if close else ""
        super().__init__(438, "DocManager.connect", "no event %r%s; the events are %s"
                         % (name, hint, ", ".join(e.name for e in EventId)), b.E_UNKNOWN_NAME)


class CallOrderWarning(UserWarning):
    """display() was called in an order that shows the window empty: before
    load_workgroup(), or with a workgroup loaded before set_name() (the
    name is taken at each load, and without it no level is shown until the
    user picks one)."""


@dataclass(frozen=True)
class Event:
    """One event of QNDocManager: its id and name, and the XML text of the
    set, document or selection it concerns (None for Cancel)."""

    id: EventId
    name: str
    xml: Optional[str]


@dataclass(frozen=True)
class Row:
    """A row of the window's list as the test user reads it: its key
    ("#D10#1" for a document, "#S1" for a set), its text and whether it is
    selected."""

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


# The modules loaded, by the canonical path of their file.
_loaded: Dict[str, "Module"] = {}


def _code_text(r: int) -> str:
    return "0x%08X" % (r & 0xFFFFFFFF)


class Module:
    """The loaded module QN380DocumentManager.so. path defaults to what
    find_server() finds: $QN_DOCMANAGER_MODULE, the registered server, or
    the one installed with this package. The module stays loaded for the
    life of the process; at exit the objects made through this Module that
    are still open are closed and the error service is put back, before
    Python goes away.

    A file is loaded once: Module() of a path already loaded (the same
    file) gives the same Module.

    >>> module = Module()
    >>> module.path == find_server(), Module(module.path) is module
    (True, True)
    """

    def __new__(cls, path: Optional[str] = None) -> "Module":
        path = path or find_server()
        key = os.path.realpath(path)
        loaded = _loaded.get(key)
        if loaded is None:
            loaded = _loaded[key] = super().__new__(cls)
            loaded._load(path)
        return loaded

    def _load(self, path: str) -> None:
        #: The module's path, as loaded.
        self.path = path
        #: The module's exports, as ctypes loaded them.
        self.cdll = ctypes.CDLL(self.path)
        #: The module's text and value helpers.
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
        # The managers whose display() is running, innermost last, and the
        # first exception a Python callable raised while they ran.
        self._displaying: List[DocManager] = []
        self._failure: Optional[BaseException] = None
        self._objects: "weakref.WeakSet[Dispatch]" = weakref.WeakSet()
        atexit.register(self._at_exit)

    def _at_exit(self) -> None:
        # The module outlives the interpreter: nothing of it may call back
        # into Python once Python is gone.
        for obj in list(self._objects):
            try:
                obj.close()
            except DocManagerError:
                pass
        if self._error_service is not None:
            self.set_error_service(None)

    def _track(self, obj: "Dispatch") -> None:
        self._objects.add(obj)

    def _failed(self, error: BaseException) -> None:
        """A Python callable raised error while the component called it:
        the innermost running display() is ended and raises it again."""
        if not self._displaying:
            return
        if self._failure is None:
            self._failure = error
        try:
            self._displaying[-1].unload_form()
        except DocManagerError:
            pass  # the window is already gone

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
        if r == b.E_WRONG_THREAD:
            raise WrongThreadError("create_instance")
        if r < 0 or not out.value:
            raise DocManagerError(r, "create_instance", "the class factory refused to create %s" % clsid, r)
        return int(out.value)

    def doc_manager(self) -> "DocManager":
        """A new QNDocManager."""
        return DocManager(self, self.create(CLSID_DOCMANAGER))

    def test_user(self) -> "TestUser":
        """A new test user: while it lives, every display() runs on its
        headless platform. Create it before the managers it plays."""
        return TestUser(self, self.create(CLSID_TEST_USER))

    def xml_document(self, text: Optional[str] = None) -> "XmlDocument":
        """A new XML document, holding text when given (DocManagerError
        when the text does not parse).

        >>> Module().xml_document('<Templates><Template Name="PFD"/></Templates>').xml.strip()
        '<Templates><Template Name="PFD"/></Templates>'
        """
        out = c_void_p()
        r = self.cdll.qn_xml_document_create(byref(out))
        if r < 0 or not out.value:
            raise DocManagerError(r, "qn_xml_document_create", "no XML document", r)
        doc = XmlDocument(self, int(out.value))
        if text is not None and not doc.load_xml(text):
            error = doc.parse_error
            doc.close()
            raise DocManagerError(5, "QNXmlDocument", "the text does not parse: " + error, b.E_FAIL)
        return doc

    # ---- Module settings

    def can_unload(self) -> bool:
        """Whether no object of the module is alive and no host object is
        held (DllCanUnloadNow)."""
        return bool(self.cdll.DllCanUnloadNow() == b.OK)

    def set_window_platform(self, choice: int) -> int:
        """Where the windows of managers created from now on run
        (WINDOWS_DEFAULT, WINDOWS_INSTALLED or WINDOWS_NONE); returns the
        previous choice."""
        return int(self.cdll.QNSetWindowPlatform(choice))

    def set_trace(self, on: Optional[bool]) -> None:
        """Trace lines of the default error service: on, off, or (None) as
        QN_DOCMANAGER_TRACE says."""
        self.cdll.QNSetTrace(-1 if on is None else int(bool(on)))

    def register(self, registry: Optional[str] = None) -> None:
        """Registers the module's classes in the registry file (default:
        the user's registry)."""
        self._registry_call("DllRegisterServer", registry)

    def unregister(self, registry: Optional[str] = None) -> None:
        """Removes the module's classes from the registry file."""
        self._registry_call("DllUnregisterServer", registry)

    def _registry_call(self, name: str, registry: Optional[str]) -> None:
        self.cdll.QNSetRegistryFile(registry.encode() if registry else None)
        try:
            r = int(getattr(self.cdll, name)())
        finally:
            self.cdll.QNSetRegistryFile(None)
        if r < 0:
            raise DocManagerError(r, name, "%s failed (%s)" % (name, _code_text(r)), r)

    def set_error_service(self, log: Optional[Callable[[LogEntry], None]],
                          trace: Optional[Callable[[str], None]] = None) -> None:
        """Every error report (log) and trace line (trace) of the component
        goes to these callables; set_error_service(None) puts back the
        component's own service. An exception a callable raises makes the
        component's call fail with that error; SystemExit and
        KeyboardInterrupt also end a running display(), which raises them
        again."""
        if log is None:
            self.cdll.QNSetErrorService(None)
            self._error_service = None
            return
        lib = self.lib
        report = log

        def on_invoke(member: int, kind: int, values: List[Any], result: Any, exception: Any) -> int:
            try:
                got = [_read(self, v) for v in values]
                if member == 1:
                    report(LogEntry(str(got[0]), str(got[1]), str(got[2]), int(got[3]), int(got[4]), str(got[5]),
                                 int(got[6]), int(got[7]), bool(got[8])))
                elif trace is not None:
                    trace(str(got[0]))
                return b.OK
            except Exception as e:  # noqa: BLE001 - goes back to the component as the host's error
                return _fill_exception(lib, exception, e)
            except BaseException as e:  # noqa: BLE001 - cannot cross the module; raised again by display()
                self._failed(e)
                return _fill_exception(lib, exception, e)

        service = b.Callbacks([], {"Log": 1, "Trace": 2}, on_invoke)
        r = self.cdll.QNSetErrorService(service.pointer)
        if r == b.E_WRONG_THREAD:
            raise WrongThreadError("QNSetErrorService")
        if r < 0:
            raise DocManagerError(r, "QNSetErrorService", "the error service was refused", r)
        self._error_service = service


def create(class_name: str, registry: Optional[str] = None) -> Union["DocManager", "TestUser"]:
    """An object created through the registry, by ProgID or class GUID: the
    registry names the module, which is loaded only when it is still the
    file that was registered (same size and time). RegistryError when the
    registry does not name one."""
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


#: An object argument that is no object (None leaves an argument off).
NOTHING = _Nothing()

Plain = Union[None, _Nothing, bool, int, float, str, "Dispatch"]


def _fill_exception(lib: b.Library, exception: Any, error: BaseException) -> int:
    if exception:
        record = exception.contents
        number = getattr(error, "number", None)
        record.number = number if isinstance(number, int) else 1000
        record.source = lib.new_text(type(error).__name__)
        record.description = lib.new_text(str(error) or type(error).__name__)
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
    elif isinstance(v, _Nothing):
        out.kind = b.KIND_OBJECT
        out.u.object = None
    elif isinstance(v, bool):
        out.kind = b.KIND_BOOL
        out.u.boolean = b.BOOL_TRUE if v else b.BOOL_FALSE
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
        pointer = v._live()
        out.kind = b.KIND_OBJECT
        b.add_ref(pointer)
        out.u.object = pointer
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


_D = TypeVar("_D", bound="Dispatch")


class Dispatch:
    """An object of the module, called through its dispatch interface. Ids
    are looked up by name once per class and interface. Close it with
    close() or a with block; the garbage collector closes it too."""

    _ids: Dict[str, int] = {}

    def __init_subclass__(cls, **kwargs: Any) -> None:
        super().__init_subclass__(**kwargs)
        cls._ids = {}

    def __init__(self, module: Module, pointer: int) -> None:
        #: The module the object comes from.
        self.module = module
        #: The interface pointer, None once closed.
        self.pointer: Optional[int] = pointer
        self._table = b.vtbl(pointer, b.DispatchVtbl)
        self._connections: List[Connection] = []
        module._track(self)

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

    def __enter__(self: _D) -> _D:
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    def _live(self) -> int:
        if not self.pointer:
            raise DocManagerError(91, type(self).__name__, "the object has been closed", b.E_POINTER)
        return self.pointer

    def dispatch_id(self, name: str) -> int:
        """The dispatch id of the member called name (looked up once)."""
        ids = type(self)._ids
        found = ids.get(name)
        if found is None:
            data = name.encode("utf-16-le", "surrogatepass")
            units = (ctypes.c_uint16 * max(1, len(data) // 2))()
            ctypes.memmove(units, data, len(data))
            out = c_int32()
            r = self._table.id_of_name(self._live(), units, len(data) // 2, b.LCID, byref(out))
            if r == b.E_WRONG_THREAD:
                raise WrongThreadError(type(self).__name__)
            if r == b.E_UNKNOWN_NAME:
                raise DocManagerError(438, type(self).__name__, "no member %s" % name, r)
            if r < 0:
                raise DocManagerError(r, type(self).__name__, "looking up %s failed (%s)" % (name, _code_text(r)), r)
            found = ids[name] = int(out.value)
        return found

    def invoke(self, name: str, kind: int, *args: Plain) -> Any:
        """Calls the member by name (its id looked up once); trailing None
        arguments are left off. A failure raises DocManagerError
        (WrongThreadError from another thread)."""
        member = self.dispatch_id(name)
        trimmed = list(args)
        while trimmed and trimmed[-1] is None:
            trimmed.pop()
        n = len(trimmed)
        values = (b.Value * max(1, n))()
        lib = self.module.lib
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
                source = lib.text_of(record.source) or type(self).__name__
                description = lib.text_of(record.description) or "%s failed (%s)" % (name, _code_text(r))
                number = record.number if record.description else r
                if record.description or record.source:
                    lib.exception_clear(byref(record))
                if r == b.E_WRONG_THREAD:
                    raise WrongThreadError(source, description)
                raise DocManagerError(number, source, description, r)
            try:
                return _read(self.module, result)
            finally:
                lib.value_clear(byref(result))
        finally:
            for i in range(n):
                lib.value_clear(byref(values[i]))

    def _get(self, name: str, *args: Plain) -> Any:
        return self.invoke(name, b.INVOKE_GET | b.INVOKE_METHOD, *args)

    def _text(self, name: str, *args: Plain) -> str:
        return str(self._get(name, *args))

    def _flag(self, name: str, *args: Plain) -> bool:
        return bool(self._get(name, *args))

    def _put(self, name: str, value: Plain) -> None:
        self.invoke(name, b.INVOKE_PUT, value)

    def _method(self, name: str, *args: Plain) -> Any:
        return self.invoke(name, b.INVOKE_METHOD, *args)

    def _connect(self, events: b.Guid, names: Dict[str, int],
                 on_invoke: Callable[[int, int, List[Any], Any, Any], int]) -> Connection:
        container = b.query(self._live(), b.IID_CONNECTION_POINT_CONTAINER)
        if not container:
            raise DocManagerError(b.E_NO_INTERFACE, type(self).__name__, "the object raises no events",
                                  b.E_NO_INTERFACE)
        point = c_void_p()
        r = b.vtbl(container, b.ContainerVtbl).find_connection_point(container, byref(events), byref(point))
        b.release(container)
        if r < 0 or not point.value:
            raise DocManagerError(r, type(self).__name__, "no connection point for %s" % events, r)
        sink = b.Callbacks([events], names, on_invoke)
        cookie = c_uint32()
        r = b.vtbl(point.value, b.ConnectionPointVtbl).advise(point.value, sink.pointer, byref(cookie))
        if r < 0:
            b.release(point.value)
            raise DocManagerError(r, type(self).__name__, "the sink was refused", r)
        connection = Connection(int(point.value), int(cookie.value), sink)
        self._connections.append(connection)
        return connection


class Connection:
    """An advised sink; disconnect() (or closing its object) ends it."""

    def __init__(self, point: int, cookie: int, sink: b.Callbacks) -> None:
        self._point: Optional[int] = point
        self._cookie = cookie
        #: The Python dispatch object the events reach.
        self.sink = sink

    def disconnect(self) -> None:
        """No event reaches the sink from now on."""
        if self._point:
            b.vtbl(self._point, b.ConnectionPointVtbl).unadvise(self._point, self._cookie)
            b.release(self._point)
            self._point = None


class XmlDocument(Dispatch):
    """The platform's XML document (QNXmlDocument).

    >>> doc = Module().xml_document()
    >>> doc.load_xml("<not closed"), bool(doc.parse_error)
    (False, True)
    >>> doc.load_xml("<Workgroup/>"), doc.xml.strip()
    (True, '<Workgroup/>')
    """

    @property
    def xml(self) -> str:
        """The document as text."""
        return self._text("xml")

    def load_xml(self, text: str) -> bool:
        """Replaces the document with text; False (the document left as it
        was) when the text does not parse."""
        return bool(self._method("loadXML", text))

    @property
    def parse_error(self) -> str:
        """Why the last load_xml refused its text."""
        return self._text("parseError")


#: A handler of connect(): gets the Event; may return a replacement argument.
Handler = Callable[["Event"], Any]
#: A message: XML text, or an XmlDocument.
Message = Union[str, XmlDocument]


class DocManager(Dispatch):
    """QNDocManager. Every event raised is kept in events, in order, and
    given to the connected handlers.

    Call order: set_name (the workgroup's name, taken at each
    load_workgroup), set_allow_all_document_statii, drawing_templates (New
    Document needs them), allow_create; then load_workgroup; then display(),
    which returns once the window is unloaded: call unload_form() from a
    handler (OpenDocument, Cancel, ...), since neither Open nor Cancel
    closes the window by itself.
    """

    def __init__(self, module: Module, pointer: int) -> None:
        super().__init__(module, pointer)
        #: Every event raised so far, in order.
        self.events: List[Event] = []
        # What the call order has been, for the warnings of display().
        self._name = ""
        self._loaded = False
        self._loaded_name = ""

    def connect(self, handlers: Union[Handler, Mapping[Union[str, EventId], Handler]]) -> Connection:
        """A sink of Python callables: one for every event, or a mapping from
        event names (or EventIds) to callables; a name that is no event is
        refused with UnknownEventError. A callable gets the Event; what it
        returns, when not None (a text or an XmlDocument), replaces the
        event's argument for the sinks after it and the component.

        An exception a callable raises, SystemExit and KeyboardInterrupt
        included, is reported by the component to its error service as the
        sink's failure, ends the running display() (the window is unloaded)
        and is raised again by display()."""
        table: Optional[Dict[EventId, Handler]] = None
        if isinstance(handlers, Mapping):
            table = {}
            for name, handler in handlers.items():
                if isinstance(name, EventId):
                    table[name] = handler
                elif isinstance(name, str) and name in EventId.__members__:
                    table[EventId[name]] = handler
                else:
                    raise UnknownEventError(name)
                if not callable(handler):
                    raise TypeError("the handler of %s is not callable: %r" % (name, handler))
        elif not callable(handlers):
            raise TypeError("connect takes a callable or a mapping of event names to callables, not %r"
                            % (handlers,))
        single = None if isinstance(handlers, Mapping) else handlers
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
                handler = table.get(event_id) if table is not None else single
                answer = handler(event) if handler else None
                if answer is not None and values and values[0].kind == (b.KIND_VALUE | b.KIND_BYREF):
                    inner = values[0].u.pvalue
                    fresh = _value(module, answer)
                    lib.value_clear(inner)
                    inner.contents.kind = fresh.kind
                    inner.contents.u.bits = fresh.u.bits
                return b.OK
            except BaseException as e:  # noqa: BLE001 - reported by the component, raised again by display()
                module._failed(e)
                return _fill_exception(lib, exception, e)

        names = {e.name: int(e) for e in EventId}
        return self._connect(IID_DOCMANAGER_EVENTS, names, on_invoke)

    # Properties
    @property
    def current_filter(self) -> str:
        """Always the empty text."""
        return self._text("CurrentFilter")

    @property
    def doc_name_filter(self) -> str:
        """The window's name filter (error 91 when no window is held)."""
        return self._text("DocNameFilter")

    @property
    def doc_status_filter(self) -> str:
        """The window's status filter (error 91 when no window is held)."""
        return self._text("DocStatusFilter")

    @property
    def current_selection_xml(self) -> Optional[str]:
        """The selected item as a selection message (None: nothing
        selected); set it to a message to open the item's level and select
        it."""
        got = self._get("CurrentSelectionXML")
        if isinstance(got, XmlDocument):
            with got:
                return got.xml
        return None if got is None else str(got)

    @current_selection_xml.setter
    def current_selection_xml(self, value: Message) -> None:
        self._put("CurrentSelectionXML", value)

    @property
    def allow_create(self) -> bool:
        """Whether the window offers New Document and New Document Set
        (error 91 when no window is held)."""
        return self._flag("AllowCreate")

    @allow_create.setter
    def allow_create(self, allow: bool) -> None:
        self._put("AllowCreate", bool(allow))

    def set_allow_all_document_statii(self, allow: bool) -> None:
        """Whether the status box offers every status (taken at display())."""
        self._put("AllowAllDocumentStatii", bool(allow))

    def set_name(self, name: str) -> None:
        """The workgroup's name: its entry in the Look-in box and its key.
        Taken at each load_workgroup and refresh, so set it before them;
        without it no level is shown until the user chooses one."""
        self._put("Name", name)
        self._name = name

    def set_workspace(self, workspace: Optional[Dispatch]) -> None:
        """The host's workspace object (None: none), given to the case
        catalog when the New Document dialog fills its case box."""
        self.invoke("WorkSpace", b.INVOKE_PUTREF, NOTHING if workspace is None else workspace)

    # Methods
    def drawing_templates(self, templates: Message) -> None:
        """The drawing templates New Document offers, as
        ``<Templates><Template Name="PFD"/>...</Templates>`` (text or an
        XmlDocument); without them the New Document dialog has no diagram
        class to offer."""
        if isinstance(templates, str):
            with self.module.xml_document(templates) as doc:
                self._method("DrawingTemplates", doc)
        else:
            self._method("DrawingTemplates", templates)

    def load_workgroup(self, message: Message) -> None:
        """Builds the workgroup from a workgroup message (text or an
        XmlDocument); a message that does not parse is refused with a
        message box, the workgroup left as it was."""
        self._method("LoadWorkgroup", message)
        self._loaded, self._loaded_name = True, self._name

    def refresh(self, message: Message) -> None:
        """Loads the workgroup again and refreshes the shown window, keeping
        the user's level and selection."""
        if isinstance(message, str):
            with self.module.xml_document(message) as doc:
                self._method("Refresh", doc)
        elif isinstance(message, XmlDocument):
            self._method("Refresh", message)
        else:
            raise DocManagerError(91, "QNDocManager", "Refresh needs a document", b.E_POINTER)
        self._loaded, self._loaded_name = True, self._name

    def display(self, new_document: bool = False) -> None:
        """Shows the window modally (new_document: with the New Document
        dialog over it) and returns when the window has gone. What a handler
        or a test user's on_shown callable raised during the call ends it
        (the window is unloaded) and is raised here again (the first of
        them), so a failed check inside it fails the test.

        A call order that shows the window empty (no load_workgroup yet, or
        the workgroup loaded before set_name) is warned of with a
        CallOrderWarning; the window is shown all the same."""
        if not self._loaded:
            warnings.warn("display() before load_workgroup(): the window has no workgroup to show",
                          CallOrderWarning, stacklevel=2)
        elif not self._loaded_name:
            warnings.warn("the workgroup was loaded without a name (call set_name() before load_workgroup()): "
                          "the window shows no level until the user picks one", CallOrderWarning, stacklevel=2)
        module = self.module
        outermost = not module._displaying
        if outermost:
            module._failure = None
        module._displaying.append(self)
        try:
            self._method("Display", bool(new_document))
        finally:
            module._displaying.pop()
        failure = module._failure
        if failure is not None:
            module._failure = None
            raise failure

    def unload_form(self) -> None:
        """Closes and lets go of the window: a running display() returns.
        The next display() shows a fresh window."""
        self._method("UnloadForm")


class TestUser(Dispatch):
    """The test user (qn_test_user.h): while it lives, every display() runs
    on its headless platform. Act inside on_shown's callable, which runs
    each time a form is shown modally and gets the form's name. Rows are
    keyed "#" + ServerReference + "#" + Status (documents) and "#" +
    ServerReference (sets); the Look-in box's entries by "#" +
    ServerReference, the workgroup's by its name.

    >>> module = Module()
    >>> user = module.test_user()              # first: the manager runs headless
    >>> manager = module.doc_manager()
    >>> manager.set_name("Plant")
    >>> manager.load_workgroup('''<Workgroup>
    ...   <DocumentSet Name="Pumps" ServerReference="S1">
    ...     <Document Name="Pump A" ServerReference="D10" Status="1" Privileges="15" Parent="S1"/>
    ...   </DocumentSet>
    ... </Workgroup>''')
    >>> def play(form):
    ...     print(form, [row.key for row in user.rows()], user.level)
    ...     user.look_in("#S1")
    ...     print([row.text for row in user.rows()], user.level)
    ...     user.double_click_row("#D10#1")
    >>> _ = user.on_shown(play)
    >>> _ = manager.connect({"OpenDocument": lambda event: manager.unload_form()})
    >>> manager.display()
    frmDocManager ['#S1'] Plant
    ['Pump A'] #S1
    >>> [event.name for event in manager.events]
    ['OpenDocument']
    >>> manager.close(); user.close()
    """

    __test__ = False  # not a test class for pytest

    def on_shown(self, play: Callable[[str], None]) -> Connection:
        """play(form name) runs at each modal show; what it raises ends the
        running display(), which raises it again."""
        lib = self.module.lib
        module = self.module

        def on_invoke(member: int, kind: int, values: List[Any], result: Any, exception: Any) -> int:
            try:
                play(str(_read(module, values[0])))
                return b.OK
            except BaseException as e:  # noqa: BLE001 - reported by the component, raised again by display()
                module._failed(e)
                return _fill_exception(lib, exception, e)

        return self._connect(IID_TEST_USER_EVENTS, {"Shown": 1}, on_invoke)

    @property
    def form_name(self) -> str:
        """The name of the form shown on top ("" when none)."""
        return self._text("FormName")

    def look_in(self, key: str) -> None:
        """Chooses the Look-in entry of that key: "#" + a set's
        ServerReference ("#S1"), or the workgroup's name."""
        self._method("LookIn", key)

    def click_row(self, key: str, modifiers: int = 0, button: int = LEFT_BUTTON) -> None:
        """Clicks the row of that key, with SHIFT and CTRL as modifiers; a
        RIGHT_BUTTON click pops up the context menu (choose its entry with
        next_menu_choice first)."""
        self._method("ClickRow", key, modifiers, button)

    def double_click_row(self, key: str) -> None:
        """Double-clicks the row of that key (opens a document, enters a
        set)."""
        self._method("DoubleClickRow", key)

    def click_empty(self, button: int = LEFT_BUTTON) -> None:
        """Clicks the list where there is no row."""
        self._method("ClickEmpty", button)

    def click(self, name: str) -> None:
        """Presses the button of that name (cmdOpen, cmdOK, ...)."""
        self._method("Click", name)

    def tool(self, key: str) -> None:
        """Presses the toolbar button of that key (UpOneLevel, NewDocument,
        Commands, ...)."""
        self._method("Tool", key)

    def next_menu_choice(self, entry: str) -> None:
        """The entry (a MenuCommand: mnuDocOpen, ...) the next pop-up menu
        is answered with; "" dismisses it. Queued, in order."""
        self._method("NextMenuChoice", entry)

    def next_answer(self, answer: int) -> None:
        """The button (1 OK, 2 Cancel, 6 Yes, 7 No, ...) the next message
        box is answered with. Queued, in order."""
        self._method("NextAnswer", answer)

    def start_rename(self, key: str) -> None:
        """Selects the row if needed, clicks its label slowly and waits the
        double-click interval: the name editor is then open."""
        self._method("StartRename", key)

    def end_rename(self, text: str) -> None:
        """Types text in the name editor and presses Enter."""
        self._method("EndRename", text)

    def cancel_rename(self) -> None:
        """Presses Escape in the name editor."""
        self._method("CancelRename")

    def type(self, name: str, text: str) -> None:
        """Sets the text of the text box of that name, or types text ahead
        in the list of that name."""
        self._method("Type", name, text)

    def choose(self, name: str, entry: str) -> None:
        """Chooses an entry of the drop-down list of that name: by its text,
        or in an image combo (cbHierarchy) by its key or text."""
        self._method("Choose", name, entry)

    def key(self, name: str) -> None:
        """Presses a key on the top form: "enter", "escape", "tab",
        "shift+tab" or "alt+f4"."""
        self._method("Key", name)

    def value(self, name: str) -> str:
        """What a field of the top form shows (an image combo: its key)."""
        return self._text("Value", name)

    def entries(self, name: str) -> List[str]:
        """A drop-down list's entries; an image combo's as "KEY\\tTEXT"."""
        return self._text("Entries", name).splitlines()

    def new_document_fields(self) -> NewDocumentFields:
        """The New Document dialog's fields, read while it is shown."""
        return NewDocumentFields(self.value("txtName"), self.value("cbHierarchy"), self.value("cbCase"),
                                 self.value("cbDiagram"), self.enabled("cbDiagram"))

    def fill_new_document(self, name: Optional[str] = None, set_key: Optional[str] = None,
                          case: Optional[str] = None, diagram: Optional[str] = None,
                          press: Optional[str] = "cmdOK") -> None:
        """Fills the New Document dialog as a user does: the set (by key)
        first, since choosing it fills the others, then the case, the diagram
        class and the name, each only when given; then presses press
        ("cmdOK", "cmdCancel", or None to leave the dialog shown)."""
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
        """The list's rows in the order shown."""
        count = int(self._get("RowCount"))
        return [Row(self._text("RowKey", i), self._text("RowText", i), self._flag("RowSelected", i))
                for i in range(1, count + 1)]

    @property
    def level(self) -> str:
        """The key of the Look-in entry chosen ("" when none)."""
        return self._text("Level")

    def commands(self) -> Dict[str, bool]:
        """Every command of the top form and whether it is enabled: on the
        window cmdOpen, cmdPrint, the menu entries (MenuCommand) and
        "tool:KEY"."""
        text = self._text("Commands")
        return {name: on == "1" for name, _, on in (line.partition("=") for line in text.splitlines())}

    def enabled(self, name: str) -> bool:
        """Whether one of commands() is enabled."""
        return self._flag("Enabled", name)

    def records(self) -> List[str]:
        """What the platform showed, in order (message boxes with their
        answers, pop-up menus, modal shows and closes), tab-separated."""
        return [self._text("Record", i) for i in range(1, int(self._get("RecordCount")) + 1)]
