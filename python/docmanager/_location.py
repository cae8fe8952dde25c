"""Finding the in-process server QN380DocumentManager.so when a host names
none."""

from __future__ import annotations

import os
import sysconfig
from typing import List, Optional

from . import _installed
from ._errors import RegistryError, ServerNotFoundError

#: The major version of the server this package speaks to: the SONAME's, and
#: the folder the server is installed in (LIBDIR/docmanager1/).
SERVER_MAJOR = 1
SERVER_FILE = "QN380DocumentManager.so"
SERVER_FOLDER = "docmanager%d" % SERVER_MAJOR
PROGID = "QN380DocManager.QNDocManager"


def _multiarch() -> str:
    return str(sysconfig.get_config_var("MULTIARCH") or "")


def _installed_beside() -> Optional[str]:
    relative = _installed.SERVER_FROM_PACKAGE
    if not relative:
        return None
    relative = relative.replace("{multiarch}", _multiarch())
    return os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), relative))


def _usual_places() -> List[str]:
    places = []
    arch = _multiarch()
    for base in dict.fromkeys([os.path.realpath(p) for p in ("/usr/local", "/usr")]):
        for lib in ([os.path.join("lib", arch)] if arch else []) + ["lib64", "lib"]:
            places.append(os.path.join(base, lib, SERVER_FOLDER, SERVER_FILE))
    return places


def find_server(registry: Optional[str] = None) -> str:
    """The path of the in-process server a host loads when it names none,
    the first of:

    1. the environment variable ``QN_DOCMANAGER_MODULE``;
    2. the server registered for ``QN380DocManager.QNDocManager`` in the
       registry (``registry``, else the default registry file), when it is
       still the file that was registered;
    3. the server installed with this package (``cmake --install``, the
       Debian packages), found relative to the package;
    4. ``LIBDIR/docmanager1/QN380DocumentManager.so`` under ``/usr/local``
       and ``/usr``, LIBDIR being the multiarch folder, ``lib64`` or
       ``lib``.

    Raises ServerNotFoundError, saying where it looked, when none is found.

    >>> import os
    >>> find_server() == os.environ["QN_DOCMANAGER_MODULE"]
    True
    """
    named = os.environ.get("QN_DOCMANAGER_MODULE")
    if named:
        return named
    looked: List[str] = []
    from ._registry import find_module

    try:
        path, _ = find_module(PROGID, registry)
        return path
    except RegistryError as e:
        looked.append(e.description)
    beside = _installed_beside()
    candidates = ([beside] if beside else []) + _usual_places()
    for candidate in candidates:
        if os.path.isfile(candidate):
            return candidate
    looked.append("no file at " + ", ".join(candidates))
    raise ServerNotFoundError("no in-process server found (set QN_DOCMANAGER_MODULE or name the module): "
                              + "; ".join(looked))
