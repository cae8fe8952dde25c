"""The binary object model of the module (qn_binary.h) in ctypes: GUIDs, tagged
values, exception records, the function tables of the interfaces, and a
dispatch object written in Python (for event sinks and the error service).

Nothing here is specific to the document manager; the classes of
``docmanager`` build on it.
"""

from __future__ import annotations

import ctypes
import uuid
from ctypes import (
    CFUNCTYPE,
    POINTER,
    Structure,
    Union,
    c_double,
    c_int16,
    c_int32,
    c_uint8,
    c_uint16,
    c_uint32,
    c_uint64,
    c_void_p,
)
from typing import Any, Callable, Dict, List, Optional

# ---- Result codes

# Result codes. S_FALSE is a success ("done, but no"), not a Boolean.
OK = 0
S_FALSE = 1


def _code(x: int) -> int:
    return x - (1 << 32) if x & 0x80000000 else x


E_NOT_IMPLEMENTED = _code(0x80004001)
E_NO_INTERFACE = _code(0x80004002)
E_POINTER = _code(0x80004003)
E_FAIL = _code(0x80004005)
E_MEMBER_NOT_FOUND = _code(0x80020003)
E_PARAM_NOT_FOUND = _code(0x80020004)
E_TYPE_MISMATCH = _code(0x80020005)
E_UNKNOWN_NAME = _code(0x80020006)
E_EXCEPTION = _code(0x80020009)
E_BAD_PARAM_COUNT = _code(0x8002000E)
E_PARAM_NOT_OPTIONAL = _code(0x8002000F)
E_CLASS_NOT_AVAILABLE = _code(0x80040111)
E_NOT_REGISTERED = _code(0x80040154)
E_WRONG_THREAD = _code(0x8001010E)

# The Boolean of a value of KIND_BOOL: true is -1 (all bits set).
BOOL_TRUE = -1
BOOL_FALSE = 0

# ---- Value kinds and invoke kinds

KIND_EMPTY = 0
KIND_NULL = 1
KIND_I2 = 2
KIND_I4 = 3
KIND_R8 = 5
KIND_TEXT = 8
KIND_OBJECT = 9
KIND_ERROR = 10
KIND_BOOL = 11
KIND_VALUE = 12
KIND_UNKNOWN = 13
KIND_BYREF = 0x4000

INVOKE_METHOD = 1
INVOKE_GET = 2
INVOKE_PUT = 4
INVOKE_PUTREF = 8

LCID = 1033


class Guid(Structure):
    """A GUID as the binary interface lays it out (qn_guid).

    >>> guid = Guid.parse("BF673A2F-3B6A-4497-9203-E24D95315728")
    >>> str(guid)
    '{BF673A2F-3B6A-4497-9203-E24D95315728}'
    >>> guid == Guid.parse("{bf673a2f-3b6a-4497-9203-e24d95315728}")
    True
    """

    _fields_ = [("data1", c_uint32), ("data2", c_uint16), ("data3", c_uint16), ("data4", c_uint8 * 8)]

    @classmethod
    def parse(cls, text: str) -> "Guid":
        """The GUID written as text, with or without braces, in any case;
        ValueError when the text is not a GUID."""
        u = uuid.UUID(text)
        return cls.from_buffer_copy(u.bytes_le)

    def __str__(self) -> str:
        """The registry's form: upper case, in braces."""
        return "{" + str(uuid.UUID(bytes_le=bytes(self))).upper() + "}"

    def __eq__(self, other: object) -> bool:
        return isinstance(other, Guid) and bytes(self) == bytes(other)

    def __hash__(self) -> int:
        return hash(bytes(self))


IID_UNKNOWN = Guid.parse("00000000-0000-0000-C000-000000000046")
IID_DISPATCH = Guid.parse("00020400-0000-0000-C000-000000000046")
IID_CLASS_FACTORY = Guid.parse("00000001-0000-0000-C000-000000000046")
IID_CONNECTION_POINT_CONTAINER = Guid.parse("B196B284-BAB4-101A-B69C-00AA00341D07")


class Value(Structure):
    pass


