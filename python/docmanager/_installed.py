"""Where the in-process server was installed beside this package.

In the source tree this says nothing; ``cmake --install`` (and so the
Debian package) installs a copy that names the server's path relative to
this package's folder, with ``{multiarch}`` standing for the interpreter's
multiarch folder (x86_64-linux-gnu, ...).
"""

from typing import Optional

SERVER_FROM_PACKAGE: Optional[str] = None
