"""A Python host of the document manager, over the binary interface of its
in-process server QN380DocumentManager.so with ctypes (no compiled glue).

A host sets the workgroup's name, hands over the drawing templates and the
workgroup message, connects its handlers and displays the window; display()
returns once a handler unloads the window (neither Open nor Cancel closes
it by itself):

    >>> import docmanager
    >>> module = docmanager.Module()   # the installed server (see find_server)
    >>> manager = module.doc_manager()
    >>> manager.set_name("Plant")      # before load_workgroup: the workgroup's entry
    >>> manager.drawing_templates('<Templates><Template Name="PFD"/></Templates>')
    >>> manager.load_workgroup('''<Workgroup>
    ...   <Document Name="Overview" ServerReference="D1" Status="1" Privileges="15" DiagramClass="PFD"/>
    ... </Workgroup>''')
    >>> def on_open(event):
    ...     print("open", event.xml)
    ...     manager.unload_form()      # ends display()
    >>> _ = manager.connect({"OpenDocument": on_open,
    ...                      "Cancel": lambda event: manager.unload_form()})
    >>> manager.display()              # the user double-clicks "Overview"
    open <Document Name="Overview" Status="1" ServerReference="D1" ...
    >>> manager.close()

An exception a handler raises ends display() and is raised again from it.
Every object belongs to the thread that made it (WrongThreadError from any
other). In tests, create module.test_user() first and play the user in its
on_shown callable: see TestUser. The guide to the messages, keys and call
order is docs/HOST-GUIDE.md (installed in /usr/share/doc/python3-docmanager/).
"""

from ._binary import Guid
from ._errors import DocManagerError, RegistryError, ServerNotFoundError, WrongThreadError
from ._host import (
    CLSID_DOCMANAGER,
    CLSID_TEST_USER,
    CTRL,
    LEFT_BUTTON,
    NOTHING,
    PROGID_DOCMANAGER,
    PROGID_TEST_USER,
    RIGHT_BUTTON,
    SHIFT,
    WINDOWS_DEFAULT,
    WINDOWS_INSTALLED,
    WINDOWS_NONE,
    CallOrderWarning,
    Connection,
    Dispatch,
    DocManager,
    Event,
    EventId,
    LogEntry,
    MenuCommand,
    Module,
    NewDocumentFields,
    Row,
    Status,
    TestUser,
    UnknownEventError,
    XmlDocument,
    create,
)
from ._location import find_server
from ._registry import default_path

#: The version of this package (that of the server it was made with).
__version__ = "1.0.0"

__all__ = [
    "CLSID_DOCMANAGER", "CLSID_TEST_USER", "CTRL", "LEFT_BUTTON", "NOTHING", "PROGID_DOCMANAGER", "PROGID_TEST_USER",
    "RIGHT_BUTTON", "SHIFT", "WINDOWS_DEFAULT", "WINDOWS_INSTALLED", "WINDOWS_NONE", "CallOrderWarning", "Connection", "Dispatch",
    "DocManager", "DocManagerError", "Event", "EventId", "Guid", "LogEntry", "MenuCommand", "Module", "NewDocumentFields",
    "RegistryError", "Row", "ServerNotFoundError", "Status", "TestUser", "UnknownEventError", "WrongThreadError",
    "XmlDocument", "create", "default_path", "find_server", "__version__",
]
