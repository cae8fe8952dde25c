"""The build backend of the docmanager package (PEP 517 and PEP 660),
written with the standard library alone.

The package is a handful of pure Python files, so its wheel is a zip of
them and of its metadata. A backend of its own needs nothing installed to
build it: ``pip install --no-index python/`` works in a fresh virtual
environment, offline, where setuptools would first have to be fetched (and
would need ``wheel`` besides). Nothing is written into the source tree.

The metadata comes from pyproject.toml's [project] table; the version must
be the package's ``__version__``. Run as a script, it writes the
installed-package metadata (a .dist-info folder) for ``cmake --install``:

    python3 docmanager_build.py dist-info OUTPUT-DIR [INSTALLER]
"""

from __future__ import annotations

import base64
import hashlib
import io
import os
import re
import sys
import tarfile
import time
import zipfile
from typing import Any, Dict, List, Mapping, Optional, Tuple

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PACKAGE = "docmanager"
TAG = "py3-none-any"
# The files of the package itself; tests and the backend stay out of the wheel.
_PACKAGE_FILES = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*\.py$|^py\.typed$")


def _project() -> Dict[str, Any]:
    try:
        import tomllib as toml
    except ImportError:  # before Python 3.11
        import tomli as toml  # type: ignore[no-redef]
    with open(os.path.join(ROOT, "pyproject.toml"), "rb") as f:
        project: Dict[str, Any] = toml.load(f)["project"]
    with open(os.path.join(ROOT, PACKAGE, "__init__.py"), encoding="utf-8") as f:
        found = re.search(r'^__version__ = "([^"]+)"$', f.read(), re.M)
    if not found or found.group(1) != project["version"]:
        raise RuntimeError("pyproject.toml's version %s is not the package's __version__ (%s)"
                           % (project["version"], found.group(1) if found else "none"))
    return project


def _names(project: Mapping[str, Any]) -> Tuple[str, str]:
    return re.sub(r"[-_.]+", "_", project["name"]).lower(), project["version"]


def metadata_text(project: Mapping[str, Any]) -> str:
    """The core metadata (METADATA, PKG-INFO) of the project."""
    lines = ["Metadata-Version: 2.1", "Name: " + project["name"], "Version: " + project["version"],
             "Summary: " + project.get("description", "")]
    if "requires-python" in project:
        lines.append("Requires-Python: " + project["requires-python"])
    licence = project.get("license", {})
    if isinstance(licence, dict) and "text" in licence:
        lines.append("License: " + licence["text"])
    for classifier in project.get("classifiers", []):
        lines.append("Classifier: " + classifier)
    for requirement in project.get("dependencies", []):
        lines.append("Requires-Dist: " + requirement)
    return "\n".join(lines) + "\n"


def _dist_info(project: Mapping[str, Any], installer: Optional[str] = None) -> Dict[str, str]:
    files = {"METADATA": metadata_text(project), "top_level.txt": PACKAGE + "\n",
             "WHEEL": "Wheel-Version: 1.0\nGenerator: docmanager_build\nRoot-Is-Purelib: true\nTag: %s\n" % TAG}
    if installer:
        files["INSTALLER"] = installer + "\n"
    return files


def _package_files() -> List[Tuple[str, str]]:
    """(path in the wheel, path on disk) of every file of the package."""
    folder = os.path.join(ROOT, PACKAGE)
    return [(PACKAGE + "/" + name, os.path.join(folder, name))
            for name in sorted(os.listdir(folder)) if _PACKAGE_FILES.match(name)]


def _timestamp() -> Tuple[int, int, int, int, int, int]:
    # Reproducible: SOURCE_DATE_EPOCH when given, else the zip format's first day.
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    if epoch and epoch.isdigit():
        t = time.gmtime(max(int(epoch), 315532800))
        return (t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec)
    return (1980, 1, 1, 0, 0, 0)


def _record_line(name: str, data: bytes) -> str:
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return "%s,sha256=%s,%d" % (name, digest, len(data))