class _ValueUnion(Union):
    _fields_ = [
        ("bits", c_uint64),
        ("i2", c_int16),
        ("i4", c_int32),
        ("r8", c_double),
        ("boolean", c_int16),
        ("error", c_int32),
        ("text", c_void_p),
        ("object", c_void_p),
        ("pointer", c_void_p),
        ("pvalue", POINTER(Value)),
    ]


Value._fields_ = [
    ("kind", c_uint16),
    ("reserved1", c_uint16),
    ("reserved2", c_uint16),
    ("reserved3", c_uint16),
    ("u", _ValueUnion),
]


class Args(Structure):
    _fields_ = [("values", POINTER(Value)), ("count", c_uint32)]


class Exception_(Structure):
    _fields_ = [
        ("number", c_int32),
        ("source", c_void_p),
        ("description", c_void_p),
        ("help_file", c_void_p),
        ("help_context", c_uint32),
        ("result", c_int32),
    ]


# ---- Function tables

QUERY = CFUNCTYPE(c_int32, c_void_p, POINTER(Guid), POINTER(c_void_p))
ADD_REF = CFUNCTYPE(c_uint32, c_void_p)
RELEASE = CFUNCTYPE(c_uint32, c_void_p)
TYPE_INFO_COUNT = CFUNCTYPE(c_int32, c_void_p, POINTER(c_uint32))
GET_TYPE_INFO = CFUNCTYPE(c_int32, c_void_p, c_uint32, c_uint32, POINTER(c_void_p))
ID_OF_NAME = CFUNCTYPE(c_int32, c_void_p, POINTER(c_uint16), c_uint32, c_uint32, POINTER(c_int32))
INVOKE = CFUNCTYPE(
    c_int32, c_void_p, c_int32, c_uint32, c_uint16, POINTER(Args), POINTER(Value), POINTER(Exception_),
    POINTER(c_uint32)
)


class UnknownVtbl(Structure):
    _fields_ = [("query", QUERY), ("add_ref", ADD_REF), ("release", RELEASE)]


class DispatchVtbl(Structure):
    _fields_ = [
        ("query", QUERY),
        ("add_ref", ADD_REF),
        ("release", RELEASE),
        ("type_info_count", TYPE_INFO_COUNT),
        ("get_type_info", GET_TYPE_INFO),
        ("id_of_name", ID_OF_NAME),
        ("invoke", INVOKE),
    ]


class ClassFactoryVtbl(Structure):
    _fields_ = [
        ("query", QUERY),
        ("add_ref", ADD_REF),
        ("release", RELEASE),
        ("create_instance", CFUNCTYPE(c_int32, c_void_p, c_void_p, POINTER(Guid), POINTER(c_void_p))),
        ("lock_server", CFUNCTYPE(c_int32, c_void_p, c_int32)),
    ]


class ContainerVtbl(Structure):
    _fields_ = [
        ("query", QUERY),
        ("add_ref", ADD_REF),
        ("release", RELEASE),
        ("find_connection_point", CFUNCTYPE(c_int32, c_void_p, POINTER(Guid), POINTER(c_void_p))),
    ]


class ConnectionPointVtbl(Structure):
    _fields_ = [
        ("query", QUERY),
        ("add_ref", ADD_REF),
        ("release", RELEASE),
        ("get_interface", CFUNCTYPE(c_int32, c_void_p, POINTER(Guid))),
        ("advise", CFUNCTYPE(c_int32, c_void_p, c_void_p, POINTER(c_uint32))),
        ("unadvise", CFUNCTYPE(c_int32, c_void_p, c_uint32)),
    ]


def vtbl(pointer: int, table: type) -> Any:
    """The function table of the interface pointer, read as table."""
    return ctypes.cast(pointer, POINTER(POINTER(table))).contents.contents


def release(pointer: Optional[int]) -> None:
    """Lets go of one reference to the interface pointer (none: nothing)."""
    if pointer:
        vtbl(pointer, UnknownVtbl).release(pointer)


def add_ref(pointer: int) -> None:
    """Takes one more reference to the interface pointer."""
    vtbl(pointer, UnknownVtbl).add_ref(pointer)


