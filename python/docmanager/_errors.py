"""The exceptions of the package: every one is a DocManagerError."""

from __future__ import annotations

from typing import Optional

# The result codes the exceptions carry (qn_binary.h), as signed 32-bit values.
E_FAIL = 0x80004005 - (1 << 32)
E_WRONG_THREAD = 0x8001010E - (1 << 32)
E_NOT_REGISTERED = 0x80040154 - (1 << 32)


class DocManagerError(Exception):
    """A failed call or a refused request: the error's number, source and
    description, and the result code the call returned.

    >>> error = DocManagerError(91, "QNDocManager", "no window", E_FAIL)
    >>> str(error)
    'no window (error 91, from QNDocManager)'
    >>> isinstance(RegistryError("no class registered as X"), DocManagerError)
    True
    """

    def __init__(self, number: int, source: str, description: str, result: int = E_FAIL) -> None:
        super().__init__("%s (error %d, from %s)" % (description, number, source or "?"))
        #: The error's number (91, 438, 5, ...), or the result code when the
        #: module gave no number.
        self.number = number
        #: Who raised it ("QNDocManager", "QNTestUser", a class or function of this package).
        self.source = source
        #: What went wrong.
        self.description = description
        #: The result code of the call (a negative qn_result).
        self.result = result


class WrongThreadError(DocManagerError):
    """A call from a thread other than the one that created the object: the
    module refused it before anything ran (QN_E_WRONG_THREAD)."""

    def __init__(self, source: str, description: Optional[str] = None) -> None:
        super().__init__(E_WRONG_THREAD, source,
                         description or "The object was called from a thread other than the one that created it",
                         E_WRONG_THREAD)


class RegistryError(DocManagerError):
    """The registry file cannot be read, or does not name a usable module
    for the class asked for."""

    def __init__(self, description: str) -> None:
        super().__init__(429, "registry", description, E_NOT_REGISTERED)


class ServerNotFoundError(DocManagerError):
    """No in-process server was given and none was found where one is
    installed or registered."""

    def __init__(self, description: str) -> None:
        super().__init__(429, "Module", description, E_NOT_REGISTERED)