def _write_wheel(wheel_directory: str, contents: List[Tuple[str, bytes]], project: Mapping[str, Any]) -> str:
    name, version = _names(project)
    info = "%s-%s.dist-info" % (name, version)
    entries = list(contents) + [(info + "/" + n, t.encode()) for n, t in _dist_info(project).items()]
    record = "".join(_record_line(n, d) + "\n" for n, d in entries) + info + "/RECORD,,\n"
    entries.append((info + "/RECORD", record.encode()))
    filename = "%s-%s-%s.whl" % (name, version, TAG)
    stamp = _timestamp()
    with zipfile.ZipFile(os.path.join(wheel_directory, filename), "w", zipfile.ZIP_DEFLATED) as wheel:
        for entry, data in entries:
            member = zipfile.ZipInfo(entry, stamp)
            member.external_attr = 0o644 << 16
            member.compress_type = zipfile.ZIP_DEFLATED
            wheel.writestr(member, data)
    return filename


# ---- PEP 517


def get_requires_for_build_wheel(config_settings: Optional[Dict[str, Any]] = None) -> List[str]:
    """Nothing: the backend needs only the standard library."""
    return []


def get_requires_for_build_sdist(config_settings: Optional[Dict[str, Any]] = None) -> List[str]:
    """Nothing: the backend needs only the standard library."""
    return []


def get_requires_for_build_editable(config_settings: Optional[Dict[str, Any]] = None) -> List[str]:
    """Nothing: the backend needs only the standard library."""
    return []


def prepare_metadata_for_build_wheel(metadata_directory: str,
                                     config_settings: Optional[Dict[str, Any]] = None) -> str:
    """Writes the .dist-info folder the wheel will hold."""
    project = _project()
    name, version = _names(project)
    info = "%s-%s.dist-info" % (name, version)
    os.makedirs(os.path.join(metadata_directory, info), exist_ok=True)
    for n, text in _dist_info(project).items():
        with open(os.path.join(metadata_directory, info, n), "w", encoding="utf-8") as f:
            f.write(text)
    return info


prepare_metadata_for_build_editable = prepare_metadata_for_build_wheel


def build_wheel(wheel_directory: str, config_settings: Optional[Dict[str, Any]] = None,
                metadata_directory: Optional[str] = None) -> str:
    """The wheel of the package, written into wheel_directory."""
    contents = []
    for entry, path in _package_files():
        with open(path, "rb") as f:
            contents.append((entry, f.read()))
    return _write_wheel(wheel_directory, contents, _project())


def build_editable(wheel_directory: str, config_settings: Optional[Dict[str, Any]] = None,
                   metadata_directory: Optional[str] = None) -> str:
    """A wheel that puts the source folder on the path (pip install -e)."""
    return _write_wheel(wheel_directory, [("_docmanager_editable.pth", (ROOT + "\n").encode())], _project())


def build_sdist(sdist_directory: str, config_settings: Optional[Dict[str, Any]] = None) -> str:
    """The source archive: pyproject.toml, the backend, the package and its
    tests, and PKG-INFO."""
    project = _project()
    name, version = _names(project)
    base = "%s-%s" % (name, version)
    files = ["pyproject.toml", "build_backend/docmanager_build.py"] + [e for e, _ in _package_files()]
    tests = os.path.join(ROOT, "tests")
    if os.path.isdir(tests):
        files += ["tests/" + n for n in sorted(os.listdir(tests)) if n.endswith(".py")]
    mtime = int(os.environ.get("SOURCE_DATE_EPOCH", "0") or 0)
    filename = base + ".tar.gz"
    with tarfile.open(os.path.join(sdist_directory, filename), "w:gz", format=tarfile.PAX_FORMAT) as archive:
        def add(entry: str, data: bytes) -> None:
            member = tarfile.TarInfo(base + "/" + entry)
            member.size, member.mtime, member.mode = len(data), mtime, 0o644
            archive.addfile(member, io.BytesIO(data))

        for entry in files:
            with open(os.path.join(ROOT, entry), "rb") as f:
                add(entry, f.read())
        add("PKG-INFO", metadata_text(project).encode())
    return filename


def _main(argv: List[str]) -> int:
    if len(argv) in (3, 4) and argv[1] == "dist-info":
        project = _project()
        name, version = _names(project)
        folder = os.path.join(argv[2], "%s-%s.dist-info" % (name, version))
        os.makedirs(folder, exist_ok=True)
        for n, text in _dist_info(project, argv[3] if len(argv) == 4 else None).items():
            if n not in ("WHEEL", "top_level.txt"):
                with open(os.path.join(folder, n), "w", encoding="utf-8") as f:
                    f.write(text)
        return 0
    print("usage: docmanager_build.py dist-info OUTPUT-DIR [INSTALLER]", file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(_main(sys.argv))
