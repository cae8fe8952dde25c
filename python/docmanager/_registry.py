"""Finding a class's module in the registry file the module's registration
writes (see docs/BINARY.md): a text file, by default
$XDG_CONFIG_HOME/qn-docmanager/registry (else ~/.config/qn-docmanager/registry).
"""

from __future__ import annotations

import os
import stat
from typing import Dict, Optional, Tuple

from ._binary import Guid
from ._errors import RegistryError

_HEADER = "qn-registry 1"
_MAX_SIZE = 1 << 20


def default_path() -> str:
    """The registry file used when none is named: under $XDG_CONFIG_HOME
    when that is an absolute path, else under ~/.config."""
    xdg = os.environ.get("XDG_CONFIG_HOME", "")
    if xdg.startswith("/"):
        return os.path.join(xdg, "qn-docmanager", "registry")
    return os.path.join(os.path.expanduser("~"), ".config", "qn-docmanager", "registry")


def read(path: str) -> Dict[str, Dict[str, str]]:
    """Keys (folded to lower case) to their names (folded) and values. A
    file that is not a registry is refused as a whole."""
    # Non-blocking, so that a FIFO in its place cannot hang the host.
    fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC)
    with os.fdopen(fd, "rb") as f:
        if not stat.S_ISREG(os.fstat(fd).st_mode):
            raise RegistryError("registry %s: not a regular file" % path)
        data = f.read(_MAX_SIZE + 1)
    if len(data) > _MAX_SIZE:
        raise RegistryError("registry %s: larger than 1 MiB" % path)
    lines = data.decode("utf-8", "replace").split("\n")
    if not lines or lines[0].rstrip("\r") != _HEADER:
        raise RegistryError("registry %s: not a registry" % path)
    keys: Dict[str, Dict[str, str]] = {}
    current: Optional[Dict[str, str]] = None
    for number, line in enumerate(lines[1:], start=2):
        line = line.rstrip("\r")
        if not line or line.startswith("#"):
            continue
        if line.startswith("["):
            if not line.endswith("]") or len(line) < 3:
                raise RegistryError("registry %s line %d: malformed key line" % (path, number))
            current = keys.setdefault(line[1:-1].lower(), {})
            continue
        name, eq, value = line.partition("=")
        if not eq or current is None:
            raise RegistryError("registry %s line %d: expected NAME=VALUE under a key" % (path, number))
        current[name.lower()] = value
    return keys


def module_stamp(path: str) -> str:
    """What registration records of a module to know it again: its size
    and modification time."""
    st = os.stat(path)
    return "%d:%d.%d" % (st.st_size, st.st_mtime_ns // 1_000_000_000, st.st_mtime_ns % 1_000_000_000)


def _guid(text: str, what: str) -> Guid:
    try:
        return Guid.parse(text.strip("{}"))
    except ValueError:
        raise RegistryError("%s %r is not a GUID" % (what, text)) from None


def find_module(class_name: str, registry: Optional[str] = None) -> Tuple[str, Guid]:
    """The module registered for a ProgID or a class GUID ("{...}"), and the
    class's GUID. The module must be an absolute, canonical path to the file
    registration recorded (same size and modification time)."""
    path = registry or default_path()
    try:
        keys = read(path)
    except OSError as e:
        raise RegistryError("registry %s: %s" % (path, e.strerror or e)) from e
    if class_name.startswith("{"):
        clsid = _guid(class_name, "the class GUID")
    else:
        recorded = keys.get("progid\\" + class_name.lower(), {}).get("clsid")
        if not recorded:
            raise RegistryError("no class registered as %s" % class_name)
        clsid = _guid(recorded, "registry %s: the CLSID of %s" % (path, class_name))
    entry = keys.get("clsid\\" + str(clsid).lower(), {})
    server, stamp = entry.get("inprocserver"), entry.get("modulestamp")
    if not server or not stamp:
        raise RegistryError("class %s is not registered" % clsid)
    if not server.startswith("/") or os.path.realpath(server) != server or not os.path.isfile(server):
        raise RegistryError("the recorded module %s is not a canonical path to a file" % server)
    if module_stamp(server) != stamp:
        raise RegistryError("the module %s is not the one registered (size or time changed)" % server)
    return server, clsid
