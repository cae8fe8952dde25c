"""The examples of the package's docstrings run as they are written, and
every public member says what it is."""

import doctest
import importlib
import inspect

import pytest

import docmanager

MODULES = ["docmanager", "docmanager._host", "docmanager._errors", "docmanager._binary", "docmanager._location"]


@pytest.mark.parametrize("name", MODULES)
def test_the_examples_in_the_docstrings_run(name):
    target = importlib.import_module(name)
    user = None
    if name == "docmanager":
        # The host's example shows the window: a test user plays the user.
        module = docmanager.Module()
        user = module.test_user()
        user.on_shown(lambda form: user.double_click_row("#D1#1"))
    try:
        result = doctest.testmod(target, optionflags=doctest.ELLIPSIS | doctest.NORMALIZE_WHITESPACE)
    finally:
        if user is not None:
            user.close()
    assert result.attempted > 0 and result.failed == 0


def test_every_public_member_has_a_docstring():
    missing = []
    for name in docmanager.__all__:
        member = getattr(docmanager, name)
        if not (inspect.isclass(member) or inspect.isfunction(member)):
            continue
        if not inspect.getdoc(member):
            missing.append(name)
        if inspect.isclass(member):
            for attribute, value in vars(member).items():
                if attribute.startswith("_") or not (inspect.isfunction(value) or isinstance(value, property)):
                    continue
                if not (value.__doc__ or "").strip():
                    missing.append(name + "." + attribute)
    assert missing == []
