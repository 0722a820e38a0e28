"""TQMapperUtils from Python.

The library's objects, late-bound through their member tables as
win32com.client.Dispatch objects are (tqmapper.create, tqmapper.Reader,
tqmapper.AutomationError, ...: see help(tqmapper._core)).
"""
from tqmapper import _core
from tqmapper._core import *  # noqa: F401,F403  (the object model: every public name)

__version__ = _core.__version__

# The fault-injection build's test hook, where the module has it.
if hasattr(_core, "_fail_creations_after"):
    _fail_creations_after = _core._fail_creations_after