def query(pointer: int, iid: Guid) -> Optional[int]:
    """The object's interface iid, with a reference of its own, or None."""
    out = c_void_p()
    if vtbl(pointer, UnknownVtbl).query(pointer, ctypes.byref(iid), ctypes.byref(out)) < 0:
        return None
    return out.value


class Library:
    """The module's exported helpers, bound once."""

    def __init__(self, cdll: ctypes.CDLL) -> None:
        self.cdll = cdll
        self.text_alloc = cdll.qn_text_alloc
        self.text_alloc.restype = c_void_p
        self.text_alloc.argtypes = [c_void_p, c_uint32]
        self.text_free = cdll.qn_text_free
        self.text_free.restype = None
        self.text_free.argtypes = [c_void_p]
        self.text_length = cdll.qn_text_length
        self.text_length.restype = c_uint32
        self.text_length.argtypes = [c_void_p]
        self.value_clear = cdll.qn_value_clear
        self.value_clear.restype = None
        self.value_clear.argtypes = [POINTER(Value)]
        self.exception_clear = cdll.qn_exception_clear
        self.exception_clear.restype = None
        self.exception_clear.argtypes = [POINTER(Exception_)]

    def new_text(self, s: str) -> int:
        data = s.encode("utf-16-le", "surrogatepass")
        buffer = ctypes.create_string_buffer(data, len(data) + 2)
        text = self.text_alloc(buffer, len(data) // 2)
        if not text:
            raise MemoryError("the module could not hold a text of %d characters" % len(s))
        return int(text)

    def text_of(self, text: Optional[int]) -> str:
        if not text:
            return ""
        n = int(self.text_length(text))
        return ctypes.string_at(text, n * 2).decode("utf-16-le", "replace")


class Callbacks:
    """A dispatch object written in Python: an interface pointer whose table
    calls on_invoke(id, kind, values) with the arguments as a list of Value
    pointers (by-reference ones as they came), and answers query for the
    interfaces given. Its address is pointer; it lives as long as this
    Python object does (the module holds references that it counts)."""

    def __init__(self, interfaces: List[Guid], names: Dict[str, int],
                 on_invoke: Callable[[int, int, List[Any], Optional[Any], Any], int]) -> None:
        self.refs = 1
        self._interfaces = [bytes(g) for g in interfaces + [IID_UNKNOWN, IID_DISPATCH]]
        self._names = {k.lower(): v for k, v in names.items()}
        self._on_invoke = on_invoke

        def q(this: int, iid: Any, out: Any) -> int:
            if bytes(iid.contents) in self._interfaces:
                self.refs += 1
                out[0] = this
                return OK
            out[0] = None
            return E_NO_INTERFACE

        def ar(this: int) -> int:
            self.refs += 1
            return self.refs

        def rl(this: int) -> int:
            self.refs -= 1
            return self.refs

        def count(this: int, n: Any) -> int:
            n[0] = 0
            return OK

        def type_info(this: int, index: int, lcid: int, out: Any) -> int:
            out[0] = None
            return E_NOT_IMPLEMENTED

        def id_of_name(this: int, name: Any, length: int, lcid: int, out: Any) -> int:
            text = ctypes.string_at(name, length * 2).decode("utf-16-le", "replace") if length else ""
            found = self._names.get(text.lower())
            if found is None:
                return E_UNKNOWN_NAME
            out[0] = found
            return OK

        def invoke(this: int, member: int, lcid: int, kind: int, args: Any, result: Any, exception: Any,
                   bad: Any) -> int:
            values = []
            if args and args.contents.count:
                a = args.contents
                values = [a.values[i] for i in range(a.count)]
            return self._on_invoke(member, kind, values, result if result else None, exception)

        self._table = DispatchVtbl(QUERY(q), ADD_REF(ar), RELEASE(rl), TYPE_INFO_COUNT(count),
                                   GET_TYPE_INFO(type_info), ID_OF_NAME(id_of_name), INVOKE(invoke))
        self._object = (c_void_p * 1)(ctypes.cast(ctypes.pointer(self._table), c_void_p))

    @property
    def pointer(self) -> int:
        return ctypes.addressof(self._object)
