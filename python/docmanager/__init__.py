"""A Python host of the document manager, over the binary interface of its
in-process server QN380DocumentManager.so with ctypes (no compiled glue).

    import docmanager
    module = docmanager.Module("/usr/lib/docmanager/QN380DocumentManager.so")
    manager = module.doc_manager()
    manager.connect({"OpenDocument": lambda event: print(event.xml)})
    manager.load_workgroup("<Workgroup>...</Workgroup>")
    manager.display()

In tests, create a TestUser first and play the user in its on_shown callable.
"""

from ._binary import Guid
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
    Connection,
    Dispatch,
    DocManager,
    DocManagerError,
    Event,
    EventId,
    LogEntry,
    Module,
    NewDocumentFields,
    Row,
    TestUser,
    XmlDocument,
    create,
)
from ._registry import RegistryError, default_path

__all__ = [
    "CLSID_DOCMANAGER", "CLSID_TEST_USER", "CTRL", "LEFT_BUTTON", "NOTHING", "PROGID_DOCMANAGER", "PROGID_TEST_USER",
    "RIGHT_BUTTON", "SHIFT", "WINDOWS_DEFAULT", "WINDOWS_INSTALLED", "WINDOWS_NONE", "Connection", "Dispatch",
    "DocManager", "DocManagerError", "Event", "EventId", "Guid", "LogEntry", "Module", "NewDocumentFields", "RegistryError", "Row",
    "TestUser", "XmlDocument", "create", "default_path",
]
